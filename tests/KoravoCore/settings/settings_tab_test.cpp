/*
 * Checks the text forms of two settings enums and the splitting of alias text. Lookups from text
 * back to an enum are exact and answer nullopt for the near misses tried here. splitAliases is
 * driven by one table whose rows vary the text, the split limit and the handling of empty
 * segments.
 */
#include "KoravoCore/settings/send_key.h"
#include "KoravoCore/settings/settings_tab.h"
#include "KoravoCore/settings/split_aliases.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace koravo {
namespace {

TEST(SettingsTab, RawValuesAreTheCaseNamesMatchedExactly) {
  std::vector<std::string> raws;
  for (auto tab : kAllSettingsTabs) {
    raws.emplace_back(rawValue(tab));
    EXPECT_EQ(settingsTabFromRawValue(rawValue(tab)), tab);
  }
  // The order counts as well as the spelling, because raws follows kAllSettingsTabs.
  EXPECT_EQ(raws, (std::vector<std::string>{"general", "input", "edit", "ai", "dictionary", "connectors", "links"}));
  for (const char* text : {"Links", "", "GENERAL", " ai", "settings"}) {
    EXPECT_EQ(settingsTabFromRawValue(text), std::nullopt) << text;
  }
}

TEST(SendKey, RawValuesMatchedExactly) {
  EXPECT_EQ(rawValue(SendKey::commandReturn), "commandReturn");
  EXPECT_EQ(rawValue(SendKey::return_), "return");
  EXPECT_EQ(sendKeyFromRawValue("return"), SendKey::return_);
  EXPECT_EQ(sendKeyFromRawValue("commandReturn"), SendKey::commandReturn);
  EXPECT_EQ(sendKeyFromRawValue("Return"), std::nullopt);
}

struct SplitCase {
  const char* name;
  std::string text;
  std::size_t maxSplits;
  bool omittingEmpty;
  std::vector<std::string> segments;
};

TEST(SplitAliases, SplitsAtTheThreeCommas) {
  constexpr auto kAll = std::numeric_limits<std::size_t>::max();
  // The limit counts cuts that yield a kept segment. With ,,a,b,c and a limit of 1, the two
  // leading empties are dropped without using it up, the cut after a does, and b,c stays whole.
  // Characters are compared as a reader sees them, so a comma followed by U+0301 does not
  // separate.
  const SplitCase cases[] = {
      {"mixed separators, empties dropped", "a、b,,c，", kAll, true, {"a", "b", "c"}},
      {"empties kept", "a、b,,c，", kAll, false, {"a", "b", "", "c", ""}},
      {"blanks are kept for the caller to trim", " a , b ", kAll, true, {" a ", " b "}},
      {"empty text, omitting", "", kAll, true, {}},
      {"empty text, keeping", "", kAll, false, {""}},
      {"only separators", ",、，", kAll, true, {}},
      {"no separator", "クバネティス", kAll, true, {"クバネティス"}},
      {"maximum reached: the rest is one segment", "a,b,c,d", 2, true, {"a", "b", "c,d"}},
      {"empty segments do not count as splits", ",,a,b,c", 1, true, {"a", "b,c"}},
      {"no splits allowed", "a,b", 0, true, {"a,b"}},
      {"other punctuation is no separator", "a。b・c;d", kAll, true, {"a。b・c;d"}},
      {"a comma with a combining mark is another character", "a,\u0301b", kAll, true, {"a,\u0301b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> segments;
    for (auto segment : splitAliases(c.text, c.maxSplits, c.omittingEmpty)) segments.emplace_back(segment);
    EXPECT_EQ(segments, c.segments);
  }
}

}  // namespace
}  // namespace koravo
