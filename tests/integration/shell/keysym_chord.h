// A chord on the test X server's real keyboard, by the keys' symbols: pressed in order and let go in
// reverse, as fingers do.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <iterator>

namespace koravo::test {

inline void pressChord(Display* display, std::initializer_list<KeySym> keys) {
  for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
  }
  XSync(display, False);
}

}  // namespace koravo::test
