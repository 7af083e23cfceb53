// Readings of link names and aliases kept between starts in a file beside the link database, so the
// first launch after a start does not read thousands of names with the tokenizer again. Only a copy:
// a missing, damaged, oversized or foreign file reads as empty and is replaced at the next save.
// Used on the main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KoravoCore/links/launch_matching.h"

namespace koravo {

class LinkReadingCache {
 public:
  // Far above the names and aliases of any real link list.
  static constexpr std::uintmax_t kMaxFileBytes = 64 * 1024 * 1024;

  // `identity` names where `read`'s readings come from (the tokenizer and its dictionary); a file kept
  // under another identity is not used. An empty identity keeps nothing.
  LinkReadingCache(std::filesystem::path file, std::string identity, LaunchMatching::RomajiKey read);

  // The kept reading of `text`, or one read now and kept until the next save.
  std::string reading(std::string_view text);
  // Writes the readings of these entries' names and aliases, and no others, when any of them was read
  // now rather than found in the file.
  void save(const std::vector<LaunchMatching::Entry>& entries);

 private:
  using Readings = std::unordered_map<std::string, std::string>;
  void load();

  std::filesystem::path file_;
  std::string identity_;
  LaunchMatching::RomajiKey read_;
  bool loaded_ = false;
  bool saveFailed_ = false;
  Readings kept_;
  Readings readNow_;
};

}  // namespace koravo
