/*
 * Feeds vocabularies to PhoneticDictionary and checks the text that comes back, first with a
 * scripted tokenizer that makes reading lengths exact and at the end with the real Japanese one.
 * The constructor turns the vocabulary into two lists, terms matched by reading and literal
 * aliases matched as written, and apply() rewrites a transcript from them. Each case uses one
 * tokenizer for both steps, so that the readings are comparable.
 */
#include "KoravoCore/formatting/phonetic_dictionary.h"

#include <gtest/gtest.h>

#include "tests/KoravoCore/text/fake_japanese_tokenizer.h"

namespace koravo {
namespace {

using text::SegmentingFakeTokenizer;
using Term = PhoneticDictionary::Term;
using LiteralAlias = PhoneticDictionary::LiteralAlias;

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which searches koravo but not the unnamed
// namespace inside it, so both overloads stand outside that namespace.
void PrintTo(const PhoneticDictionary::Term& t, std::ostream* os) {
  *os << "{" << t.surface << ", " << t.reading << ", " << t.spelling << "}";
}
void PrintTo(const PhoneticDictionary::LiteralAlias& a, std::ostream* os) {
  *os << "{" << a.alias << ", " << a.surface << "}";
}

namespace {

// Words whose transcriptions the cases choose: readings of 7 to 11 letters in several scripts.
const SegmentingFakeTokenizer& fake() {
  // Words in different scripts share a reading, so a case can choose the script on both sides: 乙,
  // キ and かき all read abcdefgh. A word mapped to std::nullopt has no reading.
  static const SegmentingFakeTokenizer tokenizer({
      {u"甲", "abcdefg"},    {u"乙", "abcdefgh"},   {u"丙", "abcdefghi"},
      {u"丁", "abcdefghij"}, {u"カ", "abcdefg"},    {u"キ", "abcdefgh"},
      {u"ク", "abcdefghi"},  {u"ケ", "abcdefghij"}, {u"コ", "abcdefghijk"},
      {u"サ", "abcdefghi"},  {u"シ", "abcdefgxij"}, {u"ス", "abcdefghi"},
      {u"かき", "abcdefgh"}, {u"アイ", "abcd"},     {u"ウエ", "efgh"},
      {u"あい", "abcd"},     {u"ア", "a"},          {u"イ", "b"},
      {u"1", std::nullopt},  {u"ペン", "pen"},      {u"ペンギン", "pengin"},
      {u"ー", std::nullopt}, {u"セ", "xbcdefghij"}, {u"ソ", "bcdefghij"},
  });
  return tokenizer;
}

TEST(PhoneticDictionaryInit, TrimsSkipsAndSortsSpellings) {
  const PhoneticDictionary dictionary(
      {
          {"  乙 ", {}},                   // reading of exactly 8 letters
          {"\n", {"ペンギン"}},            // blank surface: the whole term is skipped
          {"Slack", {" ペン", "", "  "}},  // reading too short: only a literal alias
          {"丁", {"ケ", "キ"}},
          {"甲", {}},  // 7 letters
      },
      fake());
  // Longer readings come first and equal lengths keep the vocabulary's order: 丁 and ケ have 10
  // letters, then 乙 and キ have 8. 甲 has 7 and is left out.
  EXPECT_EQ(dictionary.terms(), (std::vector<Term>{
                                    {"丁", "abcdefghij", "丁"},
                                    {"丁", "abcdefghij", "ケ"},
                                    {"乙", "abcdefgh", "乙"},
                                    {"丁", "abcdefgh", "キ"},
                                }));
  // Aliases keep the vocabulary's order and come from the extra spellings, not from surfaces. ケ
  // and キ are therefore in both lists, while ペンギン is lost with its blank surface.
  EXPECT_EQ(dictionary.literalAliases(), (std::vector<LiteralAlias>{
                                             {"ペン", "Slack"},
                                             {"ケ", "丁"},
                                             {"キ", "丁"},
                                         }));
  EXPECT_TRUE(PhoneticDictionary({}, fake()).terms().empty());
}

// Punctuation adds nothing, full-width letters become lower-case ASCII, and the long vowel at the
// end of 健太郎 is a single o.
TEST(PhoneticDictionaryReading, IsTheJoinedTokenReading) {
  EXPECT_EQ(PhoneticDictionary::reading(""), "");
  EXPECT_EQ(PhoneticDictionary::reading("、。！？"), "");
  EXPECT_EQ(PhoneticDictionary::reading("ＡＢＣ"), "abc");
  EXPECT_EQ(PhoneticDictionary::reading("渡辺健太郎"), "watanabekentaro");
}

struct ApplyCase {
  const char* name;
  std::vector<VocabularyTerm> vocabulary;
  std::string text;
  std::string expected;
};

// A case whose text equals its expected value demands that apply() changes nothing.
void runCases(const std::vector<ApplyCase>& cases, const text::JapaneseTokenizer& tokenizer) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PhoneticDictionary dictionary(c.vocabulary, tokenizer);
    EXPECT_EQ(dictionary.apply(c.text, tokenizer), c.expected);
  }
}

// A reading under 8 letters never matches, 8 or 9 must match exactly, and from 10 on one edit is
// allowed. 丁 reads abcdefghij, so ク (abcdefghi) and シ (abcdefgxij) match, but キ (abcdefgh) is two
// letters short. In ケとキ the longer 丁 is applied first and gives 丁とキ, then 乙 gives 丁と乙.
TEST(PhoneticDictionaryApply, MatchesReadingsByLengthThresholds) {
  runCases(
      {
          {"7 letters never match by reading", {{"甲", {}}}, "カです", "カです"},
          {"8 letters match exactly", {{"乙", {}}}, "キです", "乙です"},
          {"9 letters do not match one letter off", {{"丙", {}}}, "キです", "キです"},
          {"9 letters match exactly", {{"丙", {}}}, "クです", "丙です"},
          {"10 letters match one deletion", {{"丁", {}}}, "クです", "丁です"},
          {"10 letters match one insertion", {{"丁", {}}}, "コです", "丁です"},
          {"10 letters match one substitution", {{"丁", {}}}, "シです", "丁です"},
          {"10 letters do not match two edits", {{"丁", {}}}, "キです", "キです"},
          {"10 letters match a substitution of the first letter", {{"丁", {}}}, "セです", "丁です"},
          {"10 letters match a deletion of the first letter", {{"丁", {}}}, "ソです", "丁です"},
          {"each term reads the text the terms before it left", {{"乙", {}}, {"丁", {}}}, "ケとキ", "丁と乙"},
          {"the surface itself is left alone", {{"乙", {}}}, "乙です", "乙です"},
          {"tokens joined across a space", {{"乙", {}}}, "アイ ウエです", "乙です"},
          {"tokens never joined across a comma", {{"乙", {}}}, "アイ、ウエです", "アイ、ウエです"},
          {"every occurrence", {{"乙", {}}}, "キとキ", "乙と乙"},
      },
      fake());
}

// かき reads abcdefgh just as 乙 does, so its script alone stops the replacement. One katakana part,
// as in あいウエ, is enough to allow kanji, and a hiragana spelling entered by the user accepts a span
// in katakana as well.
TEST(PhoneticDictionaryApply, KeepsTheScriptTheUserMeant) {
  runCases(
      {
          {"all-hiragana span never becomes kanji", {{"乙", {}}}, "かきです", "かきです"},
          {"mixed hiragana and katakana span becomes kanji", {{"乙", {}}}, "あいウエです", "乙です"},
          {"katakana span becomes a Latin term", {{"ABCDEFGH", {}}}, "キです", "ABCDEFGHです"},
          {"hiragana span never becomes a Latin term", {{"ABCDEFGH", {}}}, "かきです", "かきです"},
          {"katakana spelling needs katakana", {{"Term", {"キ"}}}, "かきとキ", "かきとTerm"},
          {"hiragana spelling takes any span", {{"Term", {"かき"}}}, "キです", "Termです"},
          {"a Latin span is never replaced", {{"乙", {}}}, "abcdefgh です", "abcdefgh です"},
      },
      fake());
}

// Eight ヌ read as 16 letters and match. Nine read as 18, equal to their spelling, so the token
// limit alone stops them; any eight of the nine are two letters short, more than the one edit
// allowed.
TEST(PhoneticDictionaryApply, BoundsSpansByTokens) {
  // Each ヌ is a token of its own reading "nu".
  runCases(
      {
          {"eight tokens", {{"乙", {"NUNUNUNUNUNUNUNU"}}}, "ヌヌヌヌヌヌヌヌ", "乙"},
          {"nine tokens never", {{"乙", {"NUNUNUNUNUNUNUNUNU"}}}, "ヌヌヌヌヌヌヌヌヌ", "ヌヌヌヌヌヌヌヌヌ"},
          {"a kanji-first spelling needs kana or kanji in the first token",
           {{"乙", {}}},
           "abcdウエ",
           "abcdウエ"},
          {"a Latin-first spelling may start on a Latin token", {{"ABCDEFGH", {}}}, "abcdウエ", "ABCDEFGH"},
          {"a span whose last token has no letter is dropped", {{"乙", {"ABCDEFG1"}}}, "カ1", "カ1"},
      },
      fake());
}

// ペン reads as 3 letters and あい as 4, too few to match by reading, so the replacements here come
// from the literal list. An alias that touches more katakana or a long mark is part of a longer
// word and stays.
TEST(PhoneticDictionaryApply, ReplacesKanaAliasesAsWholeWords) {
  runCases(
      {
          {"katakana alias", {{"Pen", {"ペン"}}}, "ペンで書く", "Penで書く"},
          {"alias inside a longer word", {{"Pen", {"ペン"}}}, "ペンギン", "ペンギン"},
          {"katakana alias followed by a long mark", {{"Pen", {"ペン"}}}, "ペンー", "ペンー"},
          {"katakana alias preceded by katakana", {{"Pen", {"ペン"}}}, "アペン", "アペン"},
          {"hiragana alias", {{"Term", {"あい"}}}, "あいです", "Termです"},
          {"Latin aliases are not replaced literally", {{"Term", {"ab"}}}, "ab です", "ab です"},
          {"empty text", {{"Pen", {"ペン"}}}, "", ""},
      },
      fake());
}

// The last case guards a term that is already in place: the prefix 大会議室 lacks just the final
// letter of the term's reading, one edit away, and replacing it would give 大会議室AAに集合.
TEST(PhoneticDictionaryApply, CorrectsRealTranscripts) {
  runCases(
      {
          {"wrong kanji of a name", {{"渡辺健太郎", {}}}, "渡辺健太朗に連絡して", "渡辺健太郎に連絡して"},
          {"katakana name", {{"渡辺健太郎", {}}}, "ワタナベケンタロウに連絡して", "渡辺健太郎に連絡して"},
          {"hiragana name stays",
           {{"渡辺健太郎", {}}},
           "わたなべけんたろうに連絡",
           "わたなべけんたろうに連絡"},
          {"hiragana alias entered by the user",
           {{"渡辺健太郎", {"わたなべけんたろう"}}},
           "わたなべけんたろうに連絡",
           "渡辺健太郎に連絡"},
          {"romanised name from katakana",
           {{"Tanaka Ichiro", {}}},
           "タナカイチローさんに送る",
           "Tanaka Ichiroさんに送る"},
          {"short brand by literal alias", {{"Slack", {"スラック"}}}, "スラックで送って", "Slackで送って"},
          {"no vocabulary", {}, "今日は渋谷で打ち合わせ", "今日は渋谷で打ち合わせ"},
          {"a term already in place is not extended by its near-match prefix",
           {{"大会議室A", {}}},
           "大会議室Aに集合",
           "大会議室Aに集合"},
      },
      text::japaneseTokenizer());
}

}  // namespace
}  // namespace koravo
