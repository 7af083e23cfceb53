/*
 * Compares a spoken phrase with named entries after folding both to keys. match looks for equal
 * keys first, and one entry found this way is an exact result. Failing that, it collects entries
 * whose keys contain the phrase's key or are contained in it, or whose Latin reading is equal;
 * these are returned as candidates even when there is just one. stripCommand is a separate step
 * that the caller runs beforehand.
 */
#include "KoravoCore/links/launch_matching.h"

#include "KoravoCore/links/link_pattern.h"
#include "KoravoCore/links/name_folding.h"
#include "KoravoCore/text/romaji_reading.h"
#include "KoravoCore/text/utf8.h"

#include <algorithm>
#include <optional>

namespace koravo::LaunchMatching {
namespace {

const LinkPattern& trailingStops() {
  static const LinkPattern p("[。.!！]+$");
  return p;
}

const LinkPattern& leadingCommand() {
  // White space must follow the verb, so "openapi" stays whole while "please open Slack" becomes
  // "Slack".
  static const LinkPattern p("^(?i:please\\s+)?(?i:open|launch|activate)\\s+");
  return p;
}

const LinkPattern& trailingJapaneseCommand() {
  // The particle and the polite ending are optional: Slackを開いてください and Slack開いて both leave
  // "Slack".
  static const LinkPattern p("(?:を|に)?(?:開いて|起動して|前に出して|切り替えて)(?:ください)?$");
  return p;
}

// Tests both directions: the phrase key "chrome" lies within "googlechrome", and "chromebrowser"
// contains the key "chrome". Neither side may be empty, since an empty string is contained in any
// text; matchKeys and the early return in match see to that.
bool anyKeyContains(const std::vector<std::string>& keys, const std::string& k) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
    return key.find(k) != std::string::npos || k.find(key) != std::string::npos;
  });
}

}  // namespace

std::string stripCommand(std::string_view text) {
  std::string s = text::trimmed(text);
  // Stops go first because the Japanese command is matched at the very end; in Slackを開いて。 the
  // final 。 would hide it.
  s = trailingStops().replaceAll(s);
  s = leadingCommand().replaceAll(s);
  s = trailingJapaneseCommand().replaceAll(s);
  return text::trimmed(s);
}

std::string normalize(std::string_view text) {
  return NameFolding::withoutSeparators(NameFolding::caseAndWidthFolded(text));
}

std::vector<std::string> matchKeys(std::string_view name, const std::vector<std::string>& aliases) {
  std::vector<std::string> keys;
  keys.reserve(aliases.size() + 1);
  auto add = [&](std::string_view t) {
    std::string k = normalize(t);
    if (!k.empty()) keys.push_back(std::move(k));
  };
  add(name);
  for (const auto& a : aliases) add(a);
  return keys;
}

Result match(std::string_view phrase, const std::vector<Entry>& entries) {
  return match(phrase, entries, [](std::string_view t) { return text::romajiKey(t); });
}

Result match(std::string_view phrase, const std::vector<Entry>& entries, const RomajiKey& romajiKey) {
  const std::string k = normalize(phrase);
  if (k.empty()) return Result::missing();

  std::vector<std::vector<std::string>> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) keys.push_back(matchKeys(e.name, e.aliases));

  std::vector<std::string> exact;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::find(keys[i].begin(), keys[i].end(), k) != keys[i].end()) exact.push_back(entries[i].id);
  }
  if (exact.size() == 1) return Result::exact(exact.front());
  // Several entries with the same key are ambiguous, so the choice is left open, with ids in entry
  // order.
  if (exact.size() > 1) return Result::candidates(std::move(exact));

  // A single character counts only as an exact match, since it would be contained in too many
  // keys.
  if (text::graphemeCount(k) < 2) return Result::missing();

  // Computed only when some entry needs the reading test.
  std::optional<std::string> phraseReading;
  auto readingMatches = [&](const Entry& e) {
    // An empty function switches the reading test off.
    if (!romajiKey) return false;
    if (!phraseReading) phraseReading = normalize(romajiKey(phrase));
    // Texts without any Latin reading all fold to the empty key; that is no evidence of a match.
    if (phraseReading->empty()) return false;
    // Readings must be equal as a whole; unlike keys, they are not tested for containment.
    auto same = [&](const std::string& text) { return normalize(romajiKey(text)) == *phraseReading; };
    return same(e.name) || std::any_of(e.aliases.begin(), e.aliases.end(), same);
  };

  std::vector<std::string> candidates;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (anyKeyContains(keys[i], k) || readingMatches(entries[i])) candidates.push_back(entries[i].id);
  }
  if (candidates.empty()) return Result::missing();
  return Result::candidates(std::move(candidates));
}

}  // namespace koravo::LaunchMatching
