// How the selection editor reads a spoken instruction: an instruction at all, a refusal, its intent.
#include "KoravoCore/insertion/selection_editor_intent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo::SelectionEditor {
namespace {

// The spoken language is passed along with the words, since each language has its own rules for
// reading them.
constexpr auto ja = SpeechLanguage::japanese;
constexpr auto en = SpeechLanguage::english;

TEST(SelectionEditorIntent, RecognisesInstructions) {
  // Naming a target is not enough in Japanese: 英語 alone is refused, and 英語にして passes because of
  // its ending. A full stop at the end does no harm, but punctuation alone is no instruction.
  const std::tuple<const char*, SpeechLanguage, bool> cases[] = {
      {"英語にして。", ja, true},
      {"英語", ja, false},
      {"カタカナにして", ja, true},
      {"丁寧にしてください", ja, true},
      {"箇条書きにして", ja, true},  // an intent with an edit ending, though the list probe has no result
      {"あいうえおかきくけこさしすせそたちつてとな", ja, false},  // 21 characters
      {"。、", ja, false},
      {"今日は晴れています", ja, false},
      {"make it more polite", en, true},
      {"all caps", en, true},
      {"delete this", en, true},
      {"please make this whole thing much more polite right now", en, false},  // nine words
      {"", en, false},
      {"the weather is nice", en, false},
  };
  for (const auto& [utterance, language, expected] : cases) {
    EXPECT_EQ(isInstruction(utterance, language), expected) << utterance;
  }
}

TEST(SelectionEditorIntent, RefusesRequestsThatAreNotEdits) {
  // A word such as メール or 検索 does not decide by itself. Sending a mail is refused while turning
  // the text into one is an edit, and 検索して書き直して passes because it also asks for a rewrite. Asking
  // for the meaning of the text passes, asking for the weather does not.
  const std::tuple<const char*, SpeechLanguage, bool> cases[] = {
      {"メールを送って", ja, true},
      {"メールにして", ja, false},
      {"検索して書き直して", ja, false},
      {"教えて", ja, true},
      {"この意味を教えて", ja, false},
      {"明日の天気を教えて", ja, true},
      {"丁寧にして", ja, false},
      {"send it to bob", en, true},
      {"what's the weather", en, true},
      {"look up the exchange rate", en, true},
      {"make it an email", en, false},
      {"fix the typos", en, false},
      {"rewrite it nicely", en, false},
  };
  for (const auto& [instruction, language, refused] : cases) {
    const auto reason = refusalReason(instruction, language);
    EXPECT_EQ(reason.has_value(), refused) << instruction;
    // Accepted instructions carry no reason, so only refusals are compared; the text is the same
    // Japanese one for both languages.
    if (reason) {
      EXPECT_EQ(*reason, "編集の指示ではない");
    }
  }
}

TEST(SelectionEditorIntent, NamesTheIntent) {
  // Asking for an explanation, a mail or a reply all lead to compose, as they call for new text
  // instead of a changed one. A wish that names no particular change, like いい感じにして, falls to
  // general.
  const std::pair<const char*, Intent> japanese[] = {
      {"誤字を直して", Intent::fixTypos}, {"この意味を教えて", Intent::compose}, {"英語にして", Intent::toEnglish},
      {"和訳して", Intent::toJapanese},   {"メールにして", Intent::compose},     {"返信を書いて", Intent::compose},
      {"箇条書きにして", Intent::bullets}, {"丁寧にして", Intent::polite},       {"タメ口にして", Intent::casual},
      {"短くして", Intent::shorten},      {"いい感じにして", Intent::general},
  };
  for (const auto& [instruction, intent] : japanese) EXPECT_EQ(japaneseIntent(instruction), intent) << instruction;
  // The same intents must come out of English wording, with "rewrite it" as the general case. A
  // target language decides between toEnglish and toJapanese even without a verb, as in "in
  // English".
  const std::pair<const char*, Intent> english[] = {
      {"fix the typos", Intent::fixTypos}, {"in English", Intent::toEnglish}, {"translate to Japanese", Intent::toJapanese},
      {"shorter", Intent::shorten},        {"more formal", Intent::polite},   {"casual", Intent::casual},
      {"bullet points", Intent::bullets},  {"make it an email", Intent::compose}, {"explain this", Intent::compose},
      {"rewrite it", Intent::general},
  };
  for (const auto& [instruction, intent] : english) EXPECT_EQ(englishIntent(instruction), intent) << instruction;
  // The names equal the enumerators' spelling and are compared as literal text, so renaming one
  // shows up here.
  EXPECT_EQ(intentName(Intent::fixTypos), "fixTypos");
  EXPECT_EQ(intentName(Intent::compose), "compose");
}

}  // namespace
}  // namespace koravo::SelectionEditor
