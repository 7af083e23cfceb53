/*
 * Answers questions about key codes and modifier flags by searching two small constant tables. A
 * key without a row in modifierRows is no modifier to isModifierKeyCode(), and its flag goes
 * unseen by modifiersInFlags(). Lookups by code do not fail on an unknown key: they return none,
 * or a label built from the number.
 */
#include "KoravoCore/shortcuts/key_codes.h"

#include <algorithm>

namespace koravo {
namespace {

struct ModifierRow {
  KeyCode code;
  const char* label;
  ModifierFlags bit;
};

// Row order is the order in which modifiersInFlags() lists held keys, and it matches
// modifierKeyCodes in the header.
constexpr std::array<ModifierRow, 9> modifierRows = {{
    {54, "⌘R", 0x10},
    {55, "⌘L", 0x08},
    {56, "⇧L", 0x02},
    {58, "⌥L", 0x20},
    {59, "⌃L", 0x01},
    {60, "⇧R", 0x04},
    {61, "⌥R", 0x40},
    {62, "⌃R", 0x2000},
    {63, "fn", 0x800000},
}};

// The pointer leads into the constant table, so it stays valid; null means the code is not a
// modifier.
const ModifierRow* findModifier(KeyCode code) {
  for (const auto& row : modifierRows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

struct KeyName {
  KeyCode code;
  const char* name;
};

constexpr KeyName regularKeyNames[] = {
    {0, "A"},       {1, "S"},      {2, "D"},      {3, "F"},       {4, "H"},  {5, "G"},  {6, "Z"},
    {7, "X"},       {8, "C"},      {9, "V"},      {11, "B"},      {12, "Q"}, {13, "W"}, {14, "E"},
    {15, "R"},      {16, "Y"},     {17, "T"},     {18, "1"},      {19, "2"}, {20, "3"}, {21, "4"},
    {22, "6"},      {23, "5"},     {24, "="},     {25, "9"},      {26, "7"}, {27, "-"}, {28, "8"},
    {29, "0"},      {31, "O"},     {32, "U"},     {34, "I"},      {35, "P"}, {36, "Return"},
    {37, "L"},      {38, "J"},     {40, "K"},     {45, "N"},      {46, "M"}, {48, "Tab"},
    {49, "Space"},  {51, "Delete"}, {53, "Esc"},
};

}  // namespace

bool isModifierKeyCode(KeyCode code) { return findModifier(code) != nullptr; }

std::string modifierKeyLabel(KeyCode code) {
  if (const auto* row = findModifier(code)) return row->label;
  return "Mod" + std::to_string(code);
}

std::optional<ModifierFlags> modifierDeviceBit(KeyCode code) {
  if (const auto* row = findModifier(code)) return row->bit;
  return std::nullopt;
}

std::optional<bool> modifierFlagBit(KeyCode code, ModifierFlags flags) {
  if (const auto* row = findModifier(code)) return (flags & row->bit) != 0;
  return std::nullopt;
}

std::string regularKeyName(KeyCode code) {
  for (const auto& key : regularKeyNames) {
    if (key.code == code) return key.name;
  }
  return "Key" + std::to_string(code);
}

std::vector<KeyCode> equivalentModifierKeys(KeyCode code) {
  if (code == keycode::leftShift || code == keycode::rightShift) {
    return {keycode::leftShift, keycode::rightShift};
  }
  return {code};
}

// Flags 0x42 match the rows with bits 0x02 and 0x40 and give 56, then 61. Bits without a row are
// ignored.
std::vector<KeyCode> modifiersInFlags(ModifierFlags flags) {
  std::vector<KeyCode> held;
  for (const auto& row : modifierRows) {
    if ((flags & row.bit) != 0) held.push_back(row.code);
  }
  return held;
}

// Flags 0x40 give true for 61 alone; 0x44 holds both 60 and 61, so the answer is false for either.
bool onlyModifierHeld(KeyCode code, ModifierFlags flags) {
  const auto held = modifiersInFlags(flags);
  return held.size() == 1 && held.front() == code;
}

}  // namespace koravo
