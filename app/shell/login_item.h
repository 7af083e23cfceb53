// Starts the application when the user logs in: an XDG autostart desktop entry, named after the
// running bundle's identifier, in $XDG_CONFIG_HOME/autostart. Keeps no state; main thread only.
#pragma once

#include "app/formatting/system_log.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace koravo {

class LoginItem {
 public:
  // Where and what the entry starts.
  struct Target {
    std::filesystem::path autostartDirectory;
    std::string desktopId;  // the entry's file name without ".desktop"
    std::filesystem::path executable;
    std::string name;
  };

  // $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
  static std::filesystem::path autostartDirectory();
  // The running application: its bundle identifier and its own executable.
  static Target runningApplication();
  static std::filesystem::path entryPath(const Target& target);
  // The desktop entry that starts `target`; the Exec path is quoted, so any path starts without a shell.
  static std::string entryText(const Target& target);

  // Registers (true) or removes (false) the running application's entry. A failure is written to the
  // system log as "failed to update login item: <reason>" and returned; the setting keeps its value.
  static std::error_code apply(bool enabled);
  static std::error_code apply(bool enabled, const Target& target, const SystemLogSink& log);
};

}  // namespace koravo
