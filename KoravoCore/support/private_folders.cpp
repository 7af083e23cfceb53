#include "KoravoCore/support/private_folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace koravo {

bool makePrivateFolders(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return !folder.empty();
  if (folder.has_parent_path() && folder.parent_path() != folder && !makePrivateFolders(folder.parent_path())) return false;
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return std::filesystem::is_directory(folder, error);
  return false;
}

}  // namespace koravo
