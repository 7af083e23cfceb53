// The rules of the user dictionary. Every way in (the dictionary tab, the Aqua Voice import and the MCP
// tools) keeps a term and an alias within mcp::kMaxWordBytes of UTF-8. Beyond that each way keeps its
// own: MCP also limits words to 200 characters and aliases to kMaxAliases, trims line breaks, refuses
// control and format characters, folds case and width to find the same word and stops at kMaxEntries;
// the tab and the import compare terms exactly and refuse only characters that cannot be typed, the tab
// takes any number of aliases, and only the import stops at kMaxEntries.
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
  word,            // MCP: a term or alias empty after trimming, too long, or holding a control character
  tooLong,         // the tab and the import: over 1,000 bytes of UTF-8
  untypable,       // a control character that no key types
  tooManyAliases,  // MCP: more than kMaxAliases given
  exists,          // the same word is stored with another spelling or other aliases
  full,            // kMaxEntries entries are stored
};

// --- MCP ---

// A term and its aliases as they may be stored: trimmed, aliases without exact repeats.
struct Words {
  std::string term;
  std::vector<std::string> aliases;
};

// The trimmed term, or why it cannot be stored.
std::variant<std::string, Refusal> checkTerm(std::string_view term);
// The trimmed aliases in their order, exact repeats dropped (differently cased ones kept).
std::variant<std::vector<std::string>, Refusal> checkAliases(const std::vector<std::string>& aliases);

// Case- and width-blind: two terms with the same key are the same word.
std::string termKey(std::string_view term);

// What adding checked words to `entries` comes to, given the entry of the same word (`match`).
struct Addition {
  // The match already is what was asked for: nothing is written.
  bool existing = false;
  std::optional<Refusal> refusal;
  bool appends() const { return !existing && !refusal; }
};
Addition add(const Words& words, std::size_t entryCount, const DictionaryEntry* match);

// --- The dictionary tab and the import ---

// Why a term or alias, already trimmed of spaces and tabs and not empty, cannot be stored as it is.
std::optional<Refusal> checkTyped(std::string_view word);
// Each alias as checkTyped does; aliases are kept as given.
std::optional<Refusal> checkTypedAliases(const std::vector<std::string>& aliases);

// What an import adds to a dictionary and what it leaves out, by why (counting each file entry).
struct Import {
  // In import order, each once: the terms that are not the term of a stored entry.
  std::vector<std::string> added;
  std::size_t tooLong = 0;
  std::size_t untypable = 0;
  // New terms met once the dictionary holds kMaxEntries entries.
  std::size_t tooMany = 0;
};
// `terms` as the importer gives them (trimmed, none empty).
Import importTerms(const std::vector<DictionaryEntry>& stored, const std::vector<std::string>& terms);

}  // namespace koravo::DictionaryRules
