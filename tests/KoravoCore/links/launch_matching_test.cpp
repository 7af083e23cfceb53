/*
 * Checks how a spoken phrase is matched to saved launch entries. Commands are stripped by one
 * function, and names, aliases and phrases are folded to keys by another. Matching then goes from
 * equal keys, to one key containing the other, to equal Japanese readings. One equal entry is an
 * exact result, while weaker evidence or several equal entries only give candidates. The prepared
 * index must decide the same as the direct match, and recording reading functions show when
 * readings are made.
 */
#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/links/launch_matching_index.h"

#include <gtest/gtest.h>

#include <map>

namespace koravo::LaunchMatching {
namespace {

// Readings a Japanese tokenizer would give; Latin text reads as itself.
std::string fakeRomaji(std::string_view text) {
  // The transparent comparator lets find take a string_view without building a string. The star
  // marks read as empty on purpose, for the test of empty readings.
  static const std::map<std::string, std::string, std::less<>> readings = {
      {"設計書", "sekkeisho"}, {"せっけいしょ", "sekkeisho"}, {"セッケイショ", "sekkeisho"},
      {"経費", "keihi"},       {"けいひ", "keihi"},             {"★", ""},
      {"☆☆", ""},
  };
  auto it = readings.find(text);
  return it != readings.end() ? it->second : std::string(text);
}

struct StripCase {
  const char* text;
  const char* stripped;
};

TEST(LaunchMatchingStripCommand, RemovesSpokenLaunchCommands) {
  // A command must be a whole word at the start or a whole ending: "openness", "reopen Notion" and
  // "開いてみた" stay as they are. A phrase that is only a command becomes empty.
  const StripCase cases[] = {
      {"please OPEN   Notion!!", "Notion"},
      {"Launch Figma", "Figma"},
      {"activate slack。", "slack"},
      {"開いて", ""},
      {"議事録を開いてください", "議事録"},
      {"Slackに切り替えて", "Slack"},
      {"  設計書を起動して！ ", "設計書"},
      {"ターミナルを前に出して", "ターミナル"},
      {"openness", "openness"},
      {"reopen Notion", "reopen Notion"},
      {"開いてみた", "開いてみた"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stripCommand(c.text), c.stripped);
  }
}

struct FoldCase {
  const char* text;
  const char* key;
};

TEST(LaunchMatchingNormalize, FoldsCaseAndWidthAndDropsSeparators) {
  // Half-width ｶﾞ is two characters and folds to the single ガ. The accent of é stays, as do plus
  // and dollar signs, while the ampersand is dropped. The long vowel mark ー is part of the word
  // and must not be taken for a dash.
  const FoldCase cases[] = {
      {"Google Docs", "googledocs"},
      {"ＧＯＯＧＬＥ　Ｄｏｃｓ", "googledocs"},
      {"my-repo_name.v2", "myreponamev2"},
      {"設計書（最新版）", "設計書最新版"},
      {"ｸﾛｰﾑ", "クローム"},
      {"ｶﾞｲﾄﾞ", "ガイド"},
      {"Café", "café"},
      {"C++ & $", "c++$"},
      {"tab\tand\nnewline", "tabandnewline"},
      {"、。・！？", ""},
      {"クローム", "クローム"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize(c.text), c.key);
  }
}

TEST(LaunchMatchingMatchKeys, KeepsOrderAndDropsEmptyKeys) {
  // "!!!" folds to nothing and is left out, because an empty key would be contained in every
  // phrase.
  EXPECT_EQ(matchKeys("Google Docs", {"ドキュメント", "!!!", "Ｄｏｃｓ"}),
            (std::vector<std::string>{"googledocs", "ドキュメント", "docs"}));
  EXPECT_TRUE(matchKeys("・", {}).empty());
}

struct MatchCase {
  const char* name;
  const char* phrase;
  Result expected;
};

TEST(LaunchMatchingMatch, DecidesExactCandidatesOrMissing) {
  // Entries 1 and 3 both fold to "googledocs", entry 4 has an alias equal to its own name, and
  // entry 5 has an alias that folds to nothing.
  const std::vector<Entry> entries = {
      {"1", "Google Docs", {"ドキュメント"}},
      {"2", "設計書", {"spec"}},
      {"3", "google-docs", {}},
      {"4", "Notion", {"ノーション", "Notion"}},
      {"5", "経費精算", {"!!"}},
      {"6", "GitHub", {}},
  };
  // Containment works both ways but needs at least two characters: "hu" finds "github", while "g"
  // finds nothing although several keys contain it. "せっけいしょ" shares no text with entry 2 and meets
  // it only through the reading "sekkeisho", so it is a candidate and not exact.
  const MatchCase cases[] = {
      {"empty phrase", "", Result::missing()},
      {"only separators", " 、。!! ", Result::missing()},
      {"one exact entry", "ＮＯＴＩＯＮ", Result::exact("4")},
      {"name and alias both equal: counted once", "notion", Result::exact("4")},
      {"alias exact", "ドキュメント", Result::exact("1")},
      {"two entries fold to the key: candidates in entry order", "Google docs", Result::candidates({"1", "3"})},
      {"one character equal to no key", "g", Result::missing()},
      {"two characters contained in one key", "hu", Result::candidates({"6"})},
      {"saved name followed by a command is contained", "設計書を開いて", Result::candidates({"2"})},
      {"phrase contained in several keys", "google", Result::candidates({"1", "3"})},
      {"reading of the phrase equals a name's reading", "せっけいしょ", Result::candidates({"2"})},
      {"alias folding to empty never matches", "!!", Result::missing()},
      {"nothing alike", "calendar", Result::missing()},
  };
  const Index index(entries, fakeRomaji);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match(c.phrase, entries, fakeRomaji), c.expected);
    EXPECT_EQ(index.match(c.phrase), c.expected) << "the prepared list decides the same";
  }
}

// Readings are made once a phrase needs them (an exact name needs none), and a list made from a previous
// one reads only the entries that one did not hold.
TEST(LaunchMatchingIndex, ReadsWhenNeededAndOnlyEntriesThePreviousListDidNotHold) {
  std::vector<std::string> asked;
  // Notes each text it is asked to read, so the tests can check which readings were made and in
  // what order.
  const RomajiKey recording = [&](std::string_view t) {
    asked.emplace_back(t);
    return fakeRomaji(t);
  };
  std::vector<Entry> entries = {{"1", "設計書", {"けいひ"}}, {"2", "経費", {}}};
  const Index first(entries, recording);
  EXPECT_EQ(first.match("設計書"), Result::exact("1"));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(first.match("セッケイショ"), Result::candidates({"1"}));
  // The first phrase without an equal key has every name and alias read in entry order, then the
  // phrase itself.
  EXPECT_EQ(asked, (std::vector<std::string>{"設計書", "けいひ", "経費", "セッケイショ"}));

  asked.clear();
  entries[1].aliases = {"せっけいしょ"};
  entries.push_back({"3", "Notion", {}});
  // Entry 1 is unchanged, so its readings come from the first list. Entry 2 has a new alias and is
  // read again in full, name included, and entry 3 is new.
  const Index second(entries, recording, &first);
  EXPECT_EQ(second.match("notion"), Result::exact("3"));
  EXPECT_EQ(second.match("セッケイショ"), Result::candidates({"1", "2"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"経費", "せっけいしょ", "Notion", "セッケイショ"})) << "entry 1 is unchanged";
  // The first list keeps the entries it was built from: the alias added to entry 2 since then does
  // not make it a candidate here.
  EXPECT_EQ(first.match("セッケイショ"), Result::candidates({"1"}));
}

TEST(LaunchMatchingIndex, WorksWithoutAReadingFunction) {
  // Without readings, equal keys still match, but kana can no longer find a name written in kanji.
  const Index index({{"1", "設計書", {}}}, nullptr);
  EXPECT_EQ(index.match("せっけいしょ"), Result::missing());
  EXPECT_EQ(index.match("設計書"), Result::exact("1"));
  EXPECT_EQ(Index({}).match("設計書"), Result::missing());
}

TEST(LaunchMatchingMatch, ReadingIsAskedOnlyWhenContainmentFails) {
  const std::vector<Entry> entries = {{"1", "設計書", {}}, {"2", "設計書まとめ", {}}, {"3", "経費", {}}};
  std::vector<std::string> asked;
  const RomajiKey recording = [&](std::string_view t) {
    asked.emplace_back(t);
    return fakeRomaji(t);
  };
  // "設計書の" contains "設計書" but not "設計書まとめ", and is not contained in it either. Entries that fail
  // containment still get their readings compared, even when another entry is already a candidate.
  EXPECT_EQ(match("設計書の", entries, recording), Result::candidates({"1"}));
  // Entry 1 is contained in the phrase; only entries 2 and 3 need readings, the phrase's once.
  EXPECT_EQ(asked, (std::vector<std::string>{"設計書の", "設計書まとめ", "経費"}));
}

TEST(LaunchMatchingMatch, EmptyReadingsAreNoEvidence) {
  const std::vector<Entry> entries = {{"1", "★", {}}};
  // Both marks read as empty strings, so a bare comparison of readings would call them equal.
  EXPECT_EQ(match("☆☆", entries, fakeRomaji), Result::missing());
}

TEST(LaunchMatchingMatch, ReadsThroughTheJapaneseTokenizerByDefault) {
  const std::vector<Entry> entries = {{"1", "設計書", {}}, {"2", "東京タワー", {}}, {"3", "Notion", {}}};
  // No reading function is passed, so this uses the default tokenizer and not the fake table.
  // Passing nullptr, as in the next test, turns readings off instead.
  EXPECT_EQ(match("せっけいしょ", entries), Result::candidates({"1"}));
  EXPECT_EQ(match("とうきょうタワー", entries), Result::candidates({"2"}));
  EXPECT_EQ(match("ふくおか", entries), Result::missing());
}

TEST(LaunchMatchingMatch, WorksWithoutAReadingFunction) {
  const std::vector<Entry> entries = {{"1", "設計書", {}}};
  EXPECT_EQ(match("せっけいしょ", entries, nullptr), Result::missing());
  EXPECT_EQ(match("設計書", entries, nullptr), Result::exact("1"));
}

}  // namespace
}  // namespace koravo::LaunchMatching
