#include "KoravoCore/support/atomic_file.h"

#include "KoravoCore/support/posix_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <vector>
#include <string>

namespace koravo {

namespace {

constexpr std::size_t kTempSuffixLength = 6;  // mkstemp's XXXXXX

// The target of a temporary name ".<target>.XXXXXX", or nothing for any other name.
std::optional<std::string_view> tempTarget(std::string_view name) {
  if (name.size() < 3 + kTempSuffixLength || name.front() != '.') return std::nullopt;
  const std::size_t dot = name.size() - kTempSuffixLength - 1;
  if (name[dot] != '.') return std::nullopt;
  for (const char c : name.substr(dot + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return name.substr(1, dot - 1);
}

}  // namespace

bool AtomicFile::removeLeftovers(const std::filesystem::path& path) {
  const std::string target = path.filename().string();
  return removeLeftovers(path.parent_path(), [&](std::string_view name) { return name == target; });
}

bool AtomicFile::removeLeftovers(const std::filesystem::path& folder,
                                 const std::function<bool(std::string_view fileName)>& isTarget) {
  std::error_code error;
  std::vector<std::filesystem::path> leftovers;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const auto target = tempTarget(name);
    std::error_code typeError;
    if (target && !target->empty() && isTarget(*target) && it->is_regular_file(typeError)) {
      leftovers.push_back(it->path());
    }
  }
  bool allGone = true;
  for (const auto& leftover : leftovers) {
    // A copy still being written (by another copy of the program, as one starting beside a running one)
    // holds its lock; it is left to its writer.
    const int fd = open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) allGone = false;
      continue;
    }
    struct stat opened {};
    struct stat named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && lstat(leftover.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      if (unlink(leftover.c_str()) != 0 && errno != ENOENT) allGone = false;
    } else if (errno != ENOENT) {
      allGone = false;
    }
    close(fd);
  }
  return allGone;
}

std::error_code AtomicFile::write(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp = path.parent_path().string();
  temp.append("/.").append(path.filename().string()).append(".XXXXXX");
  const int fd = mkstemp(temp.data());
  if (fd < 0) return {errno, std::generic_category()};
  // Locked until it is renamed, so removeLeftovers never takes a copy being written. The lock belongs to the
  // open file, so a duplicate keeps it past the close that must come before the rename.
  const int lock = flock(fd, LOCK_EX | LOCK_NB) == 0 ? dup(fd) : -1;
  const auto unlock = [&] {
    if (lock >= 0) close(lock);
  };
  auto failed = [&](int error) {
    close(fd);
    unlink(temp.c_str());
    unlock();
    return std::error_code(error, std::generic_category());
  };
  if (!writeAll(fd, bytes)) return failed(errno);
  // mkstemp leaves the file readable by its owner only, which suits dictated text.
  if (fsync(fd) != 0) return failed(errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    unlock();
    return {error, std::generic_category()};
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    unlock();
    return {error, std::generic_category()};
  }
  unlock();
  return {};
}

}  // namespace koravo
