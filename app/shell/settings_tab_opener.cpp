/*
 * Keeps the chosen settings tab in the defaults store and announces each choice by signal. open
 * stores the tab first and raises the window last, so a window made at that moment can read the
 * right tab from the store.
 */
#include "app/shell/settings_tab_opener.h"

#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/settings_keys.h"

namespace koravo {

SettingsTabOpener::SettingsTabOpener(DefaultsStore& defaults, std::function<void()> activate, QObject* parent)
    : QObject(parent), defaults_(defaults), activate_(std::move(activate)) {
  // Which tab was shown last is kept when it can be, but is nothing a quit asks about or tells as lost.
  defaults_.setViewStateKey(settings_keys::selectedSettingsTab);
}

// Allocated once and not deleted, so it stays usable during static destruction. It starts without
// an activate callback, and open skips whichever callback is empty.
SettingsTabOpener& SettingsTabOpener::shared() {
  static auto* opener = new SettingsTabOpener(appDefaults(), {});
  return *opener;
}

SettingsTab SettingsTabOpener::selectedTab() const {
  const auto stored = defaults_.stringValue(settings_keys::selectedSettingsTab);
  return stored ? settingsTabFromRawValue(*stored).value_or(SettingsTab::general) : SettingsTab::general;
}

std::optional<std::string> SettingsTabOpener::storedRawValue() const {
  return defaults_.stringValue(settings_keys::selectedSettingsTab);
}

void SettingsTabOpener::setSelectedTab(SettingsTab tab) {
  if (tab == SettingsTab::connectors) tab = SettingsTab::general;
  defaults_.setInBackground(settings_keys::selectedSettingsTab, rawValue(tab));
  emit selectedTabChanged(tab);
}

void SettingsTabOpener::open(SettingsTab tab) {
  setSelectedTab(tab);
  if (activate_) activate_();
  if (showSettingsWindow_) showSettingsWindow_();
}

void SettingsTabOpener::openSpeechService() {
  open(SettingsTab::input);
  // Sent after open, so that a window created by that call can already be connected to receive it.
  emit speechServiceFocusRequested();
}

}  // namespace koravo
