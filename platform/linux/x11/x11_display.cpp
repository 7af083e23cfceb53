/*
 * Opens connections after a one-time process setup, in which XInitThreads comes first because it
 * must precede other Xlib calls.
 */
#include "platform/linux/x11/x11_display.h"

#include <X11/Xlib.h>

#include <mutex>

namespace koravo::x11 {
namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

Display* openDisplay() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(ignoreError);
  });
  return XOpenDisplay(nullptr);
}

}  // namespace koravo::x11
