/*
 * Recognizes requests for a Slack conversation or a GitHub repository, and tells which saved
 * addresses point to one. parse removes the launch command, folds character width, tries the
 * patterns of each kind in turn and cleans the captured name. entityName puts a saved link's name
 * through the same steps, so both sides can be compared in the same form. kindOfURL works apart
 * from these, on the address alone.
 */
#include "KoravoCore/links/entity_link_query.h"

#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/links/link_pattern.h"
#include "KoravoCore/links/name_folding.h"
#include "KoravoCore/text/ascii_case.h"
#include "KoravoCore/text/utf8.h"

#include <array>

namespace koravo {
namespace {

constexpr std::array<EntityLinkQuery::Kind, 2> kKinds = {EntityLinkQuery::Kind::slackDM,
                                                         EntityLinkQuery::Kind::githubRepository};

struct KindPatterns {
  LinkPattern keywordFirst;
  LinkPattern entityFirst;
};

std::string keyword(EntityLinkQuery::Kind kind) {
  return kind == EntityLinkQuery::Kind::slackDM ? "(?:slack|スラック)" : "(?:github|ギットハブ)";
}

// The enumerator's value is the index, so the array must list the kinds in the order of the enum.
const KindPatterns& patterns(EntityLinkQuery::Kind kind) {
  static const std::array<KindPatterns, 2> all = [] {
    auto make = [](EntityLinkQuery::Kind k) {
      const std::string p = keyword(k);
      return KindPatterns{
          LinkPattern("^" + p + "(?:の|で|\\s)+(.+)$", true),
          LinkPattern("^(.+?)(?:の|\\s+on\\s+|\\s+)" + p + "(?:(?:の|\\s)*(?:DM|ディーエム|ダイレクトメッセージ))?$", true)};
    };
    return std::array<KindPatterns, 2>{make(EntityLinkQuery::Kind::slackDM),
                                       make(EntityLinkQuery::Kind::githubRepository)};
  }();
  return all[static_cast<std::size_t>(kind)];
}

// An address such as /settings/profile has the same two-part shape as owner/repository, so the
// first part must be checked against these names.
bool isReservedGitHubSegment(const std::string& segment) {
  static const std::array<std::string_view, 12> reserved = {"settings", "orgs",     "users",       "search",
                                                            "notifications", "login", "sessions",    "new",
                                                            "marketplace",   "features", "explore", "topics"};
  const std::string s = text::asciiLowercased(segment);
  for (auto r : reserved) {
    if (s == r) return true;
  }
  return false;
}

}  // namespace

std::string_view EntityLinkQuery::rawValue(Kind kind) {
  return kind == Kind::slackDM ? "slackDM" : "githubRepository";
}

std::optional<EntityLinkQuery> EntityLinkQuery::parse(std::string_view request) {
  const std::string stripped = LaunchMatching::stripCommand(request);
  const std::string u = NameFolding::trimmedOfSeparators(NameFolding::widthFolded(stripped));
  for (Kind kind : kKinds) {
    const KindPatterns& p = patterns(kind);
    auto entity = p.keywordFirst.capture(u);
    // The entity-first form is tried only when the keyword-first form does not match.
    if (!entity) entity = p.entityFirst.capture(u);
    if (!entity) continue;
    std::string e = cleanEntity(*entity, kind);
    // A name that cleaning leaves empty does not count. "slackのDM" captures "DM", which
    // cleanEntity removes, so the loop moves on to the next kind.
    if (!e.empty()) return EntityLinkQuery{kind, std::move(e)};
  }
  return std::nullopt;
}

std::string EntityLinkQuery::cleanEntity(std::string_view input, Kind kind) {
  static const LinkPattern dmWord("(?:の|\\s)*(?:DM|ディーエム|ダイレクトメッセージ|チャット)(?:の画面)?$", true);
  static const LinkPattern trailingNo("(?:の|\\s)+$");
  static const LinkPattern honorific("(?:さん|くん|ちゃん|様|氏)$");
  static const LinkPattern possessive("['’]s$", true);

  // The patterns are anchored at the end, so their order matters: 田中さんのDM must lose のDM before さん
  // is at the end and can go, leaving 田中. For a repository these endings stay, as they may belong
  // to its name.
  std::string s = text::trimmed(input);
  if (kind == Kind::slackDM) {
    s = dmWord.replaceAll(s);
    s = trailingNo.replaceAll(s);
    s = honorific.replaceAll(s);
  }
  s = text::trimmed(s);
  return possessive.replaceAll(s);
}

std::string EntityLinkQuery::entityName(std::string_view text, Kind kind) {
  // Text that parses as the other kind is not used in its parsed form; it is cleaned as a whole
  // for the requested kind.
  if (auto q = parse(text); q && q->kind == kind) return q->entity;
  return cleanEntity(text, kind);
}

std::optional<EntityLinkQuery::Kind> EntityLinkQuery::kindOfURL(const WebAddress& url, const Hosts& hosts) {
  static const LinkPattern slackPath("^/client/T[A-Z0-9]+/D[A-Z0-9]+/?$");
  static const LinkPattern githubPath("^/[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+/?$");

  if (text::asciiLowercased(url.scheme().value_or("")) != "https") return std::nullopt;
  // An address carrying a user, a password or a port is not taken as a target, whatever its host.
  if (url.user() || url.password() || url.port()) return std::nullopt;
  const std::string host = text::asciiLowercased(url.host().value_or(""));
  const std::string& path = url.path();
  if (host == text::asciiLowercased(hosts.slackClient)) {
    if (slackPath.find(path)) return Kind::slackDM;
    return std::nullopt;
  }
  if (host == text::asciiLowercased(hosts.github)) {
    if (!githubPath.find(path)) return std::nullopt;
    // githubPath has already ensured a second slash, so find succeeds: for "/foo/bar" it returns
    // 4, and substr(1, 3) gives "foo".
    const std::string first = path.substr(1, path.find('/', 1) - 1);
    if (isReservedGitHubSegment(first)) return std::nullopt;
    return Kind::githubRepository;
  }
  return std::nullopt;
}

}  // namespace koravo
