// The installed applications voice launch matches against (XDG desktop entries of the applications
// folders), the table of spoken application names, and the edit distance of spoken keys.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::AppLauncher {

struct App {
  std::string name;              // the entry's Name in the user's language
  std::filesystem::path url;     // the desktop entry file; voice launch uses it as the id
  std::optional<std::string> bundleID;  // the desktop-entry id ("org.gnome.Nautilus.desktop")
  bool operator==(const App&) const = default;
};

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications: the precedence order of the
// XDG desktop-entry rules, so the user's own entries win over the system's.
std::vector<std::filesystem::path> applicationFolders();

// The language of application names: LC_ALL, LC_MESSAGES or LANG, whichever is set first.
std::string messagesLocale();

// Lists each folder one level deep, entries in file-name order. An entry is taken when it is a
// launchable application (Type=Application, not Hidden, not NoDisplay) whose id and name were not seen in
// an earlier folder; an id seen earlier masks later entries even when the earlier one is hidden.
std::vector<App> scan(const std::vector<std::filesystem::path>& folders, std::string_view locale);

// The first call scans the default folders; later calls return the same list.
const std::vector<App>& installedApps();

// Least single-character insertions, deletions and substitutions between two texts, counting
// user-perceived characters; canonically equivalent characters are equal.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace koravo::AppLauncher

namespace koravo {

// Spoken forms of application names (mostly katakana) to the names under which they are installed.
const std::map<std::string, std::string, std::less<>>& appAliasTable();

}  // namespace koravo
