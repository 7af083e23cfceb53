// The clean-up and acceptance checks a model's answer passes before it may replace a selection.
#include "KoravoCore/insertion/selection_editor_checks.h"

#include "KoravoCore/i18n/strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo::SelectionEditor {
namespace {

// These name the language of the dictation, not of the text: rows below also pair ja with English
// text and en with Japanese text.
constexpr auto ja = SpeechLanguage::japanese;
constexpr auto en = SpeechLanguage::english;

TEST(SelectionEditorChecks, CleanOutputRemovesTrailingSpacesAndQuotes) {
  // The nested rows show an order: corner brackets come off first, then curly quotes, each once.
  // So 「“答え”」 loses both pairs, while “「答え」” loses only the outer one. An empty pair stays, since
  // removing it would leave nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"「答え」", "答え"},
      {"「」", "「」"},
      {"「“答え”」", "答え"},
      {"“「答え」”", "「答え」"},
      {"\"quoted\"", "quoted"},
      {"  line one  \t\nline two \t ", "line one\nline two"},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(cleanOutput(answer), expected) << answer;
}

TEST(SelectionEditorChecks, TextMeasures) {
  // Two of the five characters are Japanese, 2 / 5 = 0.4.
  EXPECT_DOUBLE_EQ(japaneseShare("ABCです"), 0.4);
  EXPECT_DOUBLE_EQ(japaneseShare("123"), 0.0);
  EXPECT_DOUBLE_EQ(japaneseShare("漢字とカナー"), 1.0);
  // The "1." that opens the line is a list marker and not a number of the text, and full-width
  // digits are compared in their ASCII form.
  EXPECT_EQ(numbers("1. 会議は１０時"), (std::set<std::string>{"10"}));
  // Numbers are kept as written, so "07" and "7" are two entries; "2)" is dropped because it
  // starts a line.
  EXPECT_EQ(numbers("07 and 7\n2) item 3"), (std::set<std::string>{"07", "7", "3"}));
  EXPECT_TRUE(isQuestion("明日来ますか？ "));
  // The ending かな makes a question without any question mark.
  EXPECT_TRUE(isQuestion("いいかな"));
  EXPECT_TRUE(isQuestion("Are you there?"));
  EXPECT_FALSE(isQuestion("明日来ます。"));
  EXPECT_EQ(bigrams(""), (std::set<std::string>{}));
  // A text with one character left after punctuation is removed gives that character, so a short
  // text still has something to compare.
  EXPECT_EQ(bigrams("あ。"), (std::set<std::string>{"あ"}));
  // Punctuation goes before the pairs are formed, which is why いう spans the dot.
  EXPECT_EQ(bigrams("あい・う"), (std::set<std::string>{"あい", "いう"}));
  // The first argument sets the divisor, so swapping the two changes the result: あいう has the pairs
  // あい and いう, one of which occurs in あい, giving 0.5. With nothing to look for the answer is 1.0.
  EXPECT_DOUBLE_EQ(overlap("", "anything"), 1.0);
  EXPECT_DOUBLE_EQ(overlap("あいう", "あい"), 0.5);
  EXPECT_DOUBLE_EQ(overlap("あい", "あいう"), 1.0);
  // A line without a marker still counts as an item, while one that holds only a marker is
  // dropped.
  EXPECT_EQ(listItems("買うもの\n・牛乳\n2) 卵\n- \n１．パン"), (std::vector<std::string>{"買うもの", "牛乳", "卵", "パン"}));
}

TEST(SelectionEditorChecks, RebuildsAListFromTheSourcesOwnWords) {
  using Items = std::vector<std::string>;
  // The words before the first item and after the last are kept and joined around 以下; the と
  // between items disappears.
  EXPECT_EQ(rebuildList("明日は牛乳と卵とパンを買ってきて", Items{"牛乳", "卵", "パン"}),
            "明日は、以下を買ってきて。\n・牛乳\n・卵\n・パン");
  // With a colon and nothing after the items, the words before them become a heading.
  EXPECT_EQ(rebuildList("買うもの：牛乳、卵、パン", Items{"牛乳", "卵", "パン"}), "買うもの\n・牛乳\n・卵\n・パン");
  EXPECT_EQ(rebuildList("牛乳や卵を買う", Items{"牛乳", "卵"}), "以下を買う。\n・牛乳\n・卵");
  // What follows the last item starts with a space, not with を or です, so the two remaining parts
  // are joined as they stand.
  EXPECT_EQ(rebuildList("必要なのは牛乳と卵 ください", Items{"牛乳", "卵"}), "必要なのは ください\n・牛乳\n・卵");
  EXPECT_EQ(rebuildList("必要なのは牛乳と卵です", Items{"牛乳", "卵"}), "必要なのは、以下です。\n・牛乳\n・卵");
  EXPECT_EQ(rebuildList("牛乳、卵", Items{"牛乳", "卵"}), "・牛乳\n・卵");
  // Items have to come in the order of the source.
  EXPECT_EQ(rebuildList("牛乳と卵", Items{"卵", "牛乳"}), std::nullopt);
  // Only connectors may stand between items; 買って is content the list would lose, so there is no
  // result.
  EXPECT_EQ(rebuildList("牛乳を買って卵", Items{"牛乳", "卵"}), std::nullopt);
  EXPECT_EQ(rebuildList("牛乳と卵", Items{"牛乳"}), std::nullopt);
  EXPECT_EQ(rebuildList("牛乳と卵", Items{"牛乳", "パン"}), std::nullopt);
}

struct ProblemCase {
  const char* answer;
  Intent intent;
  const char* source;
  const char* instruction;
  SpeechLanguage language;
  // The reason the answer is rejected, or nullopt when it is accepted.
  std::optional<std::string> expected;
};

// The number rows depend on the intent: shortening may drop 3 and 10 but may not bring in 15,
// while a polite rewrite may not lose the 3 either. In the drift rows an unrelated answer is
// rejected over a full sentence but passes over the three characters of 短い文, where there is too
// little to compare.
TEST(SelectionEditorChecks, OutputProblemsInOrder) {
  const std::string fortyCharacters = "今日はとても良い天気なので散歩に行きましょうと友人に誘われたので一緒に行きました";  // 40 characters
  std::string longJapanese;
  // The length is counted in characters: 61 of these take 183 bytes in UTF-8.
  for (int i = 0; i < 61; ++i) longJapanese += "あ";
  std::string hundredOne;
  for (int i = 0; i < 101; ++i) hundredOne += "い";
  // Rows keep the pointers from c_str(), so the strings above must be finished before this table
  // and must outlive it.
  const ProblemCase cases[] = {
      {"  \n ", Intent::polite, "元の文", "", ja, std::string(kEmptyAnswer)},
      // Numbers.
      {"会議は10時から15日に", Intent::shorten, "会議は10時から", "", ja, "数字が変わった"},
      {"会議は午後です", Intent::shorten, "会議は3月10日の午後です", "", ja, std::nullopt},
      {"会議は10時からでございます", Intent::polite, "会議は10時から3階で", "", ja, "数字が変わった"},
      {"Meeting at 11", Intent::general, "Meeting at 10 please", "", en, std::nullopt},
      // Language.
      {"こんにちは", Intent::toJapanese, "Hello", "", ja, std::nullopt},
      {"Hello", Intent::toJapanese, "こんにちは", "", ja, "日本語になっていない"},
      {"Thanks.", Intent::toEnglish, "先日はお忙しいところありがとうございました。", "", ja, "訳し落とし"},
      {"ありがとう thanks", Intent::toEnglish, "ありがとう", "", ja, "英語になっていない"},
      {"Thank you very much for yesterday.", Intent::toEnglish, "先日はありがとうございました。", "", ja, std::nullopt},
      {"Please check this", Intent::polite, "これを確認して", "", ja, "言語が変わった"},
      {"これを確認してください", Intent::polite, "Check this", "", en, "言語が変わった"},
      // English rewrite check only for an English dictation over English text.
      {"We will move the meeting to Friday.", Intent::polite, "Can we move the meeting to Friday?", "", en,
       "質問が質問でなくなった"},
      {"Please find the attached notes on the plan.", Intent::casual, "Here are my notes on the plan.", "", en,
       "元に無い内容が増えた"},
      // Length, only for a Japanese dictation.
      {longJapanese.c_str(), Intent::general, "あいうえお", "", ja, "長すぎる"},
      {hundredOne.c_str(), Intent::general, fortyCharacters.c_str(), "", ja, "長すぎる"},
      {longJapanese.c_str(), Intent::casual, "あいうえお", "", en, std::nullopt},
      // Bullets and shortening.
      {"明日は、以下を買ってきて。\n・牛乳\n・卵\n・パン", Intent::bullets, "明日は牛乳と卵とパンを買ってきて", "", ja,
       std::nullopt},
      {"・牛乳\n・卵", Intent::bullets, "明日は牛乳と卵とパンを買ってきて", "", ja, "内容が欠けた"},
      {"会議は明日の午後に開催します", Intent::shorten, "会議は明日の午後に開催します", "", ja, "短くなっていない"},
      // Questions.
      {"明日お越しください。", Intent::polite, "明日来ますか？", "", ja, std::nullopt},
      {"明日来ます。", Intent::casual, "明日来ますか？", "", ja, "質問が質問でなくなった"},
      // Drift.
      {"まったく関係のない文章になりました", Intent::general, "会議の資料を明日までに送ります", "", ja, "元の文から離れすぎ"},
      {"全然ちがう", Intent::general, "短い文", "", ja, std::nullopt},
      // Compose goes to its own checks.
      {"申し訳ありませんが書けません", Intent::compose, "明日の会議は何時からですか？", "返信して", ja, "書けなかった"},
  };
  for (const ProblemCase& c : cases) {
    EXPECT_EQ(outputProblem(c.answer, c.intent, c.source, c.instruction, c.language), c.expected)
        << c.answer << " / " << intentName(c.intent);
  }
}

TEST(SelectionEditorChecks, ComposeProblems) {
  // Each row is answer, source, instruction, expected reason. The instruction decides what counts
  // as a fault: repeating the source is refused for a reply but not for いい感じにして, English over
  // Japanese passes once English is asked for, and a subject line may leave out the 3 that a mail
  // must keep.
  const std::tuple<const char*, const char*, const char*, std::optional<std::string>> cases[] = {
      {"I'm sorry, I can't", "Hello", "返信して", "書けなかった"},
      {"明日の会議は何時からですか？", "明日の会議は何時からですか？", "返信して", "返信になっていない"},
      {"明日の会議は何時からですか？", "明日の会議は何時からですか？", "いい感じにして", std::nullopt},
      {"会議は何時からの予定ですか？", "明日の会議は何時からですか？", "返事を書いて", "返信になっていない"},
      {"10時からです。", "明日の会議は何時からですか？", "返信して", std::nullopt},
      {"Meeting notes", "会議の議事録です", "メールにして", "言語が変わった"},
      {"Meeting notes", "会議の議事録です", "英語でメールにして", std::nullopt},
      {"会議は明日です", "会議は3日です", "メールにして", "数字が変わった"},
      {"会議についての件", "会議は3日です", "件名を考えて", std::nullopt},
  };
  for (const auto& [answer, source, instruction, expected] : cases) {
    EXPECT_EQ(composeProblem(answer, source, instruction), expected) << answer << " / " << instruction;
  }
  std::string tooLong;
  for (int i = 0; i < 801; ++i) tooLong += "あ";
  EXPECT_EQ(composeProblem(tooLong, "短い", "いい感じにして"), "長すぎる");
}

}  // namespace
}  // namespace koravo::SelectionEditor

namespace koravo::SelectionEditor {
namespace {

// Every reason reaches the user through the string table, so each has its English text.
TEST(SelectionEditorChecks, EveryReasonIsTranslated) {
  // The lookup uses the Japanese text itself as its key, so rewording a reason means changing its
  // entry too. The failure message is looked up with %@ still in place, before any detail is
  // filled in. The literals are wrapped because a braced list in a range-for needs elements of one
  // type.
  for (std::string_view reason :
       {kEmptyAnswer, kNumbersChanged, kNotJapanese, kNotEnglish, kUntranslated, kLanguageChanged, kTooLong, kNotShorter,
        kContentMissing, kQuestionLost, kDrifted, kCouldNotWrite, kNotAReply, kNotAnEdit,
        std::string_view("元に無い内容が増えた"), std::string_view("時間切れ"), std::string_view("変更なし"),
        std::string_view("足す言葉を書けなかった"), std::string_view("生成に失敗: %@"), std::string_view("理由不明")}) {
    EXPECT_TRUE(hasEnglishText(reason)) << reason;
  }
}

}  // namespace
}  // namespace koravo::SelectionEditor
