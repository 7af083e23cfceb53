// The rules of the saved links, the same for every way in (the links tab and the MCP link tools):
// lengths in characters and bytes, no control characters, the alias and link counts, and which names
// and aliases clash with other links.
#pragma once

#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/web_address.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace koravo::LinkRules {

// Both limits hold for the address as stored and listed, after encoding (which is ASCII, so the
// characters bound it); a typed text longer than kMaxUrlBytes is refused before any work on it.
inline constexpr std::size_t kMaxUrlCharacters = 8192;
inline constexpr std::size_t kMaxUrlBytes = 32 * 1024;
inline constexpr std::size_t kMaxAliases = 30;
inline constexpr std::size_t kMaxLinks = 10'000;

enum class Refusal {
  url,                 // longer than the limits, or no http or https address
  word,                // a name, alias or profile empty after trimming, too long, or with a control character
  nameWithoutLetters,  // a name of punctuation alone
  tooManyAliases,      // more than kMaxAliases given, counted before trimming
  aliasPunctuation,    // an alias with a comma or of punctuation alone
  nameExists,          // another link has the same name (folded)
  takenByAnother,      // the name or an alias is the name or an alias of another link (folded)
  full,                // kMaxLinks links are stored
};

// A link's fields as they may be stored: trimmed, the URL normalised, aliases without folded repeats,
// and the folding keys of the name and the kept aliases.
struct Fields {
  std::string name;
  std::vector<std::string> aliases;
  WebAddress url;
  std::optional<std::string> profile;
  std::string nameKey;
  std::vector<std::string> keys;  // the name's, then each alias's
};

// The normalised address within the limits. `current`, the address the link holds now, is taken back
// as it is, so a listed address sent back unchanged is never refused.
std::optional<WebAddress> checkUrl(std::string_view text, const WebAddress* current = nullptr);
std::variant<std::string, Refusal> checkName(std::string_view name);
// Trimmed, in their order; an alias whose key repeats an earlier one's is dropped.
std::variant<std::vector<std::string>, Refusal> checkAliases(const std::vector<std::string>& aliases);
std::variant<std::optional<std::string>, Refusal> checkProfile(const std::optional<std::string>& profile);
// Checked fields with their keys.
Fields fields(std::string name, std::vector<std::string> aliases, WebAddress url, std::optional<std::string> profile);
// The URL, the name, the aliases, the profile, in that order: the first refusal decides.
std::variant<Fields, Refusal> check(std::string_view name, const std::vector<std::string>& aliases, std::string_view url,
                                    const std::optional<std::string>& profile, const WebAddress* currentUrl = nullptr);

// The saved links as the clash checks look them up.
class Catalog {
 public:
  virtual ~Catalog() = default;
  virtual std::size_t size() const = 0;
  // The first link in the store's order (most used, then newest) whose name has this key.
  virtual const LinkStore::Link* firstWithNameKey(const std::string& key) const = 0;
  // Ids of the links whose name or one of whose aliases has this key.
  virtual const std::vector<std::int64_t>* holdersOf(const std::string& key) const = 0;
  virtual bool isNameKeyOf(const std::string& key, std::int64_t id) const = 0;
};

// A catalogue over links listed in the store's order.
class ListCatalog final : public Catalog {
 public:
  explicit ListCatalog(const std::vector<LinkStore::Link>& links);
  std::size_t size() const override { return links_.size(); }
  const LinkStore::Link* firstWithNameKey(const std::string& key) const override;
  const std::vector<std::int64_t>* holdersOf(const std::string& key) const override;
  bool isNameKeyOf(const std::string& key, std::int64_t id) const override;

 private:
  const std::vector<LinkStore::Link>& links_;
  std::unordered_map<std::string, std::size_t> firstByName_;
  std::unordered_map<std::string, std::vector<std::int64_t>> byName_;
  std::unordered_map<std::string, std::vector<std::int64_t>> byAny_;
};

// An add, given the first link of the same name: that link when it already is what was asked for
// (nothing to write), nameExists when it differs, nothing when there is none.
struct SameName {
  const LinkStore::Link* existing = nullptr;
  std::optional<Refusal> refusal;
};
SameName sameName(const Fields& fields, const Catalog& catalog);
std::optional<Refusal> room(const Catalog& catalog);
// Keys of `fields` held by a link other than `self`: nameExists when another link's name has the name's
// key, takenByAnother for any other clash.
std::optional<Refusal> clash(const Fields& fields, const Catalog& catalog, std::optional<std::int64_t> self);

}  // namespace koravo::LinkRules
