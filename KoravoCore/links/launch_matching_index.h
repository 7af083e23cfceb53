// A list of launch targets with their folding keys and Latin readings made once, so that a spoken
// phrase is matched against thousands of saved links without folding or reading any of them again.
// Gives exactly the results of LaunchMatching::match over the same entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KoravoCore/links/launch_matching.h"

namespace koravo::LaunchMatching {

class Index {
 public:
  // Entries whose name and aliases `previous` (made with the same reading function) already holds take
  // their keys and readings from it, so a list that changed by a few entries costs only those.
  // `readingsMade` runs once the readings of every entry have been made, so they can be kept.
  explicit Index(std::vector<Entry> entries, RomajiKey romajiKey = tokenizerReading, const Index* previous = nullptr,
                 std::function<void(const Index&)> readingsMade = {});

  // The reading key from the Japanese tokenizer, the one LaunchMatching::match uses by default.
  static std::string tokenizerReading(std::string_view text);

  const std::vector<Entry>& entries() const { return entries_; }
  Result match(std::string_view phrase) const;

  // The folded keys and the folded non-empty readings of entry i's name and aliases.
  const std::vector<std::string>& keysOf(std::size_t i) const { return prepared_[i].keys; }
  const std::vector<std::string>& readingsOf(std::size_t i) const;
  // How many entries have a name or alias of this folded key.
  std::size_t countWithKey(std::string_view key) const;
  const RomajiKey& romajiKey() const { return romajiKey_; }

 private:
  struct Prepared {
    std::vector<std::string> keys;
    // Folded, non-empty, of the name and each alias; made only once a phrase needs them, since the
    // tokenizer's readings cost far more than the keys and an exact name needs none.
    std::optional<std::vector<std::string>> readings;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Positions = std::unordered_map<std::string, std::vector<std::uint32_t>, Hash, std::equal_to<>>;

  // Makes the readings still missing, and their lookup. Not for two threads at once.
  void readAll() const;
  static void add(Positions& positions, const std::string& key, std::uint32_t entry);

  std::vector<Entry> entries_;
  RomajiKey romajiKey_;
  std::function<void(const Index&)> readingsMade_;
  mutable std::vector<Prepared> prepared_;
  // Entry positions (ascending, each once) by match key and by reading.
  Positions byKey_;
  mutable Positions byReading_;
  mutable bool readingsDone_ = false;
  // Every match key, each followed by a byte that UTF-8 never holds, for one substring search over all.
  std::string allKeys_;
  std::vector<std::size_t> keyStarts_;
  std::vector<std::uint32_t> keyEntries_;
  std::size_t longestKey_ = 0;
};

}  // namespace koravo::LaunchMatching
