#include "KoravoCore/settings/dictionary_rules.h"

#include "KoravoCore/mcp/mcp_text.h"

#include <algorithm>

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

std::variant<Words, Refusal> check(std::string_view term, const std::vector<std::string>& aliases) {
  auto checkedTerm = checkTerm(term);
  if (const auto* refusal = std::get_if<Refusal>(&checkedTerm)) return *refusal;
  auto checkedAliases = checkAliases(aliases);
  if (const auto* refusal = std::get_if<Refusal>(&checkedAliases)) return *refusal;
  return Words{std::move(std::get<std::string>(checkedTerm)), std::move(std::get<std::vector<std::string>>(checkedAliases))};
}

std::string termKey(std::string_view term) { return mcp::caseWidthFolded(term); }

std::optional<std::size_t> firstMatch(const std::vector<DictionaryEntry>& entries, std::string_view term) {
  const std::string key = termKey(term);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (termKey(entries[i].term) == key) return i;
  }
  return std::nullopt;
}

Addition add(const Words& words, std::size_t entryCount, const DictionaryEntry* match, bool spellingOnly) {
  if (match != nullptr) {
    if (match->term == words.term && (spellingOnly || match->aliases == words.aliases)) return {true, std::nullopt};
    return {false, Refusal::exists};
  }
  if (entryCount >= kMaxEntries) return {false, Refusal::full};
  return {};
}

}  // namespace koravo::DictionaryRules
