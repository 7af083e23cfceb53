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

  // Removes the temporary files that writes to `path` left behind when the process died between
  // creating and renaming them. Call before the first write; a concurrent write would lose its file.
  static void removeLeftovers(const std::filesystem::path& path);
  // The same for every target in `folder` whose file name `isTarget` accepts.
  static void removeLeftovers(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view fileName)>& isTarget);
};

}  // namespace koravo
