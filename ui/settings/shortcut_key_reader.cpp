/*
 * Turns the key events of one watched window into recorder events and swallows those the recorder
 * handles. It keeps its own set of held modifier keys, from which every translated event takes its
 * flags. That set is emptied when the window changes, hides or loses focus, so no modifier stays
 * stuck.
 */
#include "ui/settings/shortcut_key_reader.h"

#include <QKeyEvent>

#include <chrono>

namespace koravo {

ShortcutKeyReader::ShortcutKeyReader(ShortcutRecorder& recorder, NativeKeyCodeLookup lookup, QObject* parent)
    : QObject(parent), recorder_(recorder), lookup_(std::move(lookup)) {}

void ShortcutKeyReader::watch(QWindow* window) {
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  heldModifiers_.clear();
  if (window_) window_->installEventFilter(this);
}

// Each held key adds its own device bit, so left and right versions stay distinct; a key without a
// bit adds nothing.
ModifierFlags ShortcutKeyReader::heldFlags() const {
  ModifierFlags flags = 0;
  for (KeyCode code : heldModifiers_) flags |= modifierDeviceBit(code).value_or(0);
  return flags;
}

// Not a pure conversion: modifier events update the held set, so each should be passed once and in
// order.
std::optional<KeyEvent> ShortcutKeyReader::translate(const QKeyEvent& event) {
  const bool press = event.type() == QEvent::KeyPress;
  KeyEvent out;
  out.timestamp = TimePoint(std::chrono::milliseconds(event.timestamp()));
  out.isRepeat = event.isAutoRepeat();
  // Esc is known by its meaning, so it cancels even where the keymap has no name for it.
  std::optional<KeyCode> code =
      event.key() == Qt::Key_Escape ? std::optional<KeyCode>(keycode::escape) : lookup_(event.nativeScanCode());
  if (!code || *code == keycode::capsLock) return std::nullopt;
  out.keyCode = *code;
  if (isModifierKeyCode(*code)) {
    if (event.isAutoRepeat()) return std::nullopt;
    if (press) {
      heldModifiers_.insert(*code);
    } else {
      heldModifiers_.erase(*code);
    }
    out.type = KeyEvent::Type::flagsChanged;
  } else {
    out.type = press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
  }
  // Read after the set is updated, so a modifier's press includes its own bit and its release does
  // not.
  out.modifierFlags = heldFlags();
  return out;
}

bool ShortcutKeyReader::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const auto translated = translate(*key);
      if (!translated) {
        // A key press the keymap cannot name is still not typed into the sheet.
        return event->type() == QEvent::KeyPress && key->key() != Qt::Key_Escape && recorder_.isListening();
      }
      return recorder_.handle(*translated);
    }
    case QEvent::FocusOut:
    case QEvent::Hide:
      // Releases that happen elsewhere are never seen.
      heldModifiers_.clear();
      return false;
    default: return false;
  }
}

}  // namespace koravo
