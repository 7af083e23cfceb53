// Whether a window manager runs on the desktop. Without one nobody moves the keyboard focus when a window
// closes: the window left in front takes no keys until it is clicked.
#pragma once

namespace koravo {

class WindowManagerPresence {
 public:
  virtual ~WindowManagerPresence() = default;

  // Asked afresh each time: a window manager can start or quit while the application runs.
  virtual bool isRunning() = 0;
};

// Always running, for a desktop that cannot tell (the focus is then left to the desktop).
WindowManagerPresence& assumedWindowManager();

}  // namespace koravo
