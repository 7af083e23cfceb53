/*
 * Checks how a request such as "Slackで田中" is split into a service and the person or repository
 * meant, how saved names are cleaned the same way, and how an address is recognised as a Slack
 * direct message or a GitHub repository. The kind decides the cleaning: personal titles and words
 * for a chat are dropped for Slack only.
 */
#include "KoravoCore/links/entity_link_query.h"

#include <gtest/gtest.h>

#include <optional>

namespace koravo {
namespace {

using Kind = EntityLinkQuery::Kind;

struct ParseCase {
  const char* request;
  // Empty when the request names no service, or names one but leaves no target.
  std::optional<EntityLinkQuery> expected;
};

TEST(EntityLinkQueryParse, ExtractsTheNamedTarget) {
  // "田中さんのSlackのDM" loses the service, the word DM and the title, leaving "田中". GitHub targets
  // keep さん, since it may belong to the name. "Slackのさん" has nothing left once the title is
  // removed, so it gives no query.
  const ParseCase cases[] = {
      {"Slackで田中", EntityLinkQuery{Kind::slackDM, "田中"}},
      {"田中さんのSlackのDM", EntityLinkQuery{Kind::slackDM, "田中"}},
      {"田中のスラック", EntityLinkQuery{Kind::slackDM, "田中"}},
      {"SLACK で 田中", EntityLinkQuery{Kind::slackDM, "田中"}},
      {"ＳＬＡＣＫで田中", EntityLinkQuery{Kind::slackDM, "田中"}},
      {"Slackで田中さん", EntityLinkQuery{Kind::slackDM, "田中"}},
      {"田中さん on Slack", EntityLinkQuery{Kind::slackDM, "田中"}},
      {"スラックで佐藤くんのダイレクトメッセージを開いて", EntityLinkQuery{Kind::slackDM, "佐藤"}},
      {"koravo-voice on GitHub", EntityLinkQuery{Kind::githubRepository, "koravo-voice"}},
      {"GitHubのbrenwick's", EntityLinkQuery{Kind::githubRepository, "brenwick"}},
      {"GitHubで田中さん", EntityLinkQuery{Kind::githubRepository, "田中さん"}},
      {"田中さん on GitHub", EntityLinkQuery{Kind::githubRepository, "田中さん"}},
      {"open ギットハブ koravo。", EntityLinkQuery{Kind::githubRepository, "koravo"}},
      {"Slackを開いて", std::nullopt},
      {"Slack", std::nullopt},
      {"Slackのさん", std::nullopt},
      {"議事録", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(EntityLinkQuery::parse(c.request), c.expected);
  }
}

TEST(EntityLinkQueryEntityName, CleansSavedNamesForTheAskedKind) {
  EXPECT_EQ(EntityLinkQuery::entityName("田中さんのDM", Kind::slackDM), "田中");
  // Asked for the other kind, the saved name comes back untouched: neither the title nor another
  // service's wording is removed.
  EXPECT_EQ(EntityLinkQuery::entityName("田中さんのDM", Kind::githubRepository), "田中さんのDM");
  EXPECT_EQ(EntityLinkQuery::entityName("Slackで鈴木様", Kind::slackDM), "鈴木");
  EXPECT_EQ(EntityLinkQuery::entityName("koravo on GitHub", Kind::githubRepository), "koravo");
  EXPECT_EQ(EntityLinkQuery::entityName("Slackで鈴木", Kind::githubRepository), "Slackで鈴木");
  EXPECT_EQ(EntityLinkQuery::cleanEntity(" Tanaka’s ", Kind::githubRepository), "Tanaka");
  EXPECT_EQ(EntityLinkQuery::cleanEntity("山田 チャットの画面", Kind::slackDM), "山田");
}

struct UrlCase {
  const char* url;
  std::optional<Kind> expected;
};

TEST(EntityLinkQueryKindOfUrl, RecognisesDirectMessagesAndRepositories) {
  // A Slack address needs https, an upper-case team ID and a conversation ID starting with D; one
  // starting with C is refused. Host case and a trailing slash don't matter, but an explicit port
  // is refused even when it is the default 443. A repository needs exactly two path parts, and
  // first parts such as "settings" or "orgs" are not owners, whatever their case.
  const UrlCase cases[] = {
      {"https://app.slack.com/client/T01ABC/D02XYZ", Kind::slackDM},
      {"https://APP.slack.com/client/T01ABC/D02XYZ/", Kind::slackDM},
      {"https://app.slack.com/client/T01ABC/C02XYZ", std::nullopt},
      {"https://app.slack.com/client/T01abc/D02XYZ", std::nullopt},
      {"http://app.slack.com/client/T01ABC/D02XYZ", std::nullopt},
      {"https://app.slack.com:443/client/T01ABC/D02XYZ", std::nullopt},
      {"https://github.com/brenwick/koravo", Kind::githubRepository},
      {"HTTPS://GitHub.com/brenwick/koravo.voice/", Kind::githubRepository},
      {"https://github.com/brenwick", std::nullopt},
      {"https://github.com/brenwick/koravo/blob", std::nullopt},
      {"https://github.com/Settings/profile", std::nullopt},
      {"https://github.com/orgs/brenwick", std::nullopt},
      {"https://user@github.com/brenwick/koravo", std::nullopt},
      {"https://example.com/brenwick/koravo", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = WebAddress::parse(c.url);
    // Proves the address itself parses, so an empty kind below comes from kindOfURL and not from a
    // failed parse.
    ASSERT_TRUE(url);
    EXPECT_EQ(EntityLinkQuery::kindOfURL(*url), c.expected);
  }
}

TEST(EntityLinkQueryKindOfUrl, HostsAreSettings) {
  // Given hosts replace the defaults and do not add to them, so github.com is no longer recognised
  // below.
  const EntityLinkHosts hosts{"slack.example.org", "git.example.org"};
  EXPECT_EQ(EntityLinkQuery::kindOfURL(*WebAddress::parse("https://git.example.org/a/b"), hosts),
            Kind::githubRepository);
  EXPECT_EQ(EntityLinkQuery::kindOfURL(*WebAddress::parse("https://github.com/a/b"), hosts), std::nullopt);
}

}  // namespace
}  // namespace koravo
