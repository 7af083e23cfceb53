// A connection of the test's own to the X display, closed with the test.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/types.h>

#include <cstdio>
#include <vector>

namespace koravo::test {

class XDisplay {
 public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {
    // Windows of other processes come and go between being listed and being read: one that went is
    // simply not there any more, not a reason for Xlib's default handler to end the test.
    XSetErrorHandler([](Display*, XErrorEvent* error) {
      if (error->error_code != BadWindow) std::fprintf(stderr, "X error %d\n", static_cast<int>(error->error_code));
      return 0;
    });
  }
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

// The windows of the process `pid` that the X server shows straight on the root window; with
// `popupsOnly`, only the override-redirect ones (menus, tooltips).
inline std::vector<Window> shownWindowsOf(Display* display, pid_t pid, bool popupsOnly = false) {
  std::vector<Window> out;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return out;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable ||
        (popupsOnly && !attributes.override_redirect)) {
      continue;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      if (items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        out.push_back(children[i]);
      }
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return out;
}

}  // namespace koravo::test
