// Every Japanese rule takes any text: odd input gives a result, never a crash or broken UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "KoravoCore/formatting/digit_spacing.h"
#include "KoravoCore/formatting/phonetic_dictionary.h"
#include "KoravoCore/formatting/self_correction.h"
#include "KoravoCore/formatting/send_command.h"
#include "KoravoCore/formatting/transcript_cleaner.h"
#include "KoravoCore/formatting/undo_command.h"
#include "KoravoCore/text/utf8.h"
#include "tests/support/repeated_text.h"

namespace koravo {
namespace {

using test::repeated;

TEST(JapaneseRulesOddInput, GiveValidTextForAnyInput) {
  const std::string inputs[] = {
      "",
      "、、、",
      "いや違う、いや違う、いや違う、",
      "、訂正、訂正、訂正",
      "\xff\xfe壊れた\xc3",
      std::string("前\0後、いや違う、後", 28),
      "👨‍👩‍👧、いや違う、👍🏽 送信して",
      "ｶﾀｶﾅ、訂正、ひらがな",
      repeated("明日は晴れ、いや違う、雨。", 40),
      repeated("ワタナベケンタロウ ", 30),
  };
  // Covers a hiragana alias, a katakana alias and a term with none.
  const PhoneticDictionary dictionary(
      {{"渡辺健太郎", {"わたなべ"}}, {"Slack", {"スラック"}}, {"ABCDEFGHIJ", {}}});
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.substr(0, 30));
    const std::string outputs[] = {
        TranscriptCleaner::removeFillers(input),
        SelfCorrection::apply(input),
        removeDigitSpacing(input),
        dictionary.apply(input),
        SendCommand::strip(input).value_or(""),
    };
    for (const auto& output : outputs) EXPECT_TRUE(text::isValidUtf8(output));
    // These two return no text, so it is enough that they come back.
    matchUndoCommand(input);
    TranscriptCleaner::divergedTooMuch(input, input);
  }
}

// A cue needs something before it to replace. Of two leading cues one goes and one remains, while
// a text of bare commas and cues comes back unchanged.
TEST(JapaneseRulesOddInput, CuesWithNothingBeforeThemAreLeftAlone) {
  EXPECT_EQ(SelfCorrection::apply("いや違う、いや違う、東京"), "いや違う、東京");
  EXPECT_EQ(SelfCorrection::apply("、訂正、訂正、訂正"), "、訂正、訂正、訂正");
}

}  // namespace
}  // namespace koravo
