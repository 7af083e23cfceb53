// Readings of link names and aliases kept between starts in a file beside the link database, so the
// first launch after a start does not read thousands of names with the tokenizer again. Only a copy: it
// holds the readings of the current links and no others; a missing, damaged, oversized or foreign file
// reads as empty and is replaced at the next save. Used on the main thread only.
#pragma once

#include <cstddef>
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

  // The links the readings are for. The file is read once, at the first reading, and only as far as
  // these links can use it: a file larger than their readings could make, or with more records than they
  // have names and aliases, was not kept for them and is made anew.
  void expect(const std::vector<LaunchMatching::Entry>& entries);
  // The kept reading of `text`, or one read now and kept until the next save.
  std::string reading(std::string_view text);
  // Writes the readings of these entries' names and aliases, and no others, when any of them was read
  // now rather than found in the file, or the file holds readings they do not use.
  void save(const std::vector<LaunchMatching::Entry>& entries);

 private:
  using Readings = std::unordered_map<std::string, std::string>;
  void load();

  std::filesystem::path file_;
  std::string identity_;
  LaunchMatching::RomajiKey read_;
  bool loaded_ = false;
  bool saveFailed_ = false;
  // What the expected links can use of the file: its records and its bytes.
  std::size_t usableRecords_ = 0;
  std::uintmax_t usableBytes_ = 0;
  // The records the file holds, and whether it must be made anew whatever the links' readings.
  std::size_t fileRecords_ = 0;
  bool remake_ = false;
  Readings kept_;
  Readings readNow_;
};

}  // namespace koravo
