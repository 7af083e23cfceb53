// One hotkey gesture: which physical keys make it and how they are pressed, with the label the user
// sees. Stored as its string form "kind||modifier||regular||label".
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct KeyShortcut {
  enum class Kind { modifierHold, keyCombo, doubleTap, modifierChord };

  Kind kind = Kind::modifierHold;
  KeyCode modifierKeyCode = 0;
  // The regular key of a combination, the second modifier of a chord, else 0.
  KeyCode regularKeyCode = 0;
  std::string label;

  // Shortcuts with the labels the recorder gives them.
  static KeyShortcut hold(KeyCode modifier);
  static KeyShortcut combo(KeyCode modifier, KeyCode key);
  static KeyShortcut doubleTapOf(KeyCode modifier);
  static KeyShortcut chord(KeyCode first, KeyCode second);

  std::string rawValue() const;
  // None unless the text has exactly four pieces, a known kind and two key codes in 0...65535.
  static std::optional<KeyShortcut> fromRawValue(std::string_view raw);

  // Equal exactly when the string forms are equal, so the label takes part.
  friend bool operator==(const KeyShortcut& a, const KeyShortcut& b) { return a.rawValue() == b.rawValue(); }
};

std::string_view keyShortcutKindRawValue(KeyShortcut::Kind kind);
std::optional<KeyShortcut::Kind> keyShortcutKindFromRawValue(std::string_view raw);

}  // namespace koravo
