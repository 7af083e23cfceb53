/*
 * Tests the steps that turn text into a plain ASCII key, so that the same word matches across
 * scripts. Tokens get a reading, small tsu marks are folded into the following consonant, the
 * result is normalized, and romajiKey joins the pieces. The small tsu cases use a fake tokenizer
 * to fix the segmentation; the key tests use real segmentation, and their kanji cases need a
 * tokenizer that knows the readings.
 */
#include "KoravoCore/text/romaji_reading.h"

#include <gtest/gtest.h>

#include "tests/KoravoCore/text/fake_japanese_tokenizer.h"

namespace koravo::text {
namespace {

using Piece = FakeJapaneseTokenizer::Piece;

TEST(NormalizedReading, FoldsCaseDiacriticsAndWidthAndKeepsAsciiAlphanumerics) {
  // Anything that does not fold to an ASCII letter or digit is dropped, so kanji alone gives an
  // empty reading. The "~" of a small tsu mark goes too, leaving a plain "tsu", so marks must be
  // folded before this step.
  const std::pair<std::string, std::string> cases[] = {
      {"Tōkyō", "tokyo"}, {"ＡＢＣ１", "abc1"}, {"Hello, World!", "helloworld"}, {"東京", ""},
      {"", ""},           {"Ça-va", "cava"},
      // Every macron vowel, lower and upper case, and a macron next to other Latin letters.
      {"āīūēō", "aiueo"}, {"ĀĪŪĒŌ", "aiueo"}, {"ryū~tsuō", "ryutsuo"}, {"ōǖĉ", "ouc"},
  };
  for (const auto& [raw, reading] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(normalizedReading(raw), reading);
  }
}

struct SmallTsuCase {
  const char* name;
  std::vector<Piece> pieces;
  std::vector<ReadingToken> expected;
};

// A lone っ gives no token of its own: in あ, っ, か the last token becomes "kka" and starts at 1
// instead of 2. In あっ, た the mark still doubles the consonant, but た keeps its start at 2 because
// あっ already has a token.
TEST(KanaToRomaji, FoldsSmallTsuIntoTheNextConsonant) {
  const SmallTsuCase cases[] = {
      {"inside a token", {{u"切手", "ki~tsute"}}, {{0, 2, "kitte"}}},
      {"before ch", {{u"抹茶", "ma~tsucha"}}, {{0, 2, "matcha"}}},
      {"lone tsu doubles and widens",
       {{u"あ", "a"}, {u"っ", "~tsu"}, {u"か", "ka"}},
       {{0, 1, "a"}, {1, 3, "kka"}}},
      {"lone tsu before ch", {{u"っ", "~tsu"}, {u"ち", "chi"}}, {{0, 2, "tchi"}}},
      {"lone tsu before a vowel only widens", {{u"っ", "~tsu"}, {u"あ", "a"}}, {{0, 2, "a"}}},
      {"two lone tsu keep the first start",
       {{u"っ", "~tsu"}, {u"っ", "~tsu"}, {u"た", "ta"}},
       {{0, 3, "tta"}}},
      {"trailing tsu carries to the next token",
       {{u"あっ", "a~tsu"}, {u"た", "ta"}},
       {{0, 2, "a"}, {2, 3, "tta"}}},
      {"a token without reading clears the marks",
       {{u"っ", "~tsu"}, {u"、", std::nullopt}, {u"た", "ta"}},
       {{2, 3, "ta"}}},
      {"untranscribed tokens read as their text",
       {{u"ABC", std::nullopt}, {u"１０", std::nullopt}},
       {{0, 3, "abc"}, {3, 5, "10"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeJapaneseTokenizer tokenizer(c.pieces);
    // The fake returns its fixed tokens whatever it is given, so the text passed must be its own
    // for the offsets to fit.
    EXPECT_EQ(kanaToRomaji(std::u16string_view(tokenizer.text()), tokenizer), c.expected);
  }
}

TEST(RomajiKey, JoinsTokenReadingsAcrossScripts) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"。、！", ""},
      {"ＡＢＣ", "abc"},
      {"東京", "tokyo"},
      {"とうきょう", "tokyo"},
      {"トウキョウ", "tokyo"},
      {"田中", "tanaka"},
      {"渡辺健太郎", "watanabekentaro"},
      {"切手", "kitte"},
      {"Slack", "slack"},
  };
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(romajiKey(text), key);
  }
}

// Text without kana or kanji is read without the tokenizer; the key must be what its tokens give.
TEST(RomajiKey, TextWithoutKanaOrKanjiReadsAsItsTokensWould) {
  const char* const cases[] = {"Google Docs 42", "Ça-va, Tōkyō Tower!", "ＡＢＣ１２ xyz", "①② ™ ✨ ﾃｽﾄ",
                               "e-mail\tlist\n2026", "ДОМ домой", ""};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // The expected key is built the long way, through the shared tokenizer, so a difference
    // between the two routes fails here.
    std::string joined;
    for (const ReadingToken& token : kanaToRomaji(std::string_view(text), japaneseTokenizer())) joined += token.reading;
    EXPECT_EQ(romajiKey(text), joined);
  }
}

}  // namespace
}  // namespace koravo::text
