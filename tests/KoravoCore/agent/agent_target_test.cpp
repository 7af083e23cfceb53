/*
 * Checks how the addressees of a spoken request are found and how the result is worded for the
 * user. Extraction depends on the people directory, the current instant and a calendar, so the
 * fixture fixes all three: the same words are run with an empty directory and with one that knows
 * two people. The label test needs no directory but switches the display language, which is global
 * state.
 */
#include "KoravoCore/agent/agent_target.h"

#include "KoravoCore/i18n/strings.h"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace koravo {
namespace {

using Names = std::vector<std::string>;

// 2026-12-16 10:00 JST.
const AgentInstant kNow{std::chrono::milliseconds(1'797'382'800'000LL)};

class AgentTargetTest : public ::testing::Test {
 protected:
  // Must be declared before tokyo_, because members are initialised in declaration order and the
  // calendar's constructor writes to this status. The calendar adopts the time zone passed to it
  // and deletes it.
  UErrorCode status_ = U_ZERO_ERROR;
  icu::GregorianCalendar tokyo_{icu::TimeZone::createTimeZone("Asia/Tokyo"), status_};
  PeopleDirectory nobody_;
  PeopleDirectory withBob_{{PeopleDirectory::Person::make("ボブ"), PeopleDirectory::Person::make("鈴木", {"スー"})}};
};

TEST_F(AgentTargetTest, ExtractTable) {
  struct Case {
    const char* request;
    bool knowsBob;
    AgentTarget expected;
  };
  // Two names make a group even without the group word. A known person is found without an
  // honorific, which is why "ボブにLINEして" gives a name only with the filled directory. The length
  // limit is 20 characters with the honorific included: 18 kana plus さん pass, and one more kana
  // drops the piece, leaving "送" as the only candidate.
  const Case cases[] = {
      // 遅れます and 送 are candidates too, but neither a person nor an honorific.
      {"田中さんにLINEで遅れますって送って", false, {{"田中さん"}, false}},
      {"山田さんと佐藤さんに送って", false, {{"山田さん", "佐藤さん"}, true}},
      {"開発チームのグループに送って", false, {{"開発チーム"}, true}},
      {"開発チームのグルに", false, {{"開発チーム"}, false}},  // グル cuts but is not the group word
      {"ボブに連絡", false, {{"ボブ"}, false}},                        // the only candidate is taken
      {"ボブにLINEして", false, {{}, false}},
      {"ボブにLINEして", true, {{"ボブ"}, false}},
      {"スーにLINEして", true, {{"スー"}, false}},  // an alias
      {"3時に田中さんに", false, {{"田中さん"}, false}},
      {"明日田中さんに", false, {{}, false}},  // the piece holds a day word
      {"最新のLINE見せて", false, {{"見せて"}, false}},
      {"誰から来てる", false, {{}, false}},  // stop words
      {"さんに送って", false, {{"送"}, false}},  // a bare honorific is never a name
      {"line見せて", false, {{"line見せて"}, false}},  // lower-case line is no filler
      {"アイウエオカキクケコサシスセソタチツテさんに送って", false, {{"送"}, false}},  // 21 characters
      {"アイウエオカキクケコサシスセソタチツさんに", false, {{"アイウエオカキクケコサシスセソタチツさん"}, false}},
      {"", false, {{}, false}},
      {"　、。", false, {{}, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentTarget::extract(c.request, c.knowsBob ? withBob_ : nobody_, kNow, tokyo_), c.expected)
        << c.request;
  }
}

TEST_F(AgentTargetTest, PersonNames) {
  // An honorific counts only at the end, after a name, so "さん付け" fails. "ボブ" has none and passes
  // through the directory.
  const std::pair<const char*, bool> cases[] = {
      {"田中さん", true}, {"佐藤部長", true},  {"山田先生", true}, {"ボブ", true},
      {"さん付け", false}, {"開発チーム", false}, {"", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(AgentTarget::isPersonName(text, withBob_), expected) << text;
  }
}

TEST_F(AgentTargetTest, Labels) {
  // Saved and restored because the language outlives this test. The checks between are EXPECT, not
  // ASSERT, so a mismatch doesn't skip the restoring call.
  const DisplayLanguage before = currentDisplayLanguage();
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  EXPECT_EQ(AgentTarget::latest.label(), "直前のトーク");
  EXPECT_TRUE(AgentTarget::latest.isLatest());
  EXPECT_EQ((AgentTarget{{"開発チーム"}, true}).label(), "開発チームのグループ");
  EXPECT_EQ((AgentTarget{{"山田さん", "佐藤さん"}, true}).label(), "山田さんと佐藤さんのグループ");
  EXPECT_EQ((AgentTarget{{"田中さん"}, false}).label(), "田中さん");
  EXPECT_FALSE((AgentTarget{{"田中さん"}, false}).isLatest());
  setCurrentDisplayLanguage(DisplayLanguage::English);
  EXPECT_EQ((AgentTarget{{"Ann", "Ken"}, true}).label(), "the Ann and Ken group");
  EXPECT_EQ(AgentTarget::latest.label(), "the latest conversation");
  setCurrentDisplayLanguage(before);
}

}  // namespace
}  // namespace koravo
