#include "KoravoCore/formatting/english_fillers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KoravoCore/formatting/instant_formatter.h"

namespace koravo {
namespace {

struct FillerCase {
  const char* input;
  const char* expected;
};

TEST(EnglishFillersTest, removesFillersAndRepairsTheSentence) {
  const FillerCase cases[] = {
      // A capitalised filler at a sentence start hands its capital on.
      {"Um, so we went", "So we went"},
      {"um, so we went", "so we went"},
      {"Yes. Um, we went", "Yes. We went"},
      {"Yes. um, we went", "Yes. we went"},
      // The comma before the filler goes after a function word and stays after any other word.
      {"I saw the, um, cat", "I saw the cat"},
      {"Well, um, we should", "Well, we should"},
      {"It was, like, huge", "It was huge"},
      {"The food, like, was great", "The food, was great"},
      {"It was, you know, great", "It was great"},
      {"It was, You Know, great", "It was great"},
      // Nothing or a closing mark after the filler takes the comma with it.
      {"Hello, um.", "Hello."},
      {"Hello, um", "Hello"},
      {"Hello, um) there", "Hello) there"},
      // An ellipsis or dash after the filler goes with it; no comma followed, so the comma stays.
      {"Hello, um... world", "Hello, world"},
      {"Hello um… world", "Hello world"},
      {"Well — um — yes", "Well — yes"},
      {"Well um – yes", "Well yes"},
      {"Line one\num, line two", "Line one\nline two"},
      {"Line one\nUm, line two", "Line one\nLine two"},
      {"so umm I think hmm we uhh go", "so I think we go"},
      {"Ummm, erm, Uhm, fine", "Fine"},
      {"um uh er", ""},
      {"  um  ", ""},
      {"", ""},
      // Filler-like pieces of other words, and capitals read as abbreviations, stay.
      {"ER doctors say", "ER doctors say"},
      {"UM", "UM"},
      {"her umbrella", "her umbrella"},
      {"uh-huh", "uh-huh"},
      {"o’er the hill", "o’er the hill"},
      {"o'er the hill", "o'er the hill"},
      {"the um's", "the um's"},
      {"re-er", "re-er"},
      {"hmmmm", "hmmmm"},
      {"éum fine", "éum fine"},
      {"5um fine", "5um fine"},
      {"word’um fine", "word’um fine"},
      {"HM, Hm, fine", "HM, fine"},
      // Beside other scripts a filler is still a word of its own.
      {"👍um, fine", "👍 fine"},
      {"é um fine", "é fine"},
      {"Ok,Um, fine", "Ok, fine"},
      // The aside needs a comma on both sides.
      {"I like, cats", "I like, cats"},
      {"I, like cats", "I, like cats"},
      {"It was,\tyou know , huge", "It was huge"},
      {"  text with spaces\n", "text with spaces"},
  };
  for (const FillerCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(EnglishFillers::remove(c.input), c.expected);
    // None of these holds a correction or a term, so the whole formatter gives the same.
    EXPECT_EQ(InstantFormatter::format(c.input, {}, false, SpeechLanguage::english).text, c.expected);
  }
}

TEST(EnglishFillersTest, capsAfterSixtyFourRemovals) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "um ";
  text += "done";
  std::string expected;
  for (int i = 64; i < 70; ++i) expected += "um ";
  expected += "done";
  EXPECT_EQ(EnglishFillers::remove(text), expected);
}

TEST(EnglishFillersTest, functionWordsAreDistinctLowerCaseWords) {
  const std::set<std::string_view> distinct(EnglishFillers::functionWords.begin(), EnglishFillers::functionWords.end());
  EXPECT_EQ(distinct.size(), EnglishFillers::functionWords.size());
  for (std::string_view word : EnglishFillers::functionWords) {
    SCOPED_TRACE(word);
    for (char c : word) EXPECT_FALSE(c >= 'A' && c <= 'Z');
  }
  EXPECT_TRUE(distinct.contains("it's"));
  EXPECT_TRUE(distinct.contains("i'm"));
}

}  // namespace
}  // namespace koravo
