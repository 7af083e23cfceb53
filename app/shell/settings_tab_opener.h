// Sends the user to one tab of the settings window from code that has no window at hand (the menu,
// onboarding, the permission rows): the tab is one stored value, "settings.selectedTab", which the
// settings window shows and follows. It is view state: never by itself an unsaved change.
#pragma once

#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/settings_tab.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class SettingsTabOpener : public QObject {
  Q_OBJECT
 public:
  // `activate` brings the application to the front; `showSettingsWindow` opens the settings window or
  // raises it when open (nothing until a window is attached).
  SettingsTabOpener(DefaultsStore& defaults, std::function<void()> activate, QObject* parent = nullptr);

  // Over appDefaults(); made on first use. Main thread.
  static SettingsTabOpener& shared();

  // The stored tab; a missing or unknown value reads as general.
  SettingsTab selectedTab() const;
  // The stored text as it is, if any.
  std::optional<std::string> storedRawValue() const;
  // Stores the tab (connectors, which is not shown, as general) and tells the window.
  void setSelectedTab(SettingsTab tab);

  // Stores the tab, brings the application to the front and opens the settings window.
  void open(SettingsTab tab);
  // Opens the input tab with the focus on the choice of speech service (on Avalon's key once Avalon is
  // chosen): the way to dictate in a language the recognizer on this machine does not know.
  void openSpeechService();

  void setShowSettingsWindow(std::function<void()> show) { showSettingsWindow_ = std::move(show); }

 signals:
  void selectedTabChanged(koravo::SettingsTab tab);
  // The open settings window puts the focus on the speech service's controls.
  void speechServiceFocusRequested();

 private:
  DefaultsStore& defaults_;
  std::function<void()> activate_;
  std::function<void()> showSettingsWindow_;
};

}  // namespace koravo
