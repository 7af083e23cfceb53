// Whole-file writes that either replace the old content completely or leave it untouched: the bytes go
// to a temporary file in the same folder, which is then renamed over the target.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace koravo {

struct AtomicFile {
  // The error of the failed step, or none.
  static std::error_code write(const std::filesystem::path& path, std::string_view bytes);

  // Removes the temporary files that writes to `path` left behind: the process died between creating and
  // renaming them, or a failed write could not remove its copy either. A copy that a write (of this process
  // or another) is still making is left alone. False when a leftover could not be removed.
  static bool removeLeftovers(const std::filesystem::path& path);
  // The same for every target in `folder` whose file name `isTarget` accepts.
  static bool removeLeftovers(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view fileName)>& isTarget);
};

}  // namespace koravo
