// Whole-file writes that either replace the old content completely or leave it untouched: the bytes go
// to a temporary file in the same folder, which is then renamed over the target.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace koravo {

struct AtomicFile {
  // The error of the failed step, or none.
  static std::error_code write(const std::filesystem::path& path, std::string_view bytes);
};

}  // namespace koravo
