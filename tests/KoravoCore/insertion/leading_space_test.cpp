/*
 * Decides whether a space goes in front of inserted text, judged by the character before the caret
 * and the way the new text starts. The first table finds that character by a UTF-16 offset into
 * the field and then from the preceding text alone, and wants the same decision both ways. The
 * second table fixes what the lookup answers at its edges: the start-of-field value when nothing
 * precedes the caret, and no value when the offset lies outside the text.
 */
#include "KoravoCore/insertion/leading_space.h"
#include "KoravoCore/text/utf8.h"

#include <gtest/gtest.h>

#include <climits>

namespace koravo {
namespace {

// What the field holds up to the caret, and the dictated text that goes in there.
TEST(LeadingSpace, LatinTextAfterAWordANumberOrClosingPunctuationGetsOneSpace) {
  struct Case {
    const char* name;
    std::string before;
    std::string text;
    bool space;
  };
  // Both sides have a say. A leading digit is judged by what follows it, so "20 people came" gets
  // a space and "3時に集合" does not, while a leading Latin word settles it at once, as in "Zoomで会議".
  const Case cases[] = {
      {"afterALetter", "voice type thing", "please send the report", true},
      {"afterAFullStop", "It is friday.", "The weather is nice today.", true},
      {"afterAComma", "first,", "second", true},
      {"afterAQuestionMark", "Ready?", "Yes.", true},
      {"afterAClosingBracket", "(done)", "next", true},
      {"afterAClosingCurlyQuote", "\u201cyes\u201d", "she said", true},
      {"afterAPercentSign", "50%", "of them", true},
      {"afterADigit", "room 12", "is free", true},
      {"afterAnAccentedLetter", "caf\u00e9", "au lait", true},
      {"afterADecomposedAccent", "cafe\u0301", "au lait", true},
      {"afterCyrillic", "\u043f\u0440\u0438\u0432\u0435\u0442", "hello", true},
      {"digitsAfterAWord", "the year", "2026", true},
      {"wordsStartingWithDigits", "at least", "20 people came", true},
      {"openingBracketThenLatin", "done.", "(see above)", true},
      {"openingQuoteThenLatin", "She said", "\"hello\"", true},
      {"japaneseTextStartingWithALatinWord", "meeting", "Zoomで会議", true},
      {"emptyField", "", "Hello", false},
      {"afterASpace", "hello ", "world", false},
      {"afterATab", "hello\t", "world", false},
      {"afterALineBreak", "hello\n", "world", false},
      {"afterAnIdeographicFullStop", "今日は晴れです。", "Hello", false},
      {"afterAnIdeographicComma", "はい、", "OK", false},
      {"afterACornerBracket", "「はい」", "OK", false},
      {"afterKanji", "会議", "Zoom", false},
      {"afterHiragana", "です", "Hello", false},
      {"afterTheLongVowelMark", "メール", "hello", false},
      {"afterHalfwidthKatakana", "\uff76\uff85", "hello", false},
      {"afterAFullwidthDigit", "\uff11\uff12", "people", false},
      {"afterAnOpeningBracket", "(", "see above", false},
      {"afterAStraightQuote", "She said \"", "hello", false},
      {"afterAHyphen", "well-", "known", false},
      {"japaneseAfterALetter", "hello", "こんにちは", false},
      {"japaneseAfterAFullStop", "Done.", "次の議題です。", false},
      {"japaneseStartingWithADigit", "meeting", "3時に集合", false},
      {"fullwidthLatinIsJapaneseText", "hello", "\uff2f\uff2bです", false},
      {"fullwidthDigitsAlone", "room", "\uff11\uff12", false},
      {"textStartingWithPunctuation", "first", ", and then", false},
      {"textStartingWithASpace", "first", " second", false},
      {"textStartingWithAFullStop", "first", ".", false},
      {"emptyText", "first", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caret at the end of `before`, with more text after it that must not matter.
    const std::string field = c.before + "tail";
    const std::optional<char32_t> before = characterBeforeCaret(field, static_cast<long>(text::utf16Length(c.before)));
    // ASSERT leaves the test here, because the next line dereferences the optional.
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(needsLeadingSpace(*before, c.text), c.space);
    // Known from the last insertion instead of read from the field: the same decision.
    EXPECT_EQ(needsLeadingSpace(lastCharacter(c.before), c.text), c.space);
  }
}

TEST(LeadingSpace, TheCharacterBeforeTheCaretIsAWholeCharacterOfTheFieldOrUnknown) {
  struct Case {
    const char* name;
    std::string value;
    long caret;
    // kStartOfField is a known answer, nothing precedes the caret; nullopt means the offset does
    // not fit the text.
    std::optional<char32_t> character;
  };
  // The emoji and its skin tone take two surrogate pairs, four units, so the end of this field is
  // 5000 + 4 = 5004.
  const std::string longField = std::string(5000, 'x') + "👍🏽";
  // "ok 👍🏽" ends at 3 + 4 = 7, and the answer there is the thumb, not the modifier that follows
  // it. In the same way an accented letter answers with its base letter.
  const Case cases[] = {
      {"caretInTheMiddle", "hello world", 5, U'o'},
      {"caretAtTheStart", "hello", 0, kStartOfField},
      {"emptyField", "", 0, kStartOfField},
      {"emojiWithModifierIsOneCharacter", "ok 👍🏽", 7, U'👍'},
      {"emojiAtTheEndOfALongField", longField, 5004, U'👍'},
      {"letterWithCombiningAccent", "café", 5, U'e'},
      {"caretPastTheEnd", "hello", 6, std::nullopt},
      {"negativeCaret", "hello", -1, std::nullopt},
      {"hugeCaret", "hello", LONG_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(characterBeforeCaret(c.value, c.caret), c.character);
  }
  // There is no offset to be wrong here, so even empty text gives a definite character.
  EXPECT_EQ(lastCharacter(""), kStartOfField);
  EXPECT_EQ(lastCharacter("ok 👍🏽"), U'👍');
}

}  // namespace
}  // namespace koravo
