#include "KoravoCore/support/kept_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace koravo {
namespace {

namespace fs = std::filesystem;

fs::path asideName(const fs::path& path, std::uint64_t number) {
  fs::path aside = path;
  aside += number == 1 ? std::string(".unreadable") : ".unreadable." + std::to_string(number);
  return aside;
}

bool isAsideName(std::string_view name, std::string_view fileName) {
  const std::string first = std::string(fileName) + ".unreadable";
  if (name == first) return true;
  if (!name.starts_with(first + ".")) return false;
  const std::string_view number = name.substr(first.size() + 1);
  if (number.empty() || number.front() == '0') return false;
  for (const char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes; fewer only at the end of the file or on an error.
std::size_t readUpTo(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool sameBytes(int a, int b) {
  static constexpr std::size_t kChunk = 65536;
  std::string left(kChunk, '\0');
  std::string right(kChunk, '\0');
  for (;;) {
    const std::size_t n = readUpTo(a, left.data(), kChunk);
    const std::size_t m = readUpTo(b, right.data(), kChunk);
    if (n != m || std::memcmp(left.data(), right.data(), n) != 0) return false;
    if (n < kChunk) return true;
  }
}

// An earlier aside of the regular file at `path` that is the same file or holds the same bytes. Only
// files of its size are compared, so the work is bounded by what the caller could read of it.
std::optional<fs::path> earlierAside(const fs::path& path) {
  const Descriptor own(path);
  struct stat status {};
  if (own.get() < 0 || ::fstat(own.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::string fileName = path.filename().string();
  std::error_code error;
  for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
    if (!isAsideName(it->path().filename().string(), fileName)) continue;
    const Descriptor other(it->path());
    struct stat otherStatus {};
    if (other.get() < 0 || ::fstat(other.get(), &otherStatus) != 0 || !S_ISREG(otherStatus.st_mode)) continue;
    if (otherStatus.st_dev == status.st_dev && otherStatus.st_ino == status.st_ino) return it->path();
    if (otherStatus.st_size != status.st_size) continue;
    if (::lseek(own.get(), 0, SEEK_SET) != 0) return std::nullopt;
    if (sameBytes(own.get(), other.get())) return it->path();
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> keepFileAside(const fs::path& path, KeepAside how) {
  if (how == KeepAside::link) {
    if (auto earlier = earlierAside(path)) return earlier;
  }
  for (std::uint64_t number = 1;; ++number) {
    const fs::path aside = asideName(path, number);
    struct stat taken {};
    if (::lstat(aside.c_str(), &taken) == 0) continue;
    // A second name for the same file (a link itself, not what it points to), never over an existing one.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      if (how == KeepAside::move) ::unlink(path.c_str());
      return aside;
    }
    if (errno == EEXIST) continue;
    // A folder has no second name: it is renamed, still never over an existing name.
    if (how == KeepAside::link || errno != EPERM) return std::nullopt;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    return std::nullopt;
  }
}

}  // namespace koravo
