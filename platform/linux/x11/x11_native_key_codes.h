// The stored key code of a key event that a window received on X11: the event's native scan code is
// the X keycode, looked up in the server's keymap by XKB key name, so left and right modifiers stay
// apart whatever the layout.
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace koravo {

class X11NativeKeyCodes {
 public:
  // Reads the keymap of the display named by DISPLAY; without one every lookup is none.
  X11NativeKeyCodes();

  bool available() const { return available_; }

  // The lookup as a function, for views that take one.
  std::function<std::optional<KeyCode>(std::uint32_t)> lookup() const;

 private:
  bool available_ = false;
  std::function<std::optional<KeyCode>(std::uint32_t)> lookup_;
};

}  // namespace koravo
