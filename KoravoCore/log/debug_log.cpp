#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/posix_io.h"

#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/text/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace koravo {
namespace {

// Every missing folder of the path is made private to the user; existing ones keep their permissions.
void makeFolders(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return;
  if (folder.has_parent_path() && folder.parent_path() != folder) makeFolders(folder.parent_path());
  ::mkdir(folder.c_str(), 0700);
}

std::filesystem::path generation(const std::filesystem::path& folder, int number) {
  return folder / ("debug." + std::to_string(number) + ".log");
}

}  // namespace

DebugLog::DebugLog(std::filesystem::path folder, const Clock& clock) : clock_(clock), folder_(std::move(folder)) {}

DebugLog::~DebugLog() {
  if (fd_ >= 0) ::close(fd_);
}

DebugLog& DebugLog::shared() {
  // Never destroyed: lines may still come from other threads while the process exits.
  static DebugLog* log = new DebugLog(logsDirectory());
  return *log;
}

void DebugLog::setFolder(std::filesystem::path folder) {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  byteCount_ = 0;
  folder_ = std::move(folder);
}

std::filesystem::path DebugLog::folder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

std::string DebugLog::sourceName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name;
  const std::string extension = name.substr(dot);
  for (auto at = name.find(extension); at != std::string::npos; at = name.find(extension, at)) {
    name.erase(at, extension.size());
  }
  return name;
}

std::string DebugLog::formatTimestamp(WallTime time) {
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto millis = (sinceEpoch - seconds).count();
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&t, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  const long offset = local.tm_gmtoff;
  const long absOffset = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02ld%02ld", date, static_cast<int>(millis), offset < 0 ? '-' : '+',
                absOffset / 3600, (absOffset % 3600) / 60);
  return text;
}

std::string DebugLog::redact(std::string_view text, bool detailedLogging) {
  if (detailedLogging) return std::string(text);
  return "‹" + std::to_string(text::graphemeCount(text)) + "字›";
}

std::string DebugLog::redact(std::string_view text) {
  return redact(text, appDefaults().boolValue(settings_keys::detailedLogging));
}

void DebugLog::removeLegacyLog(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void DebugLog::log(std::string_view message, std::string_view file, std::uint_least32_t line) {
  try {
    std::lock_guard lock(mutex_);
    std::string text = "[" + formatTimestamp(clock_.wallNow()) + "] [pid=" + std::to_string(::getpid()) + "] [" +
                       sourceName(file) + ":" + std::to_string(line) + "] ";
    text += message;
    text += '\n';
    if (!text::isValidUtf8(text)) text = text::fromUtf16(text::toUtf16(text));

    const std::uint64_t n = text.size();
    if (fd_ >= 0 && byteCount_ + n > kRotationLimit) rotateLocked();
    if (fd_ < 0 && !openHandleLocked()) return;
    if (writeAll(fd_, text)) {
      byteCount_ += n;
    }
  } catch (...) {
    // The log must never stop the application: a line that cannot be built or written is lost.
  }
}

bool DebugLog::openHandleLocked() {
  makeFolders(folder_);
  const auto path = folder_ / "debug.log";
  // Created private to the user; an existing file keeps its permissions. Without O_NONBLOCK a FIFO in
  // its place would hold the first line (and the start-up behind it) until some reader came; a link
  // there is not followed, so no line lands in a file the log does not own.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600);
  std::string failure;
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    failure = std::error_code(errno, std::generic_category()).message();
  } else if (!S_ISREG(status.st_mode)) {
    failure = "not a regular file";
  } else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    failure = std::error_code(errno, std::generic_category()).message();
  }
  if (!failure.empty()) {
    if (fd >= 0) ::close(fd);
    // Every later line tries again; standard error hears of it once until the file opens.
    if (!openFailureReported_) {
      openFailureReported_ = true;
      std::fprintf(stderr, "debug log: cannot write %s (%s); lines are dropped until it can be opened\n",
                   path.c_str(), failure.c_str());
    }
    return false;
  }
  openFailureReported_ = false;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  byteCount_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  fd_ = fd;
  return true;
}

void DebugLog::rotateLocked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  byteCount_ = 0;
  std::error_code ignored;
  std::filesystem::remove(generation(folder_, 2), ignored);
  std::filesystem::rename(generation(folder_, 1), generation(folder_, 2), ignored);
  std::filesystem::rename(folder_ / "debug.log", generation(folder_, 1), ignored);
}

void debugLog(std::string_view message, std::source_location location) {
  DebugLog::shared().log(message, location.file_name(), location.line());
}

LogSink debugLogSink() {
  return [](std::string_view line, std::source_location where) { debugLog(line, where); };
}

}  // namespace koravo
