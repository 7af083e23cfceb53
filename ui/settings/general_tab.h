// The general tab: permissions, the usage of the last seven days, the hotkeys, the list of main
// operations, display language with the panel and sound switches, privacy, start at login with update
// checks, and detailed logging. Every switch writes its setting at once and shows changes made
// elsewhere.
#pragma once

#include "ui/settings/shortcut_key_reader.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace koravo {

class DisplayLanguageSettings;
class HotkeyPreferences;
class HotkeySettings;
class PrivacySection;
class SharedHistoryStore;
class TandelSettings;
class UsageSection;

class GeneralTab : public QWidget {
  Q_OBJECT
 public:
  // The application's update service; without `isEnabled` (or when it says false) there is no row.
  struct Updater {
    std::function<bool()> isEnabled;
    std::function<bool()> automaticallyChecks;
    std::function<void(bool)> setAutomaticallyChecks;
  };

  struct Services {
    TandelSettings& settings;
    HotkeyPreferences& shortcuts;
    SharedHistoryStore& history;
    DisplayLanguageSettings& displayLanguage;
    // Starts the application again in the chosen language.
    std::function<void()> relaunch;
    // The shortcut recorder's timers; also "now" for the usage figures.
    Scheduler& scheduler;
    NativeKeyCodeLookup keyCodes;
    Updater updater;
    // The permissions overview shown first; absent: none.
    std::function<QWidget*(QWidget* parent)> permissionsSection;
    // Shows the AI tab.
    std::function<void()> openAISettings;
    // What leaves the machine; absent: the settings model's own statement.
    std::function<std::string()> outboundSummary;
  };

  explicit GeneralTab(Services services, QWidget* parent = nullptr);

  HotkeySettings& hotkeys() const { return *hotkeys_; }
  bool needsRestart() const { return needsRestart_; }

  // Redraws every figure and switch from the models.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refreshUsage();
  // Everything but the usage counts.
  void refreshSettings();
  void refreshOperations();
  void chooseLanguage(int index);

  Services services_;
  bool needsRestart_ = false;
  UsageSection* usage_ = nullptr;
  HotkeySettings* hotkeys_ = nullptr;
  QLabel* talk_ = nullptr;
  QLabel* handsFree_ = nullptr;
  QLabel* undo_ = nullptr;
  QComboBox* language_ = nullptr;
  QWidget* restartRow_ = nullptr;
  QCheckBox* showHUD_ = nullptr;
  QCheckBox* playSounds_ = nullptr;
  QCheckBox* duck_ = nullptr;
  PrivacySection* privacy_ = nullptr;
  QCheckBox* launchAtLogin_ = nullptr;
  QCheckBox* autoUpdate_ = nullptr;
  QCheckBox* detailedLogging_ = nullptr;
};

}  // namespace koravo
