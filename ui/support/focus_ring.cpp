#include "ui/support/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QPointer>
#include <QProxyStyle>

namespace koravo {
namespace {

// The ring drawn above the widgets, in the nearest window or scroll view: beside its control it would be cut at
// the edges of the control's parent (a check box as wide as its page, a button at the end of its row).
class RingAboveWidgets : public QProxyStyle {
 public:
  explicit RingAboveWidgets(const QString& base) : QProxyStyle(base) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override {
    if (hint == SH_FocusFrame_AboveWidget) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// One for the run: a ring may outlive the widgets that made it, and a style must outlive the widgets that use it.
QStyle* ringStyle(const QWidget& area) {
  static QPointer<QStyle> style;
  if (!style) {
    style = new RingAboveWidgets(area.style()->name());
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

FocusRing::FocusRing(QWidget& area, Controls controls) : QObject(&area), area_(area), controls_(controls) {
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
  follow(QApplication::focusWidget());
}

QFocusFrame* FocusRing::frame() const { return static_cast<QFocusFrame*>(frame_.data()); }

void FocusRing::follow(QWidget* focus) {
  QWidget* button = qobject_cast<QComboBox*>(focus);
  if (button == nullptr && controls_ == Controls::buttons) button = qobject_cast<QAbstractButton*>(focus);
  if (button == nullptr || !area_.isAncestorOf(button)) {
    if (frame_) frame()->setWidget(nullptr);
    return;
  }
  // The ring lives in the window or scroll view around the button and may go with it: a new one is made then.
  if (!frame_) {
    auto* ring = new QFocusFrame(&area_);
    ring->setObjectName(QStringLiteral("focusRing"));
    ring->setStyle(ringStyle(area_));
    // The style draws the ring in the text colour; the highlight colour tells it from a frame of the layout.
    QPalette palette = ring->palette();
    palette.setColor(QPalette::WindowText, area_.palette().color(QPalette::Highlight));
    ring->setPalette(palette);
    frame_ = ring;
  }
  frame()->setWidget(button);
}

}  // namespace koravo
