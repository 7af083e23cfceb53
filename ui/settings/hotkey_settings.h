// The hotkey section of the general tab: the five actions with their shortcuts, buttons to record a
// new one, to clear an optional one and to return to the defaults, and notes on how the gestures
// behave. Every change goes through HotkeyPreferences::save, whose refusals are shown under the rows.
#pragma once

#include "KoravoCore/shortcuts/shortcut_action.h"
#include "KoravoCore/shortcuts/shortcut_assignments.h"
#include "ui/settings/shortcut_key_reader.h"
#include "ui/settings/shortcut_recording_sheet.h"

#include <QGroupBox>
#include <QPointer>

#include <map>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace koravo {

class HotkeyPreferences;

class HotkeySettings : public QGroupBox {
  Q_OBJECT
 public:
  HotkeySettings(HotkeyPreferences& preferences, Scheduler& scheduler, NativeKeyCodeLookup keyCodes,
                 QWidget* parent = nullptr);

  const std::optional<ShortcutAction>& editing() const { return editing_; }
  const std::optional<std::string>& error() const { return error_; }
  // The open recording sheet, if any.
  ShortcutRecordingSheet* sheet() const { return sheet_; }

  // The row buttons' actions.
  void edit(ShortcutAction action);
  void clearShortcut(ShortcutAction action);
  void resetToDefaults();

 private:
  struct Row {
    QLabel* shortcut = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* change = nullptr;
  };

  void refresh();
  void setError(std::optional<std::string> error);

  HotkeyPreferences& preferences_;
  Scheduler& scheduler_;
  NativeKeyCodeLookup keyCodes_;
  std::optional<ShortcutAction> editing_;
  std::optional<std::string> error_;
  QPointer<ShortcutRecordingSheet> sheet_;

  std::map<ShortcutAction, Row> rows_;
  QPushButton* reset_ = nullptr;
  QLabel* busy_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QLabel* linkChord_ = nullptr;
  QLabel* linkShift_ = nullptr;
  QLabel* searchChord_ = nullptr;
  QLabel* launchDoubleTap_ = nullptr;
};

}  // namespace koravo
