/*
 * Checks the translation of text whose values are already filled in. ReasonLocalizer turns table
 * keys into templates, matches the finished text against them, captures what stands in the holes
 * and hands the captures to fill with the translation. An exact key beats any template, heavier
 * templates go before lighter ones, and text that matches nothing comes back unchanged.
 */
#include "KoravoCore/i18n/reason_localizer.h"

#include "KoravoCore/i18n/strings.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

struct LocalizeCase {
  const char* name;
  std::unordered_map<std::string, std::string> table;
  std::string text;
  std::string expected;
};

class ReasonLocalizerMatching : public testing::TestWithParam<LocalizeCase> {};

TEST_P(ReasonLocalizerMatching, TranslatesFinishedText) {
  const LocalizeCase& c = GetParam();
  EXPECT_EQ(ReasonLocalizer(c.table).localize(c.text), c.expected);
}

// A number hole takes digits with an optional minus sign, so "-12件" fits "%d件" while "1.5件" and
// "abc件" stay as they are. A string hole needs at least one character and may span line breaks.
// Captures are numbered by where they stand in the text, even if the key has positions:
// "%2$@と%1$@" on "AとB" captures A first.
const LocalizeCase kLocalizeCases[] = {
    {"keychainStatusCode",
     {{"キーリングに保存できませんでした（%lld）", "Could not save to the keyring (%lld)"}},
     "キーリングに保存できませんでした（-25308）",
     "Could not save to the keyring (-25308)"},
    {"exactBeatsTemplate",
     {{"保存できませんでした", "Exact wins"}, {"保存%@", "Template loses"}},
     "保存できませんでした",
     "Exact wins"},
    {"heavierTemplateWins",
     {{"%@が見つかりません", "Light: %@"}, {"ファイル%@が見つかりません", "Heavy: %@"}},
     "ファイルabcが見つかりません",
     "Heavy: abc"},
    {"lighterTemplateStillMatchesOtherText",
     {{"%@が見つかりません", "Light: %@"}, {"ファイル%@が見つかりません", "Heavy: %@"}},
     "辞書が見つかりません",
     "Light: 辞書"},
    {"numberHoleTakesNegativeNumber",
     {{"%d件", "%d items"}},
     "-12件",
     "-12 items"},
    {"numberHoleRejectsDecimalFraction", {{"%d件", "%d items"}}, "1.5件", "1.5件"},
    {"numberHoleRejectsLetters", {{"%ld件", "%ld items"}}, "abc件", "abc件"},
    {"floatConversionIsANumberHole", {{"%lf秒", "%lf s"}}, "3秒", "3 s"},
    {"stringHoleSpansLineBreaks",
     {{"理由: %@", "Reason: %@"}},
     "理由: 一行目\n二行目",
     "Reason: 一行目\n二行目"},
    {"stringHoleNeedsAtLeastOneCharacter", {{"理由: %@", "Reason: %@"}}, "理由: ", "理由: "},
    {"positionalArgumentsReorder",
     {{"%@から%@へ", "to %2$@ from %1$@"}},
     "東京から大阪へ",
     "to 大阪 from 東京"},
    {"keyPositionsDoNotReorderCaptures",
     {{"%2$@と%1$@", "%@ then %@"}},
     "AとB",
     "A then B"},
    {"positionBeyondCapturesInsertsNothing", {{"%@です", "It is %@%3$@."}}, "猫です", "It is 猫."},
    {"doubledPercentOnlyIsExact", {{"100%%完了", "100%% done"}}, "100%完了", "100% done"},
    {"doubledPercentInsideTemplate", {{"%d%%完了", "%d%% done"}}, "50%完了", "50% done"},
    {"unknownConversionIsLiteral", {{"%q件と%d個", "%q items and %d"}}, "%q件と3個", "%q items and 3"},
    {"regexCharactersInKeyAreLiteral", {{"(a+b)*%d?", "[%d]"}}, "(a+b)*7?", "[7]"},
    {"regexCharactersDoNotActAsPattern", {{"(a+b)*%d?", "[%d]"}}, "aab7", "aab7"},
    {"patternIsAnchoredAtBothEnds", {{"%d件", "%d items"}}, "約3件です", "約3件です"},
    {"emptyTableReturnsText", {}, "なんでも", "なんでも"},
};

// The row name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReasonLocalizerMatching, testing::ValuesIn(kLocalizeCases),
                         [](const testing::TestParamInfo<LocalizeCase>& info) { return std::string(info.param.name); });

TEST(ReasonLocalizer, WeightCountsLiteralCharactersAndOrdersHeaviestFirst) {
  // Holes add nothing to the weight and characters are counted, not bytes: "あいう%d" weighs 3
  // although its literal part takes 9 bytes in UTF-8. The entries are listed out of order so that
  // the sorting is tested too.
  ReasonLocalizer localizer({{"%@あ", "1"}, {"あいう%d", "3"}, {"%@あい%@", "2"}});
  ASSERT_EQ(localizer.templates().size(), 3u);
  EXPECT_EQ(localizer.templates()[0].weight, 3);
  EXPECT_EQ(localizer.templates()[1].weight, 2);
  EXPECT_EQ(localizer.templates()[2].weight, 1);
}

TEST(ReasonLocalizer, FillTakesSequentialAndPositionalValuesIndependently) {
  struct Case {
    const char* translation;
    std::vector<std::string> values;
    const char* expected;
  };
  // Plain holes advance their own counter, which positional holes leave alone: "%2$@ %@ %@" with a
  // and b gives "b a b". A hole without a value inserts nothing but keeps the spaces around it.
  // Positions start at 1, so "%0$@" is empty, and a lone percent sign stays.
  const Case cases[] = {
      {"%@-%@", {"a", "b"}, "a-b"},
      {"%2$@ %@ %@", {"a", "b"}, "b a b"},
      {"%@ %@ %@", {"a"}, "a  "},
      {"%0$@x", {"a"}, "x"},
      {"50%% %", {}, "50% %"},
      {"%1$lld/%2$llu", {"-3", "4"}, "-3/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    EXPECT_EQ(ReasonLocalizer::fill(c.translation, c.values), c.expected);
  }
}

TEST(ReasonLocalizer, TheEnglishTableTranslatesTheKeychainFailure) {
  // Uses the real English table instead of one built here, so the result depends on the wording of
  // that entry in both languages.
  ReasonLocalizer localizer(englishStringTable());
  EXPECT_EQ(localizer.localize("キーリングに保存できませんでした（-25291）。もう一度保存してください。続くときは、ログインし直してから保存してください。"),
            "Could not save to the keyring (-25291). Save again; if it keeps failing, log out and back in, then save.");
}

}  // namespace
}  // namespace koravo
