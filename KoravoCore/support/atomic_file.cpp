#include "KoravoCore/support/atomic_file.h"

#include "KoravoCore/support/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace koravo {

std::error_code AtomicFile::write(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp = path.parent_path().string();
  temp.append("/.").append(path.filename().string()).append(".XXXXXX");
  const int fd = mkstemp(temp.data());
  if (fd < 0) return {errno, std::generic_category()};
  auto failed = [&](int error) {
    close(fd);
    unlink(temp.c_str());
    return std::error_code(error, std::generic_category());
  };
  if (!writeAll(fd, bytes)) return failed(errno);
  // mkstemp leaves the file readable by its owner only, which suits dictated text.
  if (fsync(fd) != 0) return failed(errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return {error, std::generic_category()};
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return {error, std::generic_category()};
  }
  return {};
}

}  // namespace koravo
