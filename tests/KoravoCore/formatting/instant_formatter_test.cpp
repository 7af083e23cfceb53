/*
 * Runs the formatter that cleans a transcript by rules, from raw text to the final text and the
 * flag that asks for sending. In English it drops fillers, resolves self-corrections and then puts
 * in vocabulary terms, with a word check guarding ordinary words. In Japanese it also closes up
 * spaces around digits and can take a closing send phrase off the text. Further tests change the
 * vocabulary between calls, feed in malformed text and look at the word check by itself.
 */
#include "KoravoCore/formatting/instant_formatter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "KoravoCore/text/utf8.h"
#include "tests/KoravoCore/formatting/fake_english_word_checker.h"

namespace koravo {

// GoogleTest finds this through the namespace of the argument's type, so it has to stay outside
// the unnamed namespace; inside, failures would not use it.
void PrintTo(const InstantFormatter::Result& result, std::ostream* out) {
  *out << "{\"" << result.text << "\", sendRequested " << std::boolalpha << result.sendRequested << "}";
}

namespace {

using Result = InstantFormatter::Result;

// Terms without aliases have to be found by spelling or sound. "Room3" has an alias with a digit
// directly before the character, so it tests whether spaces after digits go before terms are
// looked up.
const std::vector<VocabularyTerm> kVocabulary = {
    {"GitHub", {"git hub"}}, {"Kotlin", {}}, {"Notion", {}}, {"JSON", {"jay son"}}, {"東京タワー", {"とうきょうタワー"}},
    {"渡辺健太郎", {}}, {"Room3", {"3号"}},
};

struct FormatCase {
  const char* name;
  const char* input;
  bool detectSendCommand;
  Result expected;
};

TEST(InstantFormatterTest, formatsEnglishTranscripts) {
  // "cotlin" is the one word the spell checker rejects.
  const test::FakeEnglishWordChecker checker({"cotlin"});
  // The formatter takes a plain predicate; this lambda binds the fake checker to it and must not
  // outlive the checker it refers to.
  const auto isOrdinaryWord = [&](std::string_view word) { return InstantFormatter::isEnglishWord(word, checker); };
  const FormatCase cases[] = {
      {"fillers", "Um, so it was, like, huge", false, {"So it was huge", false}},
      {"self-correction", "let's meet Tuesday, I mean, Friday at 3", false, {"let's meet Friday at 3", false}},
      {"terms", "push it to git hub and write cotlin", false, {"push it to GitHub and write Kotlin", false}},
      {"ordinary word keeps its case", "a notion of Notion", false, {"a notion of Notion", false}},
      {"alias", "parse the jay son", false, {"parse the JSON", false}},
      {"all steps in order", "Um, push it to git hub on Tuesday, I mean, uh, Friday", false,
       {"Push it to GitHub on Friday", false}},
      {"filler before a correction", "Let's meet, um, Tuesday, I mean, Friday", false, {"Let's meet, Friday", false}},
      {"term after a correction", "open Swift, I mean, Cotlin docs", false, {"open Kotlin docs", false}},
      {"no send command in English", "I am done, send it", true, {"I am done, send it", false}},
      {"Japanese send phrase in English", "了解です、送信して", true, {"了解です、送信して", false}},
      {"empty", "", true, {"", false}},
      {"fillers only", "um, uh", false, {"", false}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InstantFormatter::format(c.input, kVocabulary, c.detectSendCommand, SpeechLanguage::english,
                                       isOrdinaryWord),
              c.expected);
  }
}

// Without a predicate "cotlin" stays, as no check can say that it is not a word. The alias "git
// hub" still applies, and "notion" takes the term's capital because its letters already match.
TEST(InstantFormatterTest, englishWithoutAWordCheckNeverReplacesSingleWordsBySound) {
  EXPECT_EQ(InstantFormatter::format("write cotlin on git hub, a notion", kVocabulary, false, SpeechLanguage::english),
            (Result{"write cotlin on GitHub, a Notion", false}));
}

// The first text has nine cues. Eight are resolved, which carries 1 through to 9, and the ninth
// stays in the text. The second has exactly eight, so nothing is left over.
TEST(InstantFormatterTest, resolvesAtMostEightStackedEnglishCorrections) {
  EXPECT_EQ(InstantFormatter::format("at 1, no, 2, no, 3, no, 4, no, 5, no, 6, no, 7, no, 8, no, 9, no, 10", {},
                                     false, SpeechLanguage::english)
                .text,
            "at 9, no, 10");
  EXPECT_EQ(InstantFormatter::format("at 1, no, 2, no, 3, no, 4, no, 5, no, 6, no, 7, no, 8, no, 9", {}, false,
                                     SpeechLanguage::english)
                .text,
            "at 9");
}

// The send flag needs three things: permission from the caller, a phrase that stands apart at the
// end, and some text before it. "このまま送って" alone is therefore kept as text. When the phrase is
// removed, the comma before it becomes a full stop.
TEST(InstantFormatterTest, formatsJapaneseTranscripts) {
  const FormatCase cases[] = {
      {"send phrase honoured", "了解です、送信して", true, {"了解です。", true}},
      {"send phrase kept when not allowed", "了解です、送信して", false, {"了解です、送信して", false}},
      {"polite send phrase", "了解です。送信してください。", true, {"了解です。", true}},
      {"send phrase alone", "このまま送って", true, {"このまま送って", false}},
      {"not a send phrase", "メールを送信して", true, {"メールを送信して", false}},
      {"fillers", "えーと、今日は晴れです", false, {"今日は晴れです", false}},
      {"self-correction", "明日の会議は10時、いや違う、11時です", false, {"明日の会議は11時です", false}},
      {"digit spacing", "第 3 章は 10時から", false, {"第3章は10時から", false}},
      {"all steps with a send", "えーと、会議は 3時、いや違う、4時です、送信して", true, {"会議は4時です。", true}},
      {"English rules do not run", "um, so we went", false, {"so we went", false}},
      {"literal alias", "とうきょうタワーに行く", false, {"東京タワーに行く", false}},
      {"term by reading", "ワタナベケンタロウに連絡", false, {"渡辺健太郎に連絡", false}},
      {"hiragana never becomes kanji", "わたなべけんたろうに連絡", false, {"わたなべけんたろうに連絡", false}},
      {"term after a correction", "連絡先は佐藤、いや違う、ワタナベケンタロウです", false, {"連絡先は渡辺健太郎です", false}},
      {"digit spacing before terms", "3 号に集合", false, {"Room3に集合", false}},
      {"term and send", "ワタナベケンタロウに連絡、送信して", true, {"渡辺健太郎に連絡。", true}},
      {"empty", "", true, {"", false}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InstantFormatter::format(c.input, kVocabulary, c.detectSendCommand, SpeechLanguage::japanese), c.expected);
  }
}

// Both surnames can be read ワタナベ, so the same input must follow whichever list is passed. The
// second round returns to the first list after others were used, where a dictionary left over from
// an earlier call would give the wrong name.
TEST(InstantFormatterTest, dictionaryChangesTakeEffectAtTheNextFormat) {
  const std::vector<VocabularyTerm> github = {{"GitHub", {}}};
  const std::vector<VocabularyTerm> gitlab = {{"GitLab", {"git hub"}}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(InstantFormatter::format("on git hub", github, false, SpeechLanguage::english).text, "on GitHub");
    EXPECT_EQ(InstantFormatter::format("on git hub", gitlab, false, SpeechLanguage::english).text, "on GitLab");
    EXPECT_EQ(InstantFormatter::format("on git hub", {}, false, SpeechLanguage::english).text, "on git hub");
    EXPECT_EQ(InstantFormatter::format("ワタナベケンタロウ", {{"渡辺健太郎", {}}}, false, SpeechLanguage::japanese).text,
              "渡辺健太郎");
    EXPECT_EQ(InstantFormatter::format("ワタナベケンタロウ", {{"渡部健太郎", {}}}, false, SpeechLanguage::japanese).text,
              "渡部健太郎");
    EXPECT_EQ(InstantFormatter::format("ワタナベケンタロウ", {}, false, SpeechLanguage::japanese).text,
              "ワタナベケンタロウ");
  }
}

// Wording is not checked here, just that both languages return valid UTF-8. The inputs hold broken
// bytes, emoji made of several code points, combining accents, a joiner right after a filler, and
// a long text with many stacked corrections.
TEST(InstantFormatterTest, oddInputStillGivesWellFormedText) {
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "Um, at 3, no, 4 pm, I mean, 👍🏽 git hub, like, ";
  const std::string inputs[] = {
      "\xff\xfe um, \xc3",                    // invalid UTF-8 becomes U+FFFD, never a crash
      "👍🏽 um, 👍🏽, I mean, 👩‍👩‍👧",
      "e\u0301 um, cafe\u0301, no, 5",
      "\r\num, line\r\n",
      "um\u200d, so",
      longText,
  };
  // With no listed misspellings the fake accepts every word.
  const test::FakeEnglishWordChecker checker({});
  const auto isOrdinaryWord = [&](std::string_view word) { return InstantFormatter::isEnglishWord(word, checker); };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    for (SpeechLanguage language : {SpeechLanguage::english, SpeechLanguage::japanese}) {
      const Result result = InstantFormatter::format(input, kVocabulary, true, language, isOrdinaryWord);
      EXPECT_TRUE(text::isValidUtf8(result.text));
    }
  }
}

// The record of questions shows the lower-casing directly; the answers alone would not reveal it
// for "NOTION".
TEST(InstantFormatterTest, isEnglishWordAsksTheCheckerInLowerCase) {
  const test::FakeEnglishWordChecker checker({"cotlin"});
  EXPECT_FALSE(InstantFormatter::isEnglishWord("Cotlin", checker));
  EXPECT_TRUE(InstantFormatter::isEnglishWord("NOTION", checker));
  EXPECT_EQ(checker.asked(), (std::vector<std::string>{"cotlin", "notion"}));
}

TEST(InstantFormatterTest, isEnglishWordTakesOneCharacterWordsWithoutAsking) {
  const test::FakeEnglishWordChecker checker({"a", "x", "é", "e\u0301"});
  for (const char* word : {"a", "x", "A", "É", "e\u0301", ""}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(InstantFormatter::isEnglishWord(word, checker));
  }
  EXPECT_TRUE(checker.asked().empty());
}

}  // namespace
}  // namespace koravo
