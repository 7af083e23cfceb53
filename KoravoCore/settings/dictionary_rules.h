// The rules of the user dictionary, the same for every way in (the dictionary tab, the Aqua Voice
// import and the MCP tools): lengths in characters and bytes, no control characters, the alias and
// entry counts, and which terms count as the same word.
#pragma once

#include "KoravoCore/formatting/dictionary_entry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace koravo::DictionaryRules {

inline constexpr std::size_t kMaxAliases = 30;
inline constexpr std::size_t kMaxEntries = 10'000;

enum class Refusal {
  word,            // a term or alias empty after trimming, too long, or holding a control character
  tooManyAliases,  // more than kMaxAliases given, counted before trimming
  exists,          // the same word is stored with another spelling or other aliases
  full,            // kMaxEntries entries are stored
};

// A term and its aliases as they may be stored: trimmed, aliases without exact repeats.
struct Words {
  std::string term;
  std::vector<std::string> aliases;
};

// The trimmed term, or why it cannot be stored.
std::variant<std::string, Refusal> checkTerm(std::string_view term);
// The trimmed aliases in their order, exact repeats dropped (differently cased ones kept).
std::variant<std::vector<std::string>, Refusal> checkAliases(const std::vector<std::string>& aliases);
// The term first, then the aliases.
std::variant<Words, Refusal> check(std::string_view term, const std::vector<std::string>& aliases);

// Case- and width-blind: two terms with the same key are the same word.
std::string termKey(std::string_view term);
// Position of the first entry whose term has the key of `term`.
std::optional<std::size_t> firstMatch(const std::vector<DictionaryEntry>& entries, std::string_view term);

// What adding checked words to `entries` comes to, given the first entry of the same word (`match`).
struct Addition {
  // The match already is what was asked for: nothing is written.
  bool existing = false;
  std::optional<Refusal> refusal;
  bool appends() const { return !existing && !refusal; }
};
// A way in that gives no aliases (the tab's add row, the import) asks only for the spelling:
// `spellingOnly` takes a stored entry of exactly that spelling as the one meant, whatever its aliases.
Addition add(const Words& words, std::size_t entryCount, const DictionaryEntry* match, bool spellingOnly);

}  // namespace koravo::DictionaryRules
