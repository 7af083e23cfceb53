#include "ui/support/focus_handover.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace koravo {
namespace {

// A window the user types into: not a menu, tooltip or floating panel, which never take the focus.
bool takesFocus(const QWidget& widget) {
  if (!widget.isWindow()) return false;
  const Qt::WindowType type = widget.windowType();
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet) return false;
  return !widget.testAttribute(Qt::WA_ShowWithoutActivating) &&
         !(widget.windowFlags() & (Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint));
}

}  // namespace

FocusHandover::FocusHandover(WindowManagerPresence& windowManager, QObject* parent)
    : QObject(parent), windowManager_(windowManager) {
  qApp->installEventFilter(this);
}

FocusHandover::~FocusHandover() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool FocusHandover::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: only two kinds, of windows, are looked at.
  const QEvent::Type type = event->type();
  if (type != QEvent::WindowActivate && type != QEvent::Close) return false;
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!takesFocus(*widget)) return false;
  if (type == QEvent::WindowActivate) {
    std::erase_if(activated_, [widget](const QPointer<QWidget>& w) { return w.isNull() || w == widget; });
    activated_.emplace_back(widget);
  } else if (widget == QApplication::activeWindow()) {
    // Every way a user closes a window passes here while it is still the active one (once hidden, a platform
    // may have cleared that already). Looked at once the close has run its course: a refused close leaves the
    // window shown, and a dialog's parent that Qt activates itself is seen.
    QMetaObject::invokeMethod(
        this, [this, closed = QPointer<QWidget>(widget)] { handOver(closed); }, Qt::QueuedConnection);
  }
  return false;
}

void FocusHandover::handOver(const QPointer<QWidget>& closed) {
  if (closed && closed->isVisible()) return;
  const QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active != closed && active->isVisible()) return;
  if (windowManager_.isRunning()) return;
  for (auto it = activated_.rbegin(); it != activated_.rend(); ++it) {
    QWidget* window = *it;
    if (window == nullptr || window == closed || !window->isVisible() || window->isMinimized()) continue;
    window->activateWindow();
    return;
  }
}

}  // namespace koravo
