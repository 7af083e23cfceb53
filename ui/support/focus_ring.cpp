#include "ui/support/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusFrame>

namespace koravo {

FocusRing::FocusRing(QWidget& area) : QObject(&area), area_(area), frame_(new QFocusFrame(&area)) {
  QFocusFrame* frame = this->frame();
  frame->setObjectName(QStringLiteral("focusRing"));
  // The style draws the ring in the text colour; the highlight colour tells it from a frame of the layout.
  QPalette palette = frame->palette();
  palette.setColor(QPalette::WindowText, area.palette().color(QPalette::Highlight));
  frame->setPalette(palette);
  frame->hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
  follow(QApplication::focusWidget());
}

QFocusFrame* FocusRing::frame() const { return static_cast<QFocusFrame*>(frame_.data()); }

void FocusRing::follow(QWidget* focus) {
  if (!frame_) return;
  auto* button = qobject_cast<QAbstractButton*>(focus);
  frame()->setWidget(button != nullptr && area_.isAncestorOf(button) ? button : nullptr);
}

}  // namespace koravo
