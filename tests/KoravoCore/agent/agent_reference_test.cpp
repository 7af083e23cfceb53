/*
 * Checks how a short phrase that points at something already shown is turned into a selector: the
 * thing last meant, a position in a list, or an item number. Japanese input may go on after the
 * reference, so its parser also returns the remaining text, while the English parser accepts a
 * phrase only if the whole of it is a reference. Positions are counted from zero, but numbers are
 * kept as spoken.
 */
#include "KoravoCore/agent/agent_reference.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using AgentReference::JapaneseReference;

TEST(AgentReference, JapaneseTable) {
  struct Case {
    const char* text;
    std::optional<JapaneseReference> expected;
  };
  // Wraps the value in an optional so that matches and std::nullopt can stand in the same column.
  const auto ref = [](AgentSelector s, const char* rest) { return std::optional(JapaneseReference{s, rest}); };
  const auto it = AgentSelector::it();
  const auto index = AgentSelector::index;
  const auto number = AgentSelector::number;
  // Digit count and suffix decide the reading. "3番" is a position and gives index 2, "12番" is a
  // number and stays 12, but "12番目" is a position again and gives index 11. "二三件目" reads its
  // digits side by side as 23, hence index 22. "0番目" gives index -1, so a caller has to check the
  // range before using it as a subscript.
  const Case cases[] = {
      {"そのPRをマージして", ref(it, "マージして")},
      {"その件", std::nullopt},
      {"それを開いて", ref(it, "開いて")},
      {"さっきの", ref(it, "")},
      {"さっきのメールは、 返信", ref(it, "返信")},  // the whole leading run of particles goes
      {"＃１２のPRをマージ", ref(number(12), "マージ")},
      {"#7", ref(number(7), "")},
      {"12番", ref(number(12), "")},
      {"12のプルリクを見て", ref(number(12), "見て")},
      {"3番", ref(index(2), "")},
      {"12番目のメール", ref(index(11), "")},
      {"12個目", ref(index(11), "")},
      {"１つ目を開いて", ref(index(0), "開いて")},
      {"最初のやつ", ref(index(0), "")},
      {"一番上のリンク、開いて", ref(index(0), "開いて")},  // not 一番 with 上 left over
      {"1番上のメール", ref(index(0), "")},
      {"1つ目", ref(index(0), "")},
      {"十番目", ref(index(9), "")},
      {"十一番目", ref(index(10), "")},
      {"二十番目", ref(index(19), "")},
      {"二三件目", ref(index(22), "")},
      {"0番目", ref(index(-1), "")},
      {"5", std::nullopt},           // a lone digit is no item number
      {"田中さんのメール", std::nullopt},
      {" それ", std::nullopt},       // the text is not trimmed
      {"", std::nullopt},
      {"このメール", std::nullopt},  // この is not これ
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentReference::parseJapanese(c.text), c.expected) << c.text;
  }
}

TEST(AgentReference, EnglishTable) {
  struct Case {
    const char* text;
    std::optional<AgentSelector> expected;
  };
  const auto it = AgentSelector::it();
  const auto index = AgentSelector::index;
  const auto number = AgentSelector::number;
  // After "number", one digit means a position and two digits a number: "number 3" gives index 2,
  // "number 05" gives number 5. Ordinal suffixes needn't fit their digit, so "3st" is still the
  // third. Zero names no position here, unlike in the Japanese table.
  const Case cases[] = {
      {" That email? ", it},
      {"it", it},
      {"this pull request", it},
      {"That’s it", std::nullopt},
      {"PR #12", number(12)},
      {"issue ＃ 40", number(40)},
      {"pull request 12", number(12)},
      {"pr no. 12", number(12)},
      {"PR number 9", number(9)},
      {"#12", number(12)},
      {"1234", number(1234)},
      {"1234567", std::nullopt},
      {"7", std::nullopt},  // a single bare digit is neither a position nor a number
      {"number 3", index(2)},
      {"No. 3!", index(2)},
      {"number three", index(2)},
      {"number 0", std::nullopt},
      {"number 05", number(5)},
      {"number 12", number(12)},
      {"the 2nd one", index(1)},
      {"3st", index(2)},
      {"second", index(1)},
      {"the Tenth email", index(9)},
      {"the top one", index(0)},
      {"topmost", index(0)},
      {"0th", std::nullopt},
      {"open the first one", std::nullopt},
      {"the first one please", std::nullopt},
      {"...", std::nullopt},
      {"", std::nullopt},
      {"#１２", std::nullopt},  // English digits are ASCII only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentReference::parseEnglish(c.text), c.expected) << c.text;
  }
}

TEST(AgentSelector, EqualityComparesTheNumberOnlyWhereThereIsOne) {
  // The stray 5 is ignored because It carries no number. For the other kinds both parts count, so
  // index 1 and number 1 differ.
  EXPECT_EQ(AgentSelector::it(), (AgentSelector{AgentSelector::Kind::It, 5}));
  EXPECT_NE(AgentSelector::index(1), AgentSelector::number(1));
  EXPECT_NE(AgentSelector::index(1), AgentSelector::index(2));
  EXPECT_EQ(AgentSelector::number(12), AgentSelector::number(12));
}

}  // namespace
}  // namespace koravo
