#include "KoravoCore/settings/dictionary_rules.h"

#include "KoravoCore/mcp/mcp_text.h"

#include <algorithm>
#include <unordered_set>

namespace koravo::DictionaryRules {

std::variant<std::string, Refusal> checkTerm(std::string_view term) {
  auto word = mcp::checkedWord(term);
  if (!word) return Refusal::word;
  return std::move(*word);
}

std::variant<std::vector<std::string>, Refusal> checkAliases(const std::vector<std::string>& aliases) {
  if (aliases.size() > kMaxAliases) return Refusal::tooManyAliases;
  std::vector<std::string> kept;
  for (const auto& given : aliases) {
    auto alias = mcp::checkedWord(given);
    if (!alias) return Refusal::word;
    if (std::find(kept.begin(), kept.end(), *alias) == kept.end()) kept.push_back(std::move(*alias));
  }
  return kept;
}

std::string termKey(std::string_view term) { return mcp::caseWidthFolded(term); }

Addition add(const Words& words, std::size_t entryCount, const DictionaryEntry* match) {
  if (match != nullptr) {
    if (match->term == words.term && match->aliases == words.aliases) return {true, std::nullopt};
    return {false, Refusal::exists};
  }
  if (entryCount >= kMaxEntries) return {false, Refusal::full};
  return {};
}

namespace {

// NUL cannot travel in the accessibility bus's strings or the clipboard's text, and the other C0 and C1
// controls and DEL have no key: typed as Unicode keysyms, applications drop them or take them as
// shortcuts. Tab, line feed and carriage return are typed with Tab and Return. Checked on bytes: the
// text is UTF-8, where a C1 control is 0xC2 followed by 0x80 to 0x9F.
bool hasUntypable(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto byte = static_cast<unsigned char>(word[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return true;
    if (byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < word.size()) {
      const auto next = static_cast<unsigned char>(word[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<Refusal> checkTyped(std::string_view word) {
  if (word.empty()) return Refusal::word;
  if (word.size() > mcp::kMaxWordBytes) return Refusal::tooLong;
  if (hasUntypable(word)) return Refusal::untypable;
  return std::nullopt;
}

std::optional<Refusal> checkTypedAliases(const std::vector<std::string>& aliases) {
  for (const auto& alias : aliases) {
    if (auto refusal = checkTyped(alias)) return refusal;
  }
  return std::nullopt;
}

Import importTerms(const std::vector<DictionaryEntry>& stored, const std::vector<std::string>& terms) {
  Import result;
  // A stored term, or one added earlier in the file, is passed over; a file entry left out counts each time.
  std::unordered_set<std::string_view> known;
  known.reserve(stored.size() + kMaxEntries);
  for (const auto& entry : stored) known.insert(entry.term);
  std::size_t count = stored.size();
  for (const auto& term : terms) {
    if (known.count(term) != 0) continue;
    if (const auto refusal = checkTyped(term)) {
      ++(*refusal == Refusal::untypable ? result.untypable : result.tooLong);
    } else if (count >= kMaxEntries) {
      ++result.tooMany;
    } else {
      known.insert(term);
      result.added.push_back(term);
      ++count;
    }
  }
  return result;
}

}  // namespace koravo::DictionaryRules
