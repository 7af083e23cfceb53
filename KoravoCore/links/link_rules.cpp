/*
 * Turns typed link fields into storable ones and compares them with the links already saved. Raw
 * values pass through `check`, which stops at the first refusal and otherwise hands the cleaned
 * values to `fields` for their folded keys. `sameName` and `clash` then look those keys up in a
 * catalogue, while `room` needs only its size. Nothing here writes to the store, so an answer
 * holds only as long as the catalogue matches it.
 */
#include "KoravoCore/links/link_rules.h"

#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/mcp/mcp_text.h"
#include "KoravoCore/text/utf8.h"

#include <algorithm>

namespace koravo::LinkRules {
namespace {

// A link may carry the same key as its name and as an alias, since `checkAliases` compares aliases
// only with each other; its id must still be listed once.
void addOnce(std::vector<std::int64_t>& ids, std::int64_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

std::optional<WebAddress> checkUrl(std::string_view text, const WebAddress* current) {
  // The comparison is byte for byte: the same address in another spelling goes through the
  // normalising and the limits below.
  if (current != nullptr && text == current->absoluteString()) return *current;
  // Encoding never shrinks a text (but for trimmed spaces and the few characters a host's conversion
  // drops), so one this large cannot fit once encoded: it is refused before the work of encoding it.
  if (text.size() > kMaxUrlBytes) return std::nullopt;
  auto address = SavedLinkURL::normalize(text);
  if (!address) return std::nullopt;
  const std::string& stored = address->absoluteString();
  // Bytes are tested first, so characters are counted only in a text of at most 32 KiB.
  if (stored.size() > kMaxUrlBytes || text::graphemeCount(stored) > kMaxUrlCharacters) return std::nullopt;
  return address;
}

std::variant<std::string, Refusal> checkName(std::string_view name) {
  auto word = mcp::checkedWord(name);
  if (!word) return Refusal::word;
  // A name of punctuation alone could never be said or told apart from another link.
  if (LaunchMatching::normalize(*word).empty()) return Refusal::nameWithoutLetters;
  return std::move(*word);
}

std::variant<std::vector<std::string>, Refusal> checkAliases(const std::vector<std::string>& aliases) {
  // The count is of what was given, so 31 copies of one alias are refused although a single one
  // would be kept.
  if (aliases.size() > kMaxAliases) return Refusal::tooManyAliases;
  std::vector<std::string> kept;
  std::vector<std::string> keys;
  for (const auto& given : aliases) {
    auto alias = mcp::checkedWord(given);
    if (!alias) return Refusal::word;
    std::string key = LaunchMatching::normalize(*alias);
    // The store joins aliases with commas into one column and splits them there again, so an alias
    // "a,b" would come back as two.
    if (alias->find(',') != std::string::npos || key.empty()) return Refusal::aliasPunctuation;
    // The first spelling of a key survives. A linear search is enough for at most 30 keys.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    kept.push_back(std::move(*alias));
  }
  return kept;
}

std::variant<std::optional<std::string>, Refusal> checkProfile(const std::optional<std::string>& profile) {
  // No profile is a valid answer, an empty optional inside the variant, and so differs from a
  // refusal.
  if (!profile) return std::optional<std::string>();
  auto word = mcp::checkedWord(*profile);
  if (!word) return Refusal::word;
  return std::optional<std::string>(std::move(*word));
}

std::variant<Fields, Refusal> check(std::string_view name, const std::vector<std::string>& aliases, std::string_view url,
                                    const std::optional<std::string>& profile, const WebAddress* currentUrl) {
  auto address = checkUrl(url, currentUrl);
  if (!address) return Refusal::url;
  auto checkedName = checkName(name);
  if (const auto* refusal = std::get_if<Refusal>(&checkedName)) return *refusal;
  auto checkedAliases = checkAliases(aliases);
  if (const auto* refusal = std::get_if<Refusal>(&checkedAliases)) return *refusal;
  auto checkedProfile = checkProfile(profile);
  if (const auto* refusal = std::get_if<Refusal>(&checkedProfile)) return *refusal;
  // Each variant is known to hold its value here, because a refusal has already returned;
  // `std::get` would throw otherwise.
  return fields(std::move(std::get<std::string>(checkedName)), std::move(std::get<std::vector<std::string>>(checkedAliases)),
                std::move(*address), std::move(std::get<std::optional<std::string>>(checkedProfile)));
}

Fields fields(std::string name, std::vector<std::string> aliases, WebAddress url, std::optional<std::string> profile) {
  Fields result{std::move(name), std::move(aliases), std::move(url), std::move(profile), {}, {}};
  // Keys are made from `result`, as the parameters have been moved from. The name's key goes in
  // first, so `clash` tests the name before the aliases.
  result.nameKey = LaunchMatching::normalize(result.name);
  result.keys.push_back(result.nameKey);
  for (const auto& alias : result.aliases) result.keys.push_back(LaunchMatching::normalize(alias));
  return result;
}

// Keeps a reference to `links` and positions into it, so the list must outlive the catalogue and
// stay unchanged meanwhile.
ListCatalog::ListCatalog(const std::vector<LinkStore::Link>& links) : links_(links) {
  for (std::size_t i = 0; i < links.size(); ++i) {
    const auto& link = links[i];
    const std::string nameKey = LaunchMatching::normalize(link.name);
    // `emplace` leaves an existing entry alone, so the earliest link in list order stays the first
    // for its key.
    firstByName_.emplace(nameKey, i);
    addOnce(byName_[nameKey], link.id);
    addOnce(byAny_[nameKey], link.id);
    for (const auto& alias : link.aliases) addOnce(byAny_[LaunchMatching::normalize(alias)], link.id);
  }
}

const LinkStore::Link* ListCatalog::firstWithNameKey(const std::string& key) const {
  const auto found = firstByName_.find(key);
  return found == firstByName_.end() ? nullptr : &links_[found->second];
}

const std::vector<std::int64_t>* ListCatalog::holdersOf(const std::string& key) const {
  const auto found = byAny_.find(key);
  return found == byAny_.end() ? nullptr : &found->second;
}

// Tells a link holding the key as its name from one holding it only as an alias, which `holdersOf`
// does not distinguish.
bool ListCatalog::isNameKeyOf(const std::string& key, std::int64_t id) const {
  const auto found = byName_.find(key);
  return found != byName_.end() && std::find(found->second.begin(), found->second.end(), id) != found->second.end();
}

SameName sameName(const Fields& fields, const Catalog& catalog) {
  const LinkStore::Link* link = catalog.firstWithNameKey(fields.nameKey);
  if (link == nullptr) return {};
  // Aliases are compared in order and by spelling, so the same aliases in another order count as a
  // different link.
  if (link->name == fields.name && link->url == fields.url && link->aliases == fields.aliases &&
      link->profile == fields.profile) {
    return {link, std::nullopt};
  }
  return {nullptr, Refusal::nameExists};
}

std::optional<Refusal> room(const Catalog& catalog) {
  // With 9,999 links stored one more fits; with 10,000 none does.
  if (catalog.size() >= kMaxLinks) return Refusal::full;
  return std::nullopt;
}

std::optional<Refusal> clash(const Fields& fields, const Catalog& catalog, std::optional<std::int64_t> self) {
  for (const auto& key : fields.keys) {
    const auto* holders = catalog.holdersOf(key);
    if (holders == nullptr) continue;
    for (const std::int64_t holder : *holders) {
      // A link being edited finds its own stored keys here; without this skip, an edit that keeps
      // its name would be refused. With no `self`, every holder counts.
      if (self && holder == *self) continue;
      // The first foreign holder decides. If only link 7 holds the name's key "news", the answer
      // is `nameExists` when that is link 7's name and `takenByAnother` when it is just an alias
      // of it.
      return key == fields.nameKey && catalog.isNameKeyOf(key, holder) ? Refusal::nameExists : Refusal::takenByAnother;
    }
  }
  return std::nullopt;
}

}  // namespace koravo::LinkRules
