// A connection of the test's own to the X display, closed with the test.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace koravo::test {

class XDisplay {
 public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {}
  ~XDisplay() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  Display* get() const { return display_; }

  bool hasXTest() const {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return display_ != nullptr && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }

 private:
  Display* display_;
};

}  // namespace koravo::test
