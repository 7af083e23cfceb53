// Things that can stand where a program expects a file it reads, none of which it can read: a folder, a
// FIFO, a file it may not open, a dangling link, and bytes that decode to nothing.
#pragma once

#include "tests/support/file_contents.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace koravo::test {

// While it lives, the calling thread meets the permission bits even as root: it gives up the
// capabilities that override them (effective only, so they can be taken back) until the end of the scope.
class PermissionBitsHold {
 public:
  PermissionBitsHold() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[cap / 32].effective &= ~(1U << (cap % 32));
    }
    changed_ = ::syscall(SYS_capset, &header, reduced) == 0;
  }
  ~PermissionBitsHold() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (changed_) ::syscall(SYS_capset, &header, saved_);
  }
  PermissionBitsHold(const PermissionBitsHold&) = delete;
  PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

 private:
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

enum class Unreadable { directory, fifo, noPermission, danglingLink, garbage };

struct UnreadableCase {
  const char* name;
  Unreadable kind;
};

inline constexpr UnreadableCase kUnreadableCases[] = {
    {"a folder", Unreadable::directory},
    {"a FIFO", Unreadable::fifo},
    {"a file without read permission", Unreadable::noPermission},
    {"a dangling link", Unreadable::danglingLink},
    {"garbage", Unreadable::garbage},
};

inline constexpr const char* kGarbage = "\x01\xff not what any reader expects {[";
// The file inside the planted folder, so that a folder kept aside shows it kept what it held.
inline constexpr const char* kFolderContent = "kept.txt";

// Why the case cannot be set up here (the test skips it), or none once `path` holds it.
inline std::optional<std::string> plantUnreadable(const std::filesystem::path& path, Unreadable kind) {
  namespace fs = std::filesystem;
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Unreadable::directory:
      writeFile(path / kFolderContent, "inside");
      break;
    case Unreadable::fifo:
      if (::mkfifo(path.c_str(), 0600) != 0) return "mkfifo failed";
      break;
    case Unreadable::noPermission: {
      writeFile(path, "{}");
      fs::permissions(path, fs::perms::none);
      // Root reads whatever the bits say, unless a PermissionBitsHold is in force.
      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::close(fd);
        return "the permission bits do not hold here";
      }
      break;
    }
    case Unreadable::danglingLink:
      fs::create_symlink(path.parent_path() / "nowhere" / "gone.json", path);
      break;
    case Unreadable::garbage:
      writeFile(path, kGarbage);
      break;
  }
  return std::nullopt;
}

// Whether `path` holds what plantUnreadable(…, kind) put somewhere, unchanged.
inline bool holdsPlanted(const std::filesystem::path& path, Unreadable kind) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  switch (kind) {
    case Unreadable::directory:
      return fs::is_directory(status) && readFile(path / kFolderContent) == "inside";
    case Unreadable::fifo:
      return fs::is_fifo(status);
    case Unreadable::noPermission:
      return fs::is_regular_file(status) && (status.permissions() & fs::perms::all) == fs::perms::none;
    case Unreadable::danglingLink:
      return fs::is_symlink(status) && fs::read_symlink(path, ec).filename() == "gone.json";
    case Unreadable::garbage:
      return fs::is_regular_file(status) && readFile(path) == kGarbage;
  }
  return false;
}

}  // namespace koravo::test
