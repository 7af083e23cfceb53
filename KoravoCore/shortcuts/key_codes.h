// The key vocabulary of the hotkeys: the stored (canonical) key codes, the modifier keys with their
// labels and device flag bits, and the names of regular keys shown in shortcut labels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

using KeyCode = std::uint16_t;
// Device-dependent modifier flags of a key event: one bit per physical modifier key.
using ModifierFlags = std::uint64_t;

namespace keycode {
inline constexpr KeyCode a = 0;
inline constexpr KeyCode z = 6;
inline constexpr KeyCode x = 7;
inline constexpr KeyCode c = 8;
inline constexpr KeyCode v = 9;
inline constexpr KeyCode q = 12;
inline constexpr KeyCode w = 13;
inline constexpr KeyCode returnKey = 36;
inline constexpr KeyCode tab = 48;
inline constexpr KeyCode space = 49;
inline constexpr KeyCode deleteKey = 51;
inline constexpr KeyCode escape = 53;
inline constexpr KeyCode rightCommand = 54;
inline constexpr KeyCode leftCommand = 55;
inline constexpr KeyCode leftShift = 56;
inline constexpr KeyCode capsLock = 57;
inline constexpr KeyCode leftOption = 58;
inline constexpr KeyCode leftControl = 59;
inline constexpr KeyCode rightShift = 60;
inline constexpr KeyCode rightOption = 61;
inline constexpr KeyCode rightControl = 62;
inline constexpr KeyCode function = 63;
}  // namespace keycode

// The nine modifier keys, in table order; caps lock is not one of them.
inline constexpr std::array<KeyCode, 9> modifierKeyCodes = {54, 55, 56, 58, 59, 60, 61, 62, 63};

bool isModifierKeyCode(KeyCode code);

// "⌥R" and friends; any other code gives "Mod" and its decimal value.
std::string modifierKeyLabel(KeyCode code);

// The device bit that says this very modifier key is down; none for non-modifiers.
std::optional<ModifierFlags> modifierDeviceBit(KeyCode code);

// Whether the modifier's bit is set in the flags; none for every code that is not a modifier key.
std::optional<bool> modifierFlagBit(KeyCode code, ModifierFlags flags);

// "A", "Return", …; any other code gives "Key" and its decimal value.
std::string regularKeyName(KeyCode code);

// The keys that count as the same modifier in a chord: either Shift for a Shift key, else the key itself.
std::vector<KeyCode> equivalentModifierKeys(KeyCode code);

// The modifier keys whose device bit is set in the flags, in table order.
std::vector<KeyCode> modifiersInFlags(ModifierFlags flags);

// True when this modifier, and no other, is held according to the flags.
bool onlyModifierHeld(KeyCode code, ModifierFlags flags);

}  // namespace koravo
