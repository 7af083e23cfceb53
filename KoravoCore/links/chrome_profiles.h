// The Google Chrome profiles, read from Chrome's "Local State" file, for choosing the browser profile
// of a meeting account.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace koravo::ChromeProfiles {

struct Profile {
  std::string label;      // the profile's name, made unique by domain or mail host when names repeat
  std::string directory;  // the profile's key under info_cache: what a caller stores
  std::string email;      // user_name, empty when absent
  std::string domain;     // hosted_domain exactly as stored (also "NO_HOSTED_DOMAIN"), empty when absent
  bool operator==(const Profile&) const = default;
};

// $XDG_CONFIG_HOME/google-chrome/Local State (default ~/.config).
std::filesystem::path localStatePath();

// Profiles in file order. Never fails: an unreadable or malformed file gives an empty list and one
// debug-log line per call.
std::vector<Profile> list();
std::vector<Profile> list(const std::filesystem::path& localState);

}  // namespace koravo::ChromeProfiles
