/*
 * Turns a hotkey gesture into its stored text and back, and builds the four kinds of gesture with
 * their labels. KeyShortcut::rawValue joins the kind's name, two decimal key codes and the label
 * with "||"; fromRawValue splits at the same mark and checks the kind and both codes before it
 * builds a shortcut. Both directions use one switch for the names, so each kind is spelled in a
 * single place.
 */
#include "KoravoCore/shortcuts/key_shortcut.h"

#include <vector>

namespace koravo {
namespace {

constexpr std::string_view separator = "||";

// The pieces are views into the given text, which must outlive them. Empty pieces are kept:
// "a||||b" gives "a", "" and "b", and empty text gives one empty piece.
std::vector<std::string_view> splitPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// Accepts decimal digits after at most one plus sign: "+61" and "061" both give 61, while "+"
// alone, "-1" or " 61" gives none.
std::optional<KeyCode> parseKeyCode(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(ch - '0');
    // Tested after each digit, so a long run of digits is refused before the value can overflow.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<KeyCode>(value);
}

}  // namespace

std::string_view keyShortcutKindRawValue(KeyShortcut::Kind kind) {
  switch (kind) {
    case KeyShortcut::Kind::modifierHold: return "modifierHold";
    case KeyShortcut::Kind::keyCombo: return "keyCombo";
    case KeyShortcut::Kind::doubleTap: return "doubleTap";
    case KeyShortcut::Kind::modifierChord: return "modifierChord";
  }
  return "modifierHold";
}

std::optional<KeyShortcut::Kind> keyShortcutKindFromRawValue(std::string_view raw) {
  for (auto kind : {KeyShortcut::Kind::modifierHold, KeyShortcut::Kind::keyCombo,
                    KeyShortcut::Kind::doubleTap, KeyShortcut::Kind::modifierChord}) {
    if (keyShortcutKindRawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

KeyShortcut KeyShortcut::hold(KeyCode modifier) {
  return {Kind::modifierHold, modifier, 0, modifierKeyLabel(modifier)};
}

KeyShortcut KeyShortcut::combo(KeyCode modifier, KeyCode key) {
  return {Kind::keyCombo, modifier, key, modifierKeyLabel(modifier) + " " + regularKeyName(key)};
}

KeyShortcut KeyShortcut::doubleTapOf(KeyCode modifier) {
  return {Kind::doubleTap, modifier, 0, modifierKeyLabel(modifier) + " ×2"};
}

KeyShortcut KeyShortcut::chord(KeyCode first, KeyCode second) {
  // Either Shift as the second key gets the same sign without a side; the code itself still
  // records which one was pressed.
  const bool shift = second == keycode::leftShift || second == keycode::rightShift;
  return {Kind::modifierChord, first, second,
          modifierKeyLabel(first) + " + " + (shift ? std::string("⇧") : modifierKeyLabel(second))};
}

std::string KeyShortcut::rawValue() const {
  std::string raw(keyShortcutKindRawValue(kind));
  raw += separator;
  raw += std::to_string(modifierKeyCode);
  raw += separator;
  raw += std::to_string(regularKeyCode);
  raw += separator;
  raw += label;
  return raw;
}

std::optional<KeyShortcut> KeyShortcut::fromRawValue(std::string_view raw) {
  const auto pieces = splitPieces(raw);
  if (pieces.size() != 4) return std::nullopt;
  const auto kind = keyShortcutKindFromRawValue(pieces[0]);
  const auto modifier = parseKeyCode(pieces[1]);
  const auto regular = parseKeyCode(pieces[2]);
  if (!kind || !modifier || !regular) return std::nullopt;
  // The label is taken as it stands, even when empty, and is not compared with the key codes.
  return KeyShortcut{*kind, *modifier, *regular, std::string(pieces[3])};
}

}  // namespace koravo
