// The identifiers of the settings window's tabs, which cross subsystems through "settings.selectedTab".
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace koravo {

enum class SettingsTab { general, input, edit, ai, dictionary, connectors, links };

inline constexpr std::array<SettingsTab, 7> kAllSettingsTabs{
    SettingsTab::general,    SettingsTab::input,      SettingsTab::edit, SettingsTab::ai,
    SettingsTab::dictionary, SettingsTab::connectors, SettingsTab::links};

// The case name: "general", "input", ...
std::string_view rawValue(SettingsTab tab);
// Matches the seven raw values exactly (letter case included); any other text gives none.
std::optional<SettingsTab> settingsTabFromRawValue(std::string_view raw);

}  // namespace koravo
