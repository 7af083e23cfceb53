#include "ui/support/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>

namespace koravo {

FocusRing::FocusRing(QWidget& area, Controls controls) : QObject(&area), area_(area), controls_(controls) {
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
  follow(QApplication::focusWidget());
}

QFocusFrame* FocusRing::frame() const { return static_cast<QFocusFrame*>(frame_.data()); }

void FocusRing::follow(QWidget* focus) {
  QWidget* button = nullptr;
  if (controls_ == Controls::buttons) {
    button = qobject_cast<QAbstractButton*>(focus);
  } else {
    button = qobject_cast<QComboBox*>(focus);
  }
  if (button == nullptr || !area_.isAncestorOf(button)) {
    if (frame_) frame()->setWidget(nullptr);
    return;
  }
  // The ring lives beside the button it surrounds, so it goes when that button's row does (a page rebuilt):
  // a new one is made for the next button.
  if (!frame_) {
    auto* ring = new QFocusFrame(&area_);
    ring->setObjectName(QStringLiteral("focusRing"));
    // The style draws the ring in the text colour; the highlight colour tells it from a frame of the layout.
    QPalette palette = ring->palette();
    palette.setColor(QPalette::WindowText, area_.palette().color(QPalette::Highlight));
    ring->setPalette(palette);
    frame_ = ring;
  }
  frame()->setWidget(button);
}

}  // namespace koravo
