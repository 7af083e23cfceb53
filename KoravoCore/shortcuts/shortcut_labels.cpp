#include "KoravoCore/shortcuts/shortcut_labels.h"

namespace koravo {
namespace {

struct ModifierName {
  KeyCode code;
  std::string_view japanese;  // the string table's key; its English text is "Right Alt" and the like
  std::string_view cap;
};

// Command is the Super key and Option is Alt on this keyboard; fn has no X11 key and keeps its own name.
constexpr ModifierName modifierNames[] = {
    {keycode::rightCommand, "右Super", "Super"}, {keycode::leftCommand, "左Super", "Super"},
    {keycode::leftShift, "左Shift", "Shift"},    {keycode::leftOption, "左Alt", "Alt"},
    {keycode::leftControl, "左Ctrl", "Ctrl"},    {keycode::rightShift, "右Shift", "Shift"},
    {keycode::rightOption, "右Alt", "Alt"},      {keycode::rightControl, "右Ctrl", "Ctrl"},
    {keycode::function, "fn", "fn"},
};

const ModifierName* findModifier(KeyCode code) {
  for (const auto& row : modifierNames) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

bool isShift(KeyCode code) { return code == keycode::leftShift || code == keycode::rightShift; }

}  // namespace

std::string modifierKeyDisplayName(KeyCode code, DisplayLanguage language) {
  if (const auto* row = findModifier(code)) return localized(row->japanese, language);
  return modifierKeyLabel(code);
}

std::string modifierKeyCapName(KeyCode code) {
  if (const auto* row = findModifier(code)) return std::string(row->cap);
  return modifierKeyLabel(code);
}

std::string regularKeyDisplayName(KeyCode code) {
  // The key the original platform calls Delete is Backspace here; every other name is the same.
  if (code == keycode::deleteKey) return "Backspace";
  return regularKeyName(code);
}

std::string shortcutDisplayLabel(const KeyShortcut& shortcut, DisplayLanguage language) {
  const std::string first = modifierKeyDisplayName(shortcut.modifierKeyCode, language);
  switch (shortcut.kind) {
    case KeyShortcut::Kind::modifierHold: return first;
    case KeyShortcut::Kind::keyCombo: return keysTogether({first, regularKeyDisplayName(shortcut.regularKeyCode)});
    case KeyShortcut::Kind::doubleTap: return first + " ×2";
    case KeyShortcut::Kind::modifierChord: {
      const KeyCode second = shortcut.regularKeyCode;
      return keysTogether({first, isShift(second) ? modifierKeyCapName(second) : modifierKeyDisplayName(second, language)});
    }
  }
  return first;
}

std::string shortcutKeyCapText(const KeyShortcut& shortcut, DisplayLanguage language) {
  if (shortcut.kind == KeyShortcut::Kind::modifierHold && findModifier(shortcut.modifierKeyCode) != nullptr) {
    return modifierKeyCapName(shortcut.modifierKeyCode);
  }
  return shortcutDisplayLabel(shortcut, language);
}

std::string keysTogether(std::initializer_list<std::string_view> keys, std::string_view separator) {
  std::string text;
  for (const std::string_view key : keys) {
    if (!text.empty()) text += separator;
    text += key;
  }
  return text;
}

std::string repasteKeysLabel() { return keysTogether({keyname::ctrl, keyname::super, "V"}, "+"); }

}  // namespace koravo
