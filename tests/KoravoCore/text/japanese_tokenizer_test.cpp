#include "KoravoCore/text/japanese_tokenizer.h"

#include <gtest/gtest.h>

#include "KoravoCore/text/icu_japanese_tokenizer.h"
#include "KoravoCore/text/mecab_japanese_tokenizer.h"
#include "KoravoCore/text/utf8.h"

namespace koravo::text {
namespace {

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

TEST_F(MecabTokenizerTest, TranscribesReadingsOnlyForJapaneseScript) {
  const std::u16string text = u"東京でSlackを使う、";
  const auto tokens = tokenizer_->tokenize(text);
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const auto& t : tokens)
    got.emplace_back(fromUtf16(text.substr(t.begin, t.end - t.begin)), t.transcription);
  const std::vector<std::pair<std::string, std::optional<std::string>>> want = {
      {"東京", "tōkyō"}, {"で", "de"},       {"Slack", std::nullopt},
      {"を", "o"},       {"使う", "tsukau"}, {"、", std::nullopt},
  };
  EXPECT_EQ(got, want);
}

TEST(IcuJapaneseTokenizer, ReadsKanaWordsAndLeavesKanjiWithoutReading) {
  IcuJapaneseTokenizer tokenizer;
  const std::u16string text = u"カタカナ、東京 abc";
  const auto tokens = tokenizer.tokenize(text);
  ASSERT_EQ(surfaces(text, tokens), (std::vector<std::string>{"カタカナ", "東京", "abc"}));
  EXPECT_EQ(tokens[0].transcription, "katakana");
  EXPECT_EQ(tokens[1].transcription, std::nullopt);
  EXPECT_EQ(tokens[2].transcription, std::nullopt);
}

TEST(JapaneseTokenizer, SharedInstanceUsesTheDictionaryWhenInstalled) {
  const std::u16string text = u"東京";
  const auto tokens = japaneseTokenizer().tokenize(text);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].transcription, "tōkyō");
}

}  // namespace
}  // namespace koravo::text
