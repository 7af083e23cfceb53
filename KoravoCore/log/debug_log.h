// The one diagnostic log of the application: "debug.log" in the logs folder, one line per event,
// rotated into debug.1.log and debug.2.log past 1,000,000 bytes. Callable from any thread.
#pragma once

#include "KoravoCore/support/clock.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace koravo {

class DebugLog {
 public:
  static constexpr std::uint64_t kRotationLimit = 1'000'000;

  // A log writing into `folder`; the folder and file are made on the first line.
  explicit DebugLog(std::filesystem::path folder, const Clock& clock = systemClock());
  ~DebugLog();
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // The process-wide log in logsDirectory(), made on first use.
  static DebugLog& shared();

  // Writes one line: "[timestamp] [pid=N] [source:line] message\n". Never fails towards the caller and
  // never waits on a reader: while anything but a regular file (a folder, a FIFO, a link) stands in
  // place of "debug.log", lines are dropped and standard error hears of it once.
  void log(std::string_view message, std::string_view file, std::uint_least32_t line);

  // Points the log at another folder (closing the open file); for tests that read what was logged.
  void setFolder(std::filesystem::path folder);
  std::filesystem::path folder() const;

  // The last path component with every occurrence of its extension removed.
  static std::string sourceName(std::string_view path);
  // "yyyy-MM-dd HH:mm:ss.SSSZ" in the local time zone, e.g. "2026-12-15 13:40:27.123+0900".
  static std::string formatTimestamp(WallTime time);

  // Dictated or selected text as it may appear in a line: the text itself when detailed logging is
  // on, else "‹N字›" with N its user-perceived characters.
  static std::string redact(std::string_view text, bool detailedLogging);
  // Reads "detailedLogging" from the application's defaults store at every call.
  static std::string redact(std::string_view text);

  static constexpr std::string_view kLegacyLogPath = "/tmp/tandel-debug.log";
  // Deletes the log file that earlier versions kept in the temp folder; failures are ignored.
  static void removeLegacyLog(const std::filesystem::path& path = std::filesystem::path(kLegacyLogPath));

 private:
  bool openHandleLocked();
  void rotateLocked();

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::filesystem::path folder_;
  int fd_ = -1;
  std::uint64_t byteCount_ = 0;
  bool openFailureReported_ = false;
};

// Writes `message` to the shared debug log with the caller's source file and line.
void debugLog(std::string_view message, std::source_location location = std::source_location::current());

}  // namespace koravo
