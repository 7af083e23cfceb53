/*
 * Tests the MeCab and ICU tokenizers behind the JapaneseTokenizer interface, and the choice
 * between them. Tokens carry UTF-16 offsets into the caller's text, so the tests cut the surfaces
 * back out of that text to compare them. The MeCab tests and the shared instance need the
 * installed dictionary; the fallback test forces a missing one and reads the log to see it
 * reported.
 */
#include "KoravoCore/text/japanese_tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/text/icu_japanese_tokenizer.h"
#include "KoravoCore/text/mecab_japanese_tokenizer.h"
#include "KoravoCore/text/utf8.h"
#include "tests/support/temp_dir.h"

namespace koravo::text {
namespace {

// Cuts each token out of the text by its offsets, so wrong offsets show up as wrong words. The
// text must be the one that was tokenized.
std::vector<std::string> surfaces(std::u16string_view text, const std::vector<JapaneseToken>& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) out.push_back(fromUtf16(text.substr(t.begin, t.end - t.begin)));
  return out;
}

TEST(MecabJapaneseTokenizer, MissingDictionaryOpensNothing) {
  EXPECT_EQ(MecabJapaneseTokenizer::open("/nonexistent/mecab-dictionary"), nullptr);
}

class MecabTokenizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tokenizer_ = MecabJapaneseTokenizer::open(MecabJapaneseTokenizer::kIpadicDirectory);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the pointer
    // without checking it.
    ASSERT_NE(tokenizer_, nullptr) << "mecab-ipadic-utf8 is installed by scripts/setup";
  }
  std::unique_ptr<MecabJapaneseTokenizer> tokenizer_;
};

TEST_F(MecabTokenizerTest, SplitsParticlesIntoTokensOfTheirOwn) {
  const std::u16string text = u"明日の会議は10時";
  EXPECT_EQ(surfaces(text, tokenizer_->tokenize(text)),
            (std::vector<std::string>{"明日", "の", "会議", "は", "10", "時"}));
}

TEST_F(MecabTokenizerTest, OffsetsAreUtf16AndSkipWhiteSpace) {
  // The emoji takes two UTF-16 units, so 東京 covers units 3 to 5. Offsets counted in code points or
  // bytes would cut out something else.
  const std::u16string text = u"😀 東京　です";
  const auto tokens = tokenizer_->tokenize(text);
  ASSERT_FALSE(tokens.empty());
  for (const auto& t : tokens) {
    const auto surface = text.substr(t.begin, t.end - t.begin);
    EXPECT_EQ(surface.find(u' '), std::u16string::npos);
    EXPECT_EQ(surface.find(u'　'), std::u16string::npos);
  }
  const auto words = surfaces(text, tokens);
  EXPECT_NE(std::find(words.begin(), words.end(), "東京"), words.end());
}

// Latin words and punctuation get no transcription rather than a copy of their text, so a caller
// has to handle nullopt.
TEST_F(MecabTokenizerTest, TranscribesReadingsOnlyForJapaneseScript) {
  const std::u16string text = u"東京でSlackを使う、";
  const auto tokens = tokenizer_->tokenize(text);
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const auto& t : tokens)
    got.emplace_back(fromUtf16(text.substr(t.begin, t.end - t.begin)), t.transcription);
  const std::vector<std::pair<std::string, std::optional<std::string>>> want = {
      {"東京", "tōkyō"}, {"で", "de"},       {"Slack", std::nullopt},
      {"を", "wo"},      {"使う", "tsukau"}, {"、", std::nullopt},
  };
  EXPECT_EQ(got, want);
}

TEST_F(MecabTokenizerTest, OddInputGivesOrderedTokensInsideTheText) {
  std::u16string longText;
  for (int i = 0; i < 500; ++i) longText += u"今日は晴れ、";
  // The first case passes its length because construction from the bare literal would end at the
  // NUL. The second starts with a high surrogate that has no partner.
  const std::u16string cases[] = {
      std::u16string(u"前\0後", 3), u"\xD800孤立", u"\uFFFD\uFFFD", u"   ",
      u"👨‍👩‍👧 家族", u"ｶﾀｶﾅ ﾃﾞｽ",   longText,
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(fromUtf16(text.substr(0, 20)));
    std::size_t previousEnd = 0;
    // Tokens may touch but not overlap, none may be empty, and the last must end within the text.
    // A text that yields no tokens passes too.
    for (const auto& t : tokenizer_->tokenize(text)) {
      EXPECT_LE(previousEnd, t.begin);
      EXPECT_LT(t.begin, t.end);
      EXPECT_LE(t.end, text.size());
      previousEnd = t.end;
    }
  }
}

TEST(IcuJapaneseTokenizer, ReadsKanaWordsAndLeavesKanjiWithoutReading) {
  IcuJapaneseTokenizer tokenizer;
  const std::u16string text = u"カタカナ、東京 abc";
  const auto tokens = tokenizer.tokenize(text);
  // The comma and the space yield no tokens here, whereas the MeCab tokenizer returns 、 as a token
  // of its own.
  ASSERT_EQ(surfaces(text, tokens), (std::vector<std::string>{"カタカナ", "東京", "abc"}));
  EXPECT_EQ(tokens[0].transcription, "katakana");
  EXPECT_EQ(tokens[1].transcription, std::nullopt);
  EXPECT_EQ(tokens[2].transcription, std::nullopt);
}

TEST_F(MecabTokenizerTest, ConcurrentCallsGiveTheSameTokens) {
  const std::u16string text = u"明日の会議は10時、いや違う、11時です。ワタナベケンタロウさんに連絡して";
  const auto expected = tokenizer_->tokenize(text);
  std::vector<std::thread> threads;
  // Each thread counts in its own element, and the counts are read only after the joins, so they
  // need no lock.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const auto got = tokenizer_->tokenize(text);
        bool same = got.size() == expected.size();
        // The size comparison comes first and guards the loop, so a shorter or longer result is
        // never indexed out of step.
        for (std::size_t k = 0; same && k < got.size(); ++k) {
          same = got[k].begin == expected[k].begin && got[k].end == expected[k].end &&
                 got[k].transcription == expected[k].transcription;
        }
        if (!same) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(OpenJapaneseTokenizer, FallsBackToKanaReadingsAndSaysSoInTheLog) {
  test::TempDir logs;
  DebugLog& log = DebugLog::shared();
  const auto previous = log.folder();
  log.setFolder(logs.path());
  const auto tokenizer = openJapaneseTokenizer("/nonexistent/ipadic");
  // The log is shared by the whole process, so its folder is put back before any assertion could
  // end the test early.
  log.setFolder(previous);

  const std::u16string text = u"東京でカタカナ";
  const auto tokens = tokenizer->tokenize(text);
  ASSERT_EQ(surfaces(text, tokens), (std::vector<std::string>{"東京", "で", "カタカナ"}));
  // Without the dictionary kanji has no reading, while kana is still transcribed from its own
  // characters.
  EXPECT_EQ(tokens[0].transcription, std::nullopt);
  EXPECT_EQ(tokens[1].transcription, "de");
  EXPECT_EQ(tokens[2].transcription, "katakana");

  std::ifstream in(logs.path() / "debug.log");
  std::stringstream logged;
  logged << in.rdbuf();
  EXPECT_NE(logged.str().find("[Tokenizer] MeCab dictionary not found at /nonexistent/ipadic"),
            std::string::npos);
}

TEST(JapaneseTokenizer, SharedInstanceUsesTheDictionaryWhenInstalled) {
  const std::u16string text = u"東京";
  const auto tokens = japaneseTokenizer().tokenize(text);
  ASSERT_EQ(tokens.size(), 1u);
  // The ICU fallback would leave this kanji without a reading, so the transcription shows that the
  // dictionary is in use.
  EXPECT_EQ(tokens[0].transcription, "tōkyō");
}

}  // namespace
}  // namespace koravo::text
