#include "KoravoCore/support/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace koravo {
namespace {

FileContents failure(FileReadError error, int systemError = 0) {
  FileContents result;
  result.error = error;
  result.systemError = systemError;
  return result;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The open descriptor of the regular file at `path`, or the reason there is none (in `error`).
int openRegularFile(const std::filesystem::path& path, FileContents& error, struct stat& status) {
  int fd = -1;
  do {
    // Non-blocking, so that a FIFO opens at once instead of waiting for a writer; fstat then turns it away.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int openError = errno;
    struct stat entry {};
    if (openError == ENOENT && ::lstat(path.c_str(), &entry) != 0) {
      error = failure(FileReadError::missing, openError);
    } else if (openError == ENOTDIR) {
      // A path through a file where a folder should be names nothing either.
      error = failure(FileReadError::missing, openError);
    } else {
      error = failure(FileReadError::cannotOpen, openError);
    }
    return -1;
  }
  if (::fstat(fd, &status) != 0) {
    error = failure(FileReadError::cannotRead, errno);
  } else if (!S_ISREG(status.st_mode)) {
    error = failure(FileReadError::notRegularFile);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

std::string_view describe(FileReadError error) {
  switch (error) {
    case FileReadError::none: return "read";
    case FileReadError::missing: return "the file does not exist";
    case FileReadError::cannotOpen: return "the file cannot be opened";
    case FileReadError::notRegularFile: return "not a regular file";
    case FileReadError::tooLarge: return "the file is too large";
    case FileReadError::cannotRead: return "the file cannot be read";
  }
  return "the file cannot be read";
}

std::string FileContents::reason() const {
  std::string text(describe(error));
  if (systemError != 0) text += " (" + std::error_code(systemError, std::generic_category()).message() + ")";
  return text;
}

FileReadError checkRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  FileContents error;
  struct stat status {};
  const FileDescriptor file(openRegularFile(path, error, status));
  if (file.get() >= 0 && static_cast<std::uintmax_t>(status.st_size) > maxBytes) return FileReadError::tooLarge;
  return error.error;
}

FileContents readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  FileContents error;
  struct stat status {};
  const FileDescriptor file(openRegularFile(path, error, status));
  if (file.get() < 0) return error;
  const int fd = file.get();
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) return failure(FileReadError::tooLarge);

  FileContents result;
  // Files under /proc say 0 and have content: the size is only a first guess.
  result.bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(FileReadError::cannotRead, errno);
    }
    if (n == 0) break;
    if (result.bytes.size() + static_cast<std::uintmax_t>(n) > maxBytes) return failure(FileReadError::tooLarge);
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return result;
}

}  // namespace koravo
