// The user's keyboard on the test X server: XTest presses and releases of stored key codes, as the
// hotkeys see them. Every key still held is released when the object goes.
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"
#include "platform/linux/x11/x11_keyboard_map.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace koravo::test {

class XTestKeys {
 public:
  XTestKeys() : display_(connect()) {
    if (display_ != nullptr) keymap_ = x11::X11KeyboardMap::load(display_);
  }
  ~XTestKeys() {
    if (display_ == nullptr) return;
    for (unsigned x : held_) XTestFakeKeyEvent(display_, x, False, CurrentTime);
    XSync(display_, False);
    XCloseDisplay(display_);
  }
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;

  bool available() const { return display_ != nullptr && !keymap_.empty(); }
  Display* display() const { return display_; }
  const x11::X11KeyboardMap& keymap() const { return keymap_; }

  // False when the key has no X keycode on this server.
  bool post(KeyCode code, bool press) {
    const auto x = keymap_.xKeycode(code);
    if (display_ == nullptr || !x) return false;
    XTestFakeKeyEvent(display_, *x, press ? True : False, CurrentTime);
    if (press) {
      held_.push_back(*x);
    } else {
      std::erase(held_, *x);
    }
    return true;
  }
  bool press(KeyCode code) { return post(code, true) && sync(); }
  bool release(KeyCode code) { return post(code, false) && sync(); }
  bool tap(KeyCode code) { return post(code, true) && post(code, false) && sync(); }
  // Two quick taps, well inside any double-tap interval.
  bool doubleTap(KeyCode code) { return tap(code) && tap(code); }
  // Waits until the server has taken every request sent so far.
  bool sync() {
    if (display_ != nullptr) XSync(display_, False);
    return display_ != nullptr;
  }

 private:
  // Xvfb resets itself when its last client leaves (as between test processes) and refuses connections
  // meanwhile, so the first connection is retried for a moment.
  static Display* connect() {
    if (std::getenv("DISPLAY") == nullptr) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Display* display = XOpenDisplay(nullptr)) return display;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }

  Display* display_;
  x11::X11KeyboardMap keymap_;
  std::vector<unsigned> held_;
};

}  // namespace koravo::test
