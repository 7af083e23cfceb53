// Stored key codes by physical key position, translated to and from XKB key names ("AC01", "RALT"),
// which name the same physical keys whatever the layout or keycode set of the X server.
// Command is the Super (Windows) key, Option is Alt; fn has no X11 key.
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"

#include <optional>
#include <string_view>

namespace koravo::x11 {

std::optional<KeyCode> keyCodeForXkbName(std::string_view xkbName);
std::optional<std::string_view> xkbNameForKeyCode(KeyCode code);

}  // namespace koravo::x11
