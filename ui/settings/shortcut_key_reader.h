// Feeds the key events of one window to a ShortcutRecorder: Qt key events become stored key codes
// through the desktop's keymap (the native scan code tells left and right modifiers apart), modifier
// presses and releases become flag changes. Events the recorder swallows never reach the window's
// widgets.
#pragma once

#include "KoravoCore/shortcuts/key_event.h"
#include "KoravoCore/shortcuts/shortcut_recorder.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

class QKeyEvent;

namespace koravo {

using NativeKeyCodeLookup = std::function<std::optional<KeyCode>(std::uint32_t nativeScanCode)>;

class ShortcutKeyReader : public QObject {
  Q_OBJECT
 public:
  ShortcutKeyReader(ShortcutRecorder& recorder, NativeKeyCodeLookup lookup, QObject* parent = nullptr);

  // Reads the events the window receives from now on (one window at a time).
  void watch(QWindow* window);

  // The recorder's view of a Qt key event; none for keys it has no use for.
  std::optional<KeyEvent> translate(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModifierFlags heldFlags() const;

  ShortcutRecorder& recorder_;
  NativeKeyCodeLookup lookup_;
  QPointer<QWindow> window_;
  std::set<KeyCode> heldModifiers_;
};

}  // namespace koravo
