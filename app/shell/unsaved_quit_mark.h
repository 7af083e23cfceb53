// The mark a quit leaves in the application's state folder while settings changes are not on disk: it
// is written before the quit's last write begins (which may hang), removed once that write saves, and
// read once, and removed, by the next start, which then says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

struct UnsavedQuitMark {
  static constexpr char kFileName[] = "unsaved-settings-at-quit.json";
  static constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

  // The folder that could not be written; empty when a mark was found that could not be read.
  std::filesystem::path settingsFolder;
  // The keys whose changes were not on disk.
  std::vector<std::string> unsavedKeys;

  bool operator==(const UnsavedQuitMark&) const = default;

  // False when it could not be written (the state folder is made if missing).
  static bool write(const std::filesystem::path& stateFolder, const UnsavedQuitMark& mark);
  // False when a mark stays behind.
  static bool remove(const std::filesystem::path& stateFolder);
  // The mark the last quit left, removed; none when it left none. One that cannot be read still says
  // that the last quit left changes unsaved.
  static std::optional<UnsavedQuitMark> take(const std::filesystem::path& stateFolder);
};

}  // namespace koravo
