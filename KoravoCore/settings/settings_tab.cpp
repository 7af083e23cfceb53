/*
 * Converts settings tabs to and from their stored names, with rawValue as the single source of the
 * spelling. A tab missing from kAllSettingsTabs could be written but not read back.
 */
#include "KoravoCore/settings/settings_tab.h"

namespace koravo {

std::string_view rawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return "general";
    case SettingsTab::input:
      return "input";
    case SettingsTab::edit:
      return "edit";
    case SettingsTab::ai:
      return "ai";
    case SettingsTab::dictionary:
      return "dictionary";
    case SettingsTab::connectors:
      return "connectors";
    case SettingsTab::links:
      return "links";
  }
  // Reached only by a value outside the enumeration.
  return "general";
}

std::optional<SettingsTab> settingsTabFromRawValue(std::string_view raw) {
  for (auto tab : kAllSettingsTabs) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

}  // namespace koravo
