// Captures one new hotkey gesture from the key events of the application's own window and turns it
// into a KeyShortcut, or says why the gesture cannot be one. Validation against the other hotkeys is
// not done here: HotkeyPreferences::save does that. Main thread only.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/shortcuts/key_event.h"
#include "KoravoCore/shortcuts/key_shortcut.h"
#include "KoravoCore/support/clock.h"

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class ShortcutRecorder {
 public:
  static constexpr Duration doubleTapHoldLimit = std::chrono::milliseconds(300);
  static constexpr Duration doubleTapWindow = std::chrono::milliseconds(400);
  static constexpr Duration singleTapDelay = std::chrono::milliseconds(500);

  explicit ShortcutRecorder(Scheduler& scheduler, DisplayLanguage language = DisplayLanguage::System);
  ~ShortcutRecorder();
  ShortcutRecorder(const ShortcutRecorder&) = delete;
  ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

  // A second modifier pressed while one is held is a chord only when this is set.
  bool allowsModifierChord = false;
  // The kind asked for; none accepts whatever the gesture makes.
  std::optional<KeyShortcut::Kind> gesture;
  std::function<void(const KeyShortcut&)> onCapture;
  std::function<void(const std::string&)> onInvalid;

  // Drops any half-made gesture and starts listening.
  void start();
  // Stops listening and cancels a pending single-tap capture.
  void stop();
  bool isListening() const { return listening_; }

  // One key event of the window. True when the event is swallowed: every key press but Esc while
  // listening; modifier changes and releases always pass on.
  bool handle(const KeyEvent& event);

 private:
  void handleFlags(const KeyEvent& event);
  void handleKeyDown(const KeyEvent& event);
  void cancelSingleTap();
  void clearTap();
  void capture(const KeyShortcut& shortcut);
  void refuse(std::string_view message);

  Scheduler& scheduler_;
  DisplayLanguage language_;
  bool listening_ = false;
  std::optional<KeyCode> heldModifier_;
  std::optional<KeyCode> tapKeyCode_;
  std::optional<TimePoint> tapTime_;
  std::optional<TimePoint> pressedAt_;
  std::optional<TimerId> singleTapTimer_;
  bool invalidGesture_ = false;
};

namespace recorder_messages {
inline constexpr std::string_view oneModifierOnly = "修飾キーは1つだけ使ってください";
inline constexpr std::string_view tapDontHold = "長押しせず、同じ修飾キーをすばやく2回押してください";
inline constexpr std::string_view matchTheKind = "選択した操作に合わせて修飾キーを押してください";
}  // namespace recorder_messages

}  // namespace koravo
