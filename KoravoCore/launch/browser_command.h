// Which browser a window belongs to, and the command that hands an address to that running browser: its
// own desktop entry's Exec line with the address, and the profile the running instance was started with,
// so that the command reaches that instance and not a new one.
#pragma once

#include "KoravoCore/launch/desktop_exec.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace koravo::BrowserCommand {

struct Family {
  std::string_view bundleID;                  // BrowserTabOpener::kChrome or kFirefox
  std::vector<std::string_view> windowClasses;  // WM_CLASS names, lower case
  std::vector<std::string_view> entryIDs;       // desktop-entry ids, in the order they are looked for
};

// The browser of a window, by its desktop-entry id or WM_CLASS instance, else by its WM_CLASS class
// (letter case ignored). Chromium started with its own profile folder names itself "chromium (FOLDER)".
const Family* familyOf(const std::optional<std::string>& desktopEntry, std::string_view windowClass);

// The desktop-entry ids to look for, the window's own first when it names one of the family's.
std::vector<std::string> entryIDs(const Family& family, const std::optional<std::string>& desktopEntry);

// The options that choose the running browser's profile: Chrome's user data folder, which Chrome names in
// its windows' WM_CLASS instance (its process title hides where its arguments begin and end), else as
// its command line has it; Firefox's profile folder or name from its command line.
std::vector<std::string> profileArguments(const Family& family, const std::optional<std::string>& windowInstance,
                                          const std::vector<std::string>& commandLine);

// The entry's Exec line with the address for %u or %U, the profile just before it. Refused as
// `empty` when the Exec line takes no address.
std::variant<std::vector<std::string>, DesktopExec::Refusal> arguments(std::string_view exec,
                                                                      const DesktopExec::Context& context,
                                                                      const std::string& url,
                                                                      const std::vector<std::string>& profile);

}  // namespace koravo::BrowserCommand
