// The sheet that records a new shortcut for one hotkey action: the user picks the kind of gesture,
// performs it, and the captured shortcut is saved through HotkeyPreferences. While the sheet is up the
// global hotkeys are off (HotkeyPreferences::isRecordingShortcut), so the gesture starts no dictation.
#pragma once

#include "KoravoCore/shortcuts/key_shortcut.h"
#include "KoravoCore/shortcuts/shortcut_action.h"
#include "KoravoCore/shortcuts/shortcut_recorder.h"
#include "ui/settings/shortcut_key_reader.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace koravo {

class HotkeyPreferences;

// The gesture kinds an action may be recorded as, in the order the picker offers them.
std::vector<KeyShortcut::Kind> gestureChoices(ShortcutAction action);
// "修飾キーの長押し", … in the display language.
std::string gestureTitle(KeyShortcut::Kind kind);
// What to do for the kind, in the display language.
std::string gestureInstruction(KeyShortcut::Kind kind);

class ShortcutRecordingSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 440;

  ShortcutRecordingSheet(ShortcutAction action, HotkeyPreferences& preferences, Scheduler& scheduler,
                         NativeKeyCodeLookup keyCodes, QWidget* parent = nullptr);
  ~ShortcutRecordingSheet() override;

  ShortcutAction action() const { return action_; }
  KeyShortcut::Kind gesture() const { return gesture_; }
  const std::optional<std::string>& error() const { return error_; }
  ShortcutRecorder& recorder() { return recorder_; }

  // Picks another gesture kind, as the picker does.
  void chooseGesture(KeyShortcut::Kind kind);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startRecording();
  void stopRecording();
  void configureRecorder();
  void handleCapture(const KeyShortcut& shortcut);
  void setError(std::optional<std::string> error);
  void showInstruction();
  void fitHeight();

  ShortcutAction action_;
  HotkeyPreferences& preferences_;
  ShortcutRecorder recorder_;
  ShortcutKeyReader reader_;
  KeyShortcut::Kind gesture_;
  std::optional<std::string> error_;
  bool isPresented_ = false;

  QComboBox* picker_ = nullptr;
  QLabel* instruction_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace koravo
