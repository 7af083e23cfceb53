#include "KoravoCore/formatting/english_self_correction.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "KoravoCore/formatting/instant_formatter.h"

namespace koravo {
namespace {

using WordClass = EnglishSelfCorrection::WordClass;

struct CorrectionCase {
  const char* input;
  const char* expected;
};

TEST(EnglishSelfCorrectionTest, replacesTheCorrectedValue) {
  const CorrectionCase cases[] = {
      {"let's meet Tuesday, I mean, Friday at 3", "let's meet Friday at 3"},
      {"at 3 pm, I mean 4 pm", "at 4 pm"},
      {"I need 5, no, 6 copies", "I need 6 copies"},
      {"it costs $40, sorry, $45", "it costs $45"},
      {"at 7:30am, actually 8am", "at 8am"},
      {"on March 3, I mean, April 5", "on April 5"},
      {"due in March, or rather April", "due in April"},
      {"buy the red car, no, the blue car", "buy the blue car"},
      {"buy the red car or rather the blue car", "buy the blue car"},
      {"send it to John, I mean, Mike", "send it to Mike"},
      {"send it to John, or rather, Mike", "send it to Mike"},
      {"wait — Monday — no — Tuesday", "wait — Monday — no — Tuesday"},
      {"meet Monday I mean — Tuesday", "meet Tuesday"},
      {"meet Monday — I mean — Tuesday", "meet Monday — I mean — Tuesday"},
      {"the red car, no, the fast one", "the fast one"},
      // The determiner is found as far back as the fifth word before the cue.
      {"buy the big red fast car, no, the blue car", "buy the blue car"},
      {"buy\tthe  big red\tfast car, no, the blue car", "buy\tthe blue car"},
      // A replaced word that opened the text or a sentence hands its capital on.
      {"Tuesday, I mean, friday works", "Friday works"},
      {"Fine. Tuesday, I mean, friday works", "Fine. Friday works"},
      {"Fine, Tuesday, I mean, friday works", "Fine, friday works"},
      // Any white space separates a cue, in any case, and the words may stand next to other scripts.
      {"at 5\u00A0no 6 pm", "at 6 pm"},
      {"at 5\u3000no 6", "at 6"},
      {"on Friday\tI MEAN\tMonday", "on Monday"},
      {"Tuesday, NO, Wednesday", "Wednesday"},
      {"meet 👍 at 5, no, 6", "meet 👍 at 6"},
  };
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(EnglishSelfCorrection::apply(c.input), c.expected);
    EXPECT_EQ(InstantFormatter::format(c.input, {}, false, SpeechLanguage::english).text, c.expected);
  }
}

TEST(EnglishSelfCorrectionTest, leavesTextWithoutAMatchingCorrectionAlone) {
  const char* const cases[] = {
      // After "no" a number must begin with a digit.
      "I need five, no, six copies",
      // A lower-case month is no month.
      "in may, I mean, june",
      // A phrase correction after a weak cue needs a comma before the cue.
      "buy the red car no the blue car",
      // A one-word correction needs "I mean" or "or rather" with commas on both sides and the same capitals.
      "send it to John I mean Mike",
      "send it to John, actually, Mike",
      "send it to John, I mean, mike",
      // A full stop ends the run of words before the cue.
      "The meeting is on Tuesday. Actually, Friday is better.",
      // The cue needs a separator before it.
      "No, 5 is fine",
      "there is no 5",
      // The run of words before the cue holds at most five, so the sixth word back is out of reach.
      "buy the big old red fast car, no, the blue car",
      "I said no more",
      "5, no, ",
      // Two commas in a row are no separator, and a cue at the very end corrects nothing.
      "at 5 , , no, 6 pm",
      "see you Friday, sorry",
      "",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(EnglishSelfCorrection::applyOnce(input, 0), std::nullopt);
  }
}

TEST(EnglishSelfCorrectionTest, applyOnceReportsWhereTheCorrectionNowBegins) {
  EXPECT_EQ(EnglishSelfCorrection::applyOnce("let's meet Tuesday, I mean, Friday at 3", 0),
            (EnglishSelfCorrection::Correction{"let's meet Friday at 3", 11}));
  // Positions count user-perceived characters, not bytes.
  EXPECT_EQ(EnglishSelfCorrection::applyOnce("café at 3, no, 4", 0), (EnglishSelfCorrection::Correction{"café at 4", 8}));
  // A cue before the start position is not searched.
  EXPECT_EQ(EnglishSelfCorrection::applyOnce("at 3, no, 4", 5), std::nullopt);
  EXPECT_EQ(EnglishSelfCorrection::applyOnce("at 3, no, 4", 400), std::nullopt);
  // Words before the start position still count as the words before the cue.
  EXPECT_EQ(EnglishSelfCorrection::applyOnce("at 3, no, 4", 3), (EnglishSelfCorrection::Correction{"at 4", 3}));
}

TEST(EnglishSelfCorrectionTest, applyStopsAfterEightCorrections) {
  EXPECT_EQ(EnglishSelfCorrection::apply("at 1, no, 2, no, 3, no, 4, no, 5, no, 6, no, 7, no, 8, no, 9, no, 10"),
            "at 9, no, 10");
  EXPECT_EQ(EnglishSelfCorrection::apply("at 1, no, 2, no, 3"), "at 3");
}

TEST(EnglishSelfCorrectionTest, tokensKeepNumbersTimesAndContractionsWhole) {
  std::vector<std::string> texts;
  for (const auto& token : EnglishSelfCorrection::tokens("at 3:30, 1,000 of it's e-mail 50% a.m. x, y"))
    texts.push_back(token.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"at", "3:30", "1,000", "of", "it's", "e-mail", "50%", "a.m.", "x", "y"}));
  EXPECT_EQ(EnglishSelfCorrection::tokens("né 5"),
            (std::vector<EnglishSelfCorrection::Token>{{0, 2, "né"}, {3, 4, "5"}}));
}

TEST(EnglishSelfCorrectionTest, classifiesWords) {
  const struct {
    const char* token;
    WordClass expected;
  } cases[] = {
      {"5", WordClass::number},        {"$1,000.50", WordClass::number}, {"50%", WordClass::number},
      {"3rd", WordClass::number},      {"7pm", WordClass::number},       {"7:30AM", WordClass::number},
      {"Twenty", WordClass::number},   {"5's", WordClass::number},       {"pm", WordClass::unit},
      {"p.m.", WordClass::unit},       {"o'clock", WordClass::unit},     {"Friday's", WordClass::weekday},
      {"friday", WordClass::weekday},  {"March", WordClass::month},      {"march", WordClass::content},
      {"May", WordClass::month},       {"may", WordClass::other},        {"The", WordClass::determiner},
      {"another", WordClass::determiner}, {"that's", WordClass::determiner}, {"what's", WordClass::other},  {"I'm", WordClass::other},
      {"really", WordClass::other},    {"quickly", WordClass::other},    {"car", WordClass::content},
      {"Mike's", WordClass::content},  {"x", WordClass::other},          {"e-mail", WordClass::other},
      {"5x", WordClass::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(EnglishSelfCorrection::wordClass(c.token), c.expected);
  }
}

template <std::size_t N>
std::size_t distinctCount(const std::array<std::string_view, N>& words) {
  return std::set<std::string_view>(words.begin(), words.end()).size();
}

TEST(EnglishSelfCorrectionTest, wordListsHoldTheirDistinctWords) {
  EXPECT_EQ(distinctCount(EnglishSelfCorrection::numberWords), 30u);
  EXPECT_EQ(distinctCount(EnglishSelfCorrection::unitWords), 6u);
  EXPECT_EQ(distinctCount(EnglishSelfCorrection::weekdays), 7u);
  EXPECT_EQ(distinctCount(EnglishSelfCorrection::months), 12u);
  EXPECT_EQ(distinctCount(EnglishSelfCorrection::determiners), 19u);
  EXPECT_EQ(distinctCount(EnglishSelfCorrection::functionWords), 155u);
}

}  // namespace
}  // namespace koravo
