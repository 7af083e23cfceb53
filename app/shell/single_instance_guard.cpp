#include "app/shell/single_instance_guard.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace koravo {

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what) {
  // An unknown number would give an empty description; it reads as an input/output error instead.
  if (error <= 0) error = EIO;
  throw std::system_error(error, std::generic_category(), what);
}

// Creates the missing folders one by one, so only the new ones get 0700.
void makeFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(errno, partial.string());
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) throwErrno(errno, folder.string());
  if (!S_ISDIR(info.st_mode)) throwErrno(ENOTDIR, folder.string());
}

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool SingleInstanceGuard::acquire(const std::filesystem::path& folder) {
  if (descriptor_ >= 0) return true;
  makeFolders(folder);
  const auto path = folder / kLockFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throwErrno(errno, path.string());
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    descriptor_ = fd;
    return true;
  }
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return false;
  throwErrno(error, path.string());
}

}  // namespace koravo
