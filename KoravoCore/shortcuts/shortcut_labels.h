// The one place a shortcut becomes what the user reads: the keys by the names a Linux keyboard gives them,
// left and right apart ("右Alt", "Right Alt"), in the display language. The stored codes and the label stored
// with them keep the original platform's form; only what is shown follows the keyboard in front of the user.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/key_shortcut.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace koravo {

// Keys named without a side, for the fixed keys the program posts or binds itself.
namespace keyname {
inline constexpr std::string_view ctrl = "Ctrl";
inline constexpr std::string_view super = "Super";
inline constexpr std::string_view returnKey = "Return";
}  // namespace keyname

// "右Alt" / "Right Alt", "左Super", "fn"; any other code gives "Mod" and its decimal value.
std::string modifierKeyDisplayName(KeyCode code, DisplayLanguage language = DisplayLanguage::System);
// The modifier without its side, as printed on the key cap: "Alt", "Ctrl", "Shift", "Super", "fn".
std::string modifierKeyCapName(KeyCode code);
// "A", "Return", "Backspace", …; any other code gives "Key" and its decimal value.
std::string regularKeyDisplayName(KeyCode code);

// "右Alt", "右Alt + Space", "右Alt ×2", "右Alt + Shift" (either Shift counts in a chord, so it has no side).
std::string shortcutDisplayLabel(const KeyShortcut& shortcut, DisplayLanguage language = DisplayLanguage::System);
// The big name on a key cap: the key's own name for a gesture of one key, else the whole label.
std::string shortcutKeyCapText(const KeyShortcut& shortcut, DisplayLanguage language = DisplayLanguage::System);

// Keys pressed together: "Ctrl + Return", or "Ctrl+Super+V" with the separator "+".
std::string keysTogether(std::initializer_list<std::string_view> keys, std::string_view separator = " + ");
// The re-paste command's keys, Control-Command-V on the original platform: "Ctrl+Super+V".
std::string repasteKeysLabel();

}  // namespace koravo
