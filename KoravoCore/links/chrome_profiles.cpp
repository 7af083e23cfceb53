/*
 * Reads the browser profiles out of Chrome's "Local State" JSON and gives them labels for display.
 * list() finds the path and passes it on; the other overload gets the profile.info_cache object
 * from readInfoCache, makes one Profile for each key, then adds a suffix to labels whose name
 * occurs more than once. The directory key is never altered by this.
 */
#include "KoravoCore/links/chrome_profiles.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/support/regular_file.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>

namespace koravo::ChromeProfiles {
namespace {

// Chrome's "Local State" holds a few hundred kilobytes with many profiles; a larger file is not read.
constexpr std::uintmax_t kMaxLocalStateBytes = 32 * 1024 * 1024;

using Json = nlohmann::ordered_json;

// A missing member or one that is not a string reads as empty text, where a plain get would throw.
std::string stringMember(const Json& object, const char* key) {
  auto it = object.find(key);
  return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// All or nothing: a single cache entry that is not an object rejects the whole cache, which lets
// list look up members in each entry without checking its type. The ordered JSON type keeps the
// keys in file order.
std::optional<Json> readInfoCache(const std::filesystem::path& file) {
  const FileContents content = readRegularFile(file, kMaxLocalStateBytes);
  if (!content.ok()) return std::nullopt;
  // The last argument turns parse exceptions off; malformed text gives a discarded value instead.
  Json root = Json::parse(content.bytes, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto profile = root.find("profile");
  if (profile == root.end() || !profile->is_object()) return std::nullopt;
  auto cache = profile->find("info_cache");
  if (cache == profile->end() || !cache->is_object()) return std::nullopt;
  for (const auto& [key, value] : cache->items()) {
    if (!value.is_object()) return std::nullopt;
  }
  return *cache;
}

}  // namespace

std::filesystem::path localStatePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path base =
      (config != nullptr && *config != '\0') ? std::filesystem::path(config) : homeDirectory() / ".config";
  return base / "google-chrome" / "Local State";
}

std::vector<Profile> list() { return list(localStatePath()); }

std::vector<Profile> list(const std::filesystem::path& localState) {
  const auto cache = readInfoCache(localState);
  if (!cache) {
    debugLog("[Agent] Chrome のプロフィールの一覧を読めない");
    return {};
  }
  std::vector<Profile> profiles;
  for (const auto& [key, entry] : cache->items()) {
    auto name = entry.find("name");
    const bool hasName = name != entry.end() && name->is_string();
    // A profile without a usable name is labelled with its directory key.
    profiles.push_back(Profile{hasName ? name->get<std::string>() : key, key, stringMember(entry, "user_name"),
                               stringMember(entry, "hosted_domain")});
  }
  // Repeats are counted among the names in the cache, not among the labels being changed.
  // Otherwise, once the first of two "Work" profiles had its suffix, the second would look unique.
  for (auto& p : profiles) {
    std::size_t sameName = 0;
    for (const auto& [key, entry] : cache->items()) {
      auto name = entry.find("name");
      if (name != entry.end() && name->is_string() && name->get<std::string>() == p.label) ++sameName;
    }
    if (sameName < 2) continue;
    std::string suffix;
    if (!p.domain.empty() && p.domain != "NO_HOSTED_DOMAIN") {
      suffix = p.domain;
    } else if (!p.email.empty()) {
      // The last non-empty piece between "@" signs, or the whole address without one.
      std::size_t end = p.email.size();
      while (end > 0) {
        const std::size_t at = p.email.rfind('@', end - 1);
        const std::size_t start = at == std::string::npos ? 0 : at + 1;
        if (end > start) {
          suffix = p.email.substr(start, end - start);
          break;
        }
        if (at == std::string::npos) break;
        end = at;
      }
    }
    if (!suffix.empty()) p.label += " (" + suffix + ")";
  }
  return profiles;
}

}  // namespace koravo::ChromeProfiles
