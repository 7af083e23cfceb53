// A connection of the test's own to the X display, closed with the test.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/types.h>

#include <cstdio>
#include <utility>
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

// The windows of the process `pid` that the X server shows on the root window, straight or inside a
// window manager's frame; with `popupsOnly`, only the override-redirect ones (menus, tooltips).
inline std::vector<Window> shownWindowsOf(Display* display, pid_t pid, bool popupsOnly = false) {
  std::vector<Window> out;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const auto ownedBy = [&](Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool owned = false;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      owned = items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
    }
    return owned;
  };
  const auto childrenOf = [&](Window window) {
    std::vector<Window> found;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return found;
    found.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return found;
  };
  for (const Window top : childrenOf(DefaultRootWindow(display))) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, top, &attributes) == 0 || attributes.map_state != IsViewable ||
        (popupsOnly && !attributes.override_redirect)) {
      continue;
    }
    if (ownedBy(top)) {
      out.push_back(top);
      continue;
    }
    // A frame holds the client window it was given, mapped inside it (a few levels down at most).
    if (attributes.override_redirect) continue;
    std::vector<Window> level = childrenOf(top);
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
      std::vector<Window> next;
      for (const Window inner : level) {
        XWindowAttributes innerAttributes;
        if (XGetWindowAttributes(display, inner, &innerAttributes) == 0 || innerAttributes.map_state != IsViewable) {
          continue;
        }
        if (ownedBy(inner)) {
          out.push_back(inner);
        } else {
          const std::vector<Window> below = childrenOf(inner);
          next.insert(next.end(), below.begin(), below.end());
        }
      }
      level = std::move(next);
    }
  }
  return out;
}

}  // namespace koravo::test
