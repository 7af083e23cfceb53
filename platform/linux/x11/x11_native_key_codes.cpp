/*
 * Reads the keymap once over a connection closed right afterwards; the lookup function shares
 * ownership of the map, so copies of it keep working after this object is gone, but later keymap
 * changes go unseen.
 */
#include "platform/linux/x11/x11_native_key_codes.h"

#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_keyboard_map.h"

#include <X11/Xlib.h>

#include <memory>

namespace koravo {

X11NativeKeyCodes::X11NativeKeyCodes() {
  auto map = std::make_shared<x11::X11KeyboardMap>();
  if (Display* display = x11::openDisplay()) {
    *map = x11::X11KeyboardMap::load(display);
    XCloseDisplay(display);
  }
  available_ = !map->empty();
  lookup_ = [map](std::uint32_t native) { return map->keyCode(native); };
}

std::function<std::optional<KeyCode>(std::uint32_t)> X11NativeKeyCodes::lookup() const { return lookup_; }

}  // namespace koravo
