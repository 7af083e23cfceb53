#include "KoravoCore/settings/app_folders.h"

#include "KoravoCore/settings/build_variant.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace koravo {
namespace {

// Relative paths in these variables are ignored, as the XDG base directory rules say.
std::filesystem::path xdgBase(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  return homeDirectory() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return std::filesystem::path(result->pw_dir);
  }
  // A user without a home folder: keep the files per user under the temp folder rather than nowhere.
  return std::filesystem::temp_directory_path() / ("koravo-voice-" + std::to_string(getuid()));
}

std::filesystem::path appSupportDirectory() {
  return xdgBase("XDG_DATA_HOME", ".local/share") / std::string(applicationName());
}

std::filesystem::path logsDirectory() {
  return xdgBase("XDG_STATE_HOME", ".local/state") / std::string(applicationName());
}

std::filesystem::path defaultsDirectory() { return xdgBase("XDG_CONFIG_HOME", ".config") / "koravo-voice"; }

}  // namespace koravo
