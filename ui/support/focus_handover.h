// Without a window manager nobody moves the keyboard focus when a window closes: the application's window left
// in front takes no keys (its close keys included) until it is clicked. This hands the focus, once the active
// window of the application has closed, to the one of its windows that was active most recently, as a window
// manager would; while a window manager runs it does nothing.
#pragma once

#include "platform/ports/window_manager_presence.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace koravo {

class FocusHandover : public QObject {
 public:
  // Watches every window of the application from now on.
  explicit FocusHandover(WindowManagerPresence& windowManager, QObject* parent = nullptr);
  ~FocusHandover() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handOver(const QPointer<QWidget>& closed);

  WindowManagerPresence& windowManager_;
  // Windows in the order they were last activated, the latest last.
  std::vector<QPointer<QWidget>> activated_;
};

}  // namespace koravo
