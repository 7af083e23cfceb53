// Decides which named targets (saved links, installed applications) a spoken phrase names: exactly,
// by containment of folded keys, or by Latin reading.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace koravo::LaunchMatching {

struct Entry {
  std::string id;  // a saved link's row id in decimal, or an application's location
  std::string name;
  std::vector<std::string> aliases;
  bool operator==(const Entry&) const = default;
};

struct Result {
  enum class Kind { exact, candidates, missing };
  Kind kind = Kind::missing;
  std::vector<std::string> ids;  // one id for exact, ids in entry order for candidates

  static Result exact(std::string id) { return {Kind::exact, {std::move(id)}}; }
  static Result candidates(std::vector<std::string> ids) { return {Kind::candidates, std::move(ids)}; }
  static Result missing() { return {}; }
  bool operator==(const Result&) const = default;
};

// The Latin reading key of a text (its tokens' Latin transcriptions joined without separators).
using RomajiKey = std::function<std::string(std::string_view)>;

// The text without a spoken launch command ("open …", "…を開いてください") and trailing full stops.
std::string stripCommand(std::string_view text);

// The folding key: case and width folded, white space, line breaks and punctuation removed.
std::string normalize(std::string_view text);

// Folding keys of the name and each alias, in that order, empty keys left out.
std::vector<std::string> matchKeys(std::string_view name, const std::vector<std::string>& aliases);

// Does not strip a launch command; callers that want it removed call stripCommand first. Readings come
// from the Japanese tokenizer unless another reading function is given.
Result match(std::string_view phrase, const std::vector<Entry>& entries);
Result match(std::string_view phrase, const std::vector<Entry>& entries, const RomajiKey& romajiKey);

}  // namespace koravo::LaunchMatching
