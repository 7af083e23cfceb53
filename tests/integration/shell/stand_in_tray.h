// The test as the X display's tray, the way a panel is one: it owns the tray selection, announces
// itself, and takes in the icon window that asks to dock.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

#include <chrono>
#include <string>
#include <thread>

namespace koravo::test {

class StandInTray {
 public:
  explicit StandInTray(Display* display)
      : display_(display),
        selection_(XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display))).c_str(), False)) {}
  ~StandInTray() {
    if (tray_ != None) XDestroyWindow(display_, tray_);
    XFlush(display_);
  }
  StandInTray(const StandInTray&) = delete;
  StandInTray& operator=(const StandInTray&) = delete;

  bool anotherTrayRuns() const { return XGetSelectionOwner(display_, selection_) != None; }

  // Owns the selection and tells the clients on the display; true when the selection is ours.
  bool claim() {
    const Window root = DefaultRootWindow(display_);
    tray_ = XCreateSimpleWindow(display_, root, 0, 0, 48, 48, 0, 0, 0);
    XSetSelectionOwner(display_, selection_, tray_, CurrentTime);
    if (XGetSelectionOwner(display_, selection_) != tray_) return false;
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display_, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection_);
    manager.xclient.data.l[2] = static_cast<long>(tray_);
    XSendEvent(display_, root, False, StructureNotifyMask, &manager);
    XFlush(display_);
    return true;
  }

  // The icon window whose dock request arrives within `limit`; None when none does.
  Window waitForDockRequest(std::chrono::seconds limit) {
    const Atom opcode = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
    constexpr long kRequestDock = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.window == tray_ && event.xclient.message_type == opcode &&
            event.xclient.data.l[1] == kRequestDock) {
          return static_cast<Window>(event.xclient.data.l[2]);
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(std::max<long long>(0, left.count())));
    }
    return None;
  }

  // Shows the icon inside the tray at (x, y) of the screen, as a panel embeds it.
  void embed(Window icon, int x, int y) {
    // Where it is put, as a panel is: no window manager places or frames it.
    XSetWindowAttributes unmanaged{};
    unmanaged.override_redirect = True;
    XChangeWindowAttributes(display_, tray_, CWOverrideRedirect, &unmanaged);
    XMoveWindow(display_, tray_, x, y);
    XMapWindow(display_, tray_);
    XReparentWindow(display_, icon, tray_, 0, 0);
    XResizeWindow(display_, icon, 48, 48);
    XMapWindow(display_, icon);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Atom selection_;
  Window tray_ = None;
};

}  // namespace koravo::test
