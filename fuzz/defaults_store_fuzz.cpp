// The defaults-store reader: any settings document is loaded without harm (what cannot be read is
// kept aside), and every value it yields survives the store's own encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/defaults_value.h"

namespace {

const std::filesystem::path& root() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "koravo-fuzz-defaults.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return path;
}

void removeRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(root(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Unreadable documents are logged; those lines stay out of the user's own log.
  koravo::DebugLog::shared().setFolder(root() / "log");
  std::atexit(removeRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = root() / "store";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
  std::ofstream(folder / "fuzz.json", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto store = koravo::DefaultsStore::forDomain("fuzz", folder);
  for (const auto& [key, value] : store->values()) {
    // Compared in stored form: NaN is the one value that is not equal to itself.
    const auto again = koravo::DefaultsValue::fromJson(value.toJson());
    if (!again || again->toJson() != value.toJson()) __builtin_trap();
  }
  return 0;
}
