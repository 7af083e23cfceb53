/*
 * Answers the same question as the free match function, but from tables prepared once for a fixed
 * list of entries. The constructor folds the names into keys, maps each key to its entries and
 * joins the keys into one searchable string. Latin readings are made later, when a phrase first
 * needs them or readingsOf is called, so a const call may still write to the index. Entry
 * positions link the tables: prepared_[i] belongs to entries_[i].
 */
#include "KoravoCore/links/launch_matching_index.h"

#include <algorithm>

#include "KoravoCore/text/romaji_reading.h"
#include "KoravoCore/text/utf8.h"

namespace koravo::LaunchMatching {
namespace {

// This byte never occurs in UTF-8, so a search in the joined keys cannot match across two of them:
// "bc" is not found in "ab" followed by "cd".
constexpr char kKeyEnd = '\xFF';

// Name and aliases, each with its length, so no two different entries give the same text.
std::string identity(const Entry& entry) {
  // Name "ab" with alias "c" gives "2:ab1:c", while name "a" with alias "bc" gives "1:a2:bc". The
  // id is left out, so an entry whose id alone changed can still be reused.
  std::string out = std::to_string(entry.name.size()) + ':' + entry.name;
  for (const auto& alias : entry.aliases) out += std::to_string(alias.size()) + ':' + alias;
  return out;
}

// Bytes of the form 10xxxxxx continue a UTF-8 character and never start one.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Index::tokenizerReading(std::string_view text) { return text::romajiKey(text); }

// previous is read only during construction, and what is reused is copied. Copied readings come
// from the previous index's reading function, so the new romajiKey must read texts the same way.
Index::Index(std::vector<Entry> entries, RomajiKey romajiKey, const Index* previous,
             std::function<void(const Index&)> readingsMade)
    : entries_(std::move(entries)), romajiKey_(std::move(romajiKey)), readingsMade_(std::move(readingsMade)) {
  std::unordered_map<std::string, const Prepared*> reusable;
  if (previous != nullptr) {
    for (std::size_t i = 0; i < previous->entries_.size(); ++i) {
      reusable.emplace(identity(previous->entries_[i]), &previous->prepared_[i]);
    }
  }
  prepared_.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    const auto found = reusable.empty() ? reusable.end() : reusable.find(identity(entry));
    prepared_.push_back(found != reusable.end() ? *found->second : Prepared{matchKeys(entry.name, entry.aliases), {}});
  }
  for (std::uint32_t i = 0; i < prepared_.size(); ++i) {
    for (const std::string& key : prepared_[i].keys) {
      add(byKey_, key, i);
      // Starts are recorded in ascending order, which the binary search in match relies on. Keys
      // "ab" and "cde" start at 0 and 3, as the end byte takes one place.
      keyStarts_.push_back(allKeys_.size());
      keyEntries_.push_back(i);
      allKeys_ += key;
      allKeys_ += kKeyEnd;
      longestKey_ = std::max(longestKey_, key.size());
    }
  }
}

void Index::readAll() const {
  if (readingsDone_) return;
  for (std::uint32_t i = 0; i < prepared_.size(); ++i) {
    Prepared& prepared = prepared_[i];
    // An engaged but empty list means that the texts were read and gave nothing, which differs
    // from not having been read yet.
    if (!prepared.readings) {
      prepared.readings.emplace();
      const auto read = [&](std::string_view text) {
        std::string reading = normalize(romajiKey_(text));
        if (!reading.empty()) prepared.readings->push_back(std::move(reading));
      };
      if (romajiKey_) {
        read(entries_[i].name);
        for (const auto& alias : entries_[i].aliases) read(alias);
      }
    }
    // Reused readings are added here as well, because the constructor copies them without filling
    // byReading_.
    for (const std::string& reading : *prepared.readings) add(byReading_, reading, i);
  }
  // Set before the callback runs, so that the callback can call readingsOf on this index without
  // starting the work again.
  readingsDone_ = true;
  if (readingsMade_) readingsMade_(*this);
}

const std::vector<std::string>& Index::readingsOf(std::size_t i) const {
  // Makes the readings of all entries, not just of this one.
  readAll();
  return *prepared_[i].readings;
}

void Index::add(Positions& positions, const std::string& key, std::uint32_t entry) {
  std::vector<std::uint32_t>& list = positions[key];
  // Comparing with the last position is enough because callers add entries in ascending order.
  // Without it, an entry whose name and alias fold to the same key would be listed twice, and
  // match would return candidates instead of an exact result.
  if (list.empty() || list.back() != entry) list.push_back(entry);
}

// The key must already be folded, as no normalization happens here. The result counts entries, not
// names and aliases.
std::size_t Index::countWithKey(std::string_view key) const {
  const auto found = byKey_.find(key);
  return found == byKey_.end() ? 0 : found->second.size();
}

Result Index::match(std::string_view phrase) const {
  const std::string k = normalize(phrase);
  if (k.empty()) return Result::missing();

  if (const auto exact = byKey_.find(k); exact != byKey_.end()) {
    if (exact->second.size() == 1) return Result::exact(entries_[exact->second.front()].id);
    std::vector<std::string> ids;
    for (std::uint32_t i : exact->second) ids.push_back(entries_[i].id);
    return Result::candidates(std::move(ids));
  }
  if (text::graphemeCount(k) < 2) return Result::missing();

  std::vector<char> found(entries_.size(), 0);
  std::size_t foundCount = 0;
  const auto mark = [&](std::uint32_t i) {
    if (!found[i]) {
      found[i] = 1;
      ++foundCount;
    }
  };
  // Keys that contain the phrase's key.
  for (std::size_t at = allKeys_.find(k); at != std::string::npos;) {
    // upper_bound finds the first key that starts after the hit, and the one before it holds the
    // hit. With starts 0 and 3, a hit at 4 gives 2 - 1 = 1, the second key.
    const std::size_t key = static_cast<std::size_t>(std::upper_bound(keyStarts_.begin(), keyStarts_.end(), at) -
                                                     keyStarts_.begin()) - 1;
    mark(keyEntries_[key]);
    // Further hits in the same key would mark the same entry, so the search resumes at the next
    // key.
    const std::size_t nextKey = key + 1 < keyStarts_.size() ? keyStarts_[key + 1] : allKeys_.size();
    at = allKeys_.find(k, nextKey);
  }
  // Keys that the phrase's key contains: keys are whole UTF-8 text, so only whole characters can equal one.
  for (std::size_t begin = 0; begin < k.size(); ++begin) {
    if (isContinuationByte(k[begin])) continue;
    // No key is longer than longestKey_, so longer pieces of the phrase need no lookup.
    for (std::size_t length = 1; length <= longestKey_ && begin + length <= k.size(); ++length) {
      const auto hit = byKey_.find(std::string_view(k).substr(begin, length));
      if (hit == byKey_.end()) continue;
      for (std::uint32_t i : hit->second) mark(i);
    }
  }
  // Readings are compared only for entries no key matched; texts without a reading are no evidence.
  if (romajiKey_ && foundCount < entries_.size()) {
    // Must come before the lookup below, since it fills byReading_.
    readAll();
    const std::string phraseReading = normalize(romajiKey_(phrase));
    if (!phraseReading.empty()) {
      if (const auto same = byReading_.find(phraseReading); same != byReading_.end()) {
        for (std::uint32_t i : same->second) mark(i);
      }
    }
  }
  if (foundCount == 0) return Result::missing();
  std::vector<std::string> ids;
  ids.reserve(foundCount);
  // Goes through the marks by position, so ids come out in entry order whichever test found them.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (found[i]) ids.push_back(entries_[i].id);
  }
  return Result::candidates(std::move(ids));
}

}  // namespace koravo::LaunchMatching
