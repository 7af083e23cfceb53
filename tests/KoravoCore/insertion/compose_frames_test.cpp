// Compose kinds and the fixed frames of Japanese and English business writing.
#include "KoravoCore/insertion/compose_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace koravo {
namespace {

using Case = ComposeKind::Case;

struct KindCase {
  const char* instruction;
  ComposeKind expected;
};

TEST(ComposeKind, InstructionsChooseTheirKind) {
  // Order of precedence matters where one instruction holds several cues: "返信メールを書いて" mentions
  // both a reply and a mail and must come out as reply. The first frame flag asks for an opening
  // and the second for a closing, and both can be set. An instruction without a known cue becomes
  // free.
  const KindCase cases[] = {
      {"返信メールを書いて", Case::reply},
      {"返事を考えて", Case::reply},
      {"この意味を教えて", Case::explain},
      {"件名を考えて", Case::title},
      {"見出しを付けて", Case::title},
      {"手紙にして", Case::letter},
      {"拝啓から始めて", Case::letter},
      {"メールにして", Case::email},
      {"結びの挨拶を付けて", ComposeKind::frame(false, true)},
      {"冒頭と結びに挨拶を", ComposeKind::frame(true, true)},
      {"冒頭に挨拶を入れて", ComposeKind::frame(true, false)},
      {"最後に署名を", ComposeKind::frame(false, true)},
      {"slackに投稿", Case::post},
      {"Slackに書いて", Case::post},
      {"お知らせにして", Case::post},
      {"もっと詳しく", Case::expand},
      {"いい感じにして", Case::free},
  };
  for (const KindCase& c : cases) EXPECT_EQ(ComposeKind(c.instruction), c.expected) << c.instruction;
  // Two frames are equal only if their flags agree, not merely because both are frames.
  EXPECT_NE(ComposeKind::frame(true, false), ComposeKind::frame(true, true));
  EXPECT_EQ(ComposeKind(Case::reply), ComposeKind(Case::reply));
}

TEST(ComposeFrames, EveryMonthHasItsSeasonalGreeting) {
  const char* plain[] = {"寒さ厳しき折",
                         "立春とは名ばかりの寒さが続いておりますが",
                         "日ごとに春めいてまいりましたが",
                         "春暖の心地よい季節となりましたが",
                         "新緑のまぶしい季節となりましたが",
                         "梅雨空の続く毎日ですが",
                         "暑さ厳しき折",
                         "残暑厳しき折",
                         "朝夕はしのぎやすくなってまいりましたが",
                         "秋も深まってまいりましたが",
                         "日ごとに寒さが増してまいりましたが",
                         "年の瀬も押し迫ってまいりましたが"};
  // Months count from 1 while the array counts from 0, hence month - 1. The greeting is built from
  // the plain phrase; the formal one is only required to be present here, with two of them spelled
  // out below.
  for (int month = 1; month <= 12; ++month) {
    SCOPED_TRACE(month);
    EXPECT_EQ(ComposeFrames::season(month).plain, plain[month - 1]);
    EXPECT_FALSE(ComposeFrames::season(month).formal.empty());
    EXPECT_EQ(ComposeFrames::seasonalGreeting(month), std::string(plain[month - 1]) + "、いかがお過ごしでしょうか。");
  }
  EXPECT_EQ(ComposeFrames::season(9).formal, "初秋の候");
  EXPECT_EQ(ComposeFrames::season(12).formal, "師走の候");
  // A month outside 1 to 12 gets the December entry instead of failing.
  for (int outside : {0, 13, -4}) EXPECT_EQ(ComposeFrames::season(outside).formal, "師走の候") << outside;
}

TEST(ComposeFrames, LiteralsAreTakenFromTheInstruction) {
  // The flag selects the end being asked about, true for the opening and false for the closing.
  // The words may stand in quotes or directly before って, and "。" is added unless they already end
  // in a mark, as "よろしく！" does.
  EXPECT_EQ(ComposeFrames::literal("最後に「以上です」と付けて", false), "以上です。");
  EXPECT_EQ(ComposeFrames::literal("冒頭に、お疲れさまですって入れて", true), "お疲れさまです。");
  EXPECT_EQ(ComposeFrames::literal("最初に「拝啓」って書いて", true), "拝啓。");
  // The same instruction as above, asked about the closing: it speaks only of the beginning, so
  // there is no literal.
  EXPECT_EQ(ComposeFrames::literal("最初に「拝啓」って書いて", false), std::nullopt);
  EXPECT_EQ(ComposeFrames::literal("最後に「よろしく！」と加えて", false), "よろしく！");
  // Asking for a greeting without giving its words leaves the literal empty, so the caller has to
  // supply one.
  EXPECT_EQ(ComposeFrames::literal("冒頭に挨拶を入れて", true), std::nullopt);
  EXPECT_TRUE(ComposeFrames::wantsSeasonal("時候の挨拶を入れて"));
  EXPECT_TRUE(ComposeFrames::wantsSeasonal("季節の挨拶を頭に"));
  // A plain request for a greeting is not enough; the instruction has to mention the season.
  EXPECT_FALSE(ComposeFrames::wantsSeasonal("挨拶を頭に"));
}

TEST(ComposeFrames, AddresseeIsSplitOffWithTheHonorificMadeFormal) {
  using R = ComposeFrames::Recipient;
  // Both さん and 殿 become 様, and the comma or white space after the name is dropped from the body.
  EXPECT_EQ(ComposeFrames::recipient("田中さん、明日の件です"), (R{"田中様", "明日の件です"}));
  EXPECT_EQ(ComposeFrames::recipient("佐藤殿 \n ご確認ください"), (R{"佐藤様", "ご確認ください"}));
  EXPECT_EQ(ComposeFrames::recipient("明日の件です"), (R{std::nullopt, "明日の件です"}));
  // A long run of text before さん is not taken for a name, and the whole input is returned as the
  // body.
  EXPECT_EQ(ComposeFrames::recipient("とても長い名前の十一文字さん、本文"), (R{std::nullopt, "とても長い名前の十一文字さん、本文"}));
}

TEST(ComposeFrames, MailIsFramed) {
  // Without an addressee the mail opens with the 〇〇様 placeholder. The month has no effect while
  // the seasonal flag is false.
  EXPECT_EQ(ComposeFrames::email("ご確認ください。", std::nullopt, false, 4),
            "〇〇様\n\nお世話になっております。〇〇です。\n\nご確認ください。\n\n何卒よろしくお願いいたします。");
  EXPECT_EQ(ComposeFrames::email(" ご確認ください。\n", "田中様", false, 4),
            "田中様\n\nお世話になっております。〇〇です。\n\nご確認ください。\n\n何卒よろしくお願いいたします。");
  // A bare name receives 様, and a body that already ends with the usual request gets no second
  // closing line.
  EXPECT_EQ(ComposeFrames::email("ご確認をよろしくお願いいたします。", "田中", false, 4),
            "田中様\n\nお世話になっております。〇〇です。\n\nご確認をよろしくお願いいたします。");
  // The seasonal sentence joins the paragraph of the standard greeting, here with the April
  // phrase.
  EXPECT_EQ(ComposeFrames::email("ご確認ください。", std::nullopt, true, 4),
            "〇〇様\n\nお世話になっております。〇〇です。\n春暖の心地よい季節となりましたが、いかがお過ごしでしょうか。"
            "\n\nご確認ください。\n\n何卒よろしくお願いいたします。");
  // A body that opens with its own greeting keeps it; the seasonal sentence stands alone before it.
  EXPECT_EQ(ComposeFrames::email("お疲れ様です。資料です。以上です", std::nullopt, true, 8),
            "〇〇様\n\n残暑厳しき折、いかがお過ごしでしょうか。\n\nお疲れ様です。資料です。以上です");
}

TEST(ComposeFrames, LetterIsFramed) {
  const std::string opening = std::string(ComposeFrames::kLetterOpeningWords);
  // The frame supplies its own opening and closing words, so 拝啓 and 敬具 are removed from the body
  // first; otherwise they would appear twice.
  EXPECT_EQ(ComposeFrames::letter("拝啓 本文 敬具", 12),
            opening + "師走の候、皆様におかれましてはますますご清祥のこととお慶び申し上げます。\n\n本文\n\n"
                      "今後ともどうぞよろしくお願い申し上げます。\n\n敬具");
  // 前略 goes too, along with the full-width space after it. The body already makes the closing
  // request, so only 敬具 follows, and month 0 takes the December greeting.
  EXPECT_EQ(ComposeFrames::letter("前略　ご無沙汰しております。よろしくお願い申し上げます。", 0),
            opening + "師走の候、皆様におかれましてはますますご清祥のこととお慶び申し上げます。\n\n"
                      "ご無沙汰しております。よろしくお願い申し上げます。\n\n敬具");
  EXPECT_EQ(ComposeFrames::letter("本文", 13), ComposeFrames::letter("本文", 12));
}

TEST(ComposeFrames, OpeningAndClosingLinesStandNextToTheText) {
  // An addressee paragraph stays at the top, and the opening line goes directly above the text
  // below it.
  EXPECT_EQ(ComposeFrames::framed("佐藤様\n\n本文", "お疲れさまです。", std::nullopt), "佐藤様\n\nお疲れさまです。\n本文");
  EXPECT_EQ(ComposeFrames::framed("佐藤様\n\n本文", std::nullopt, "以上です。"), "佐藤様\n\n本文\n以上です。");
  EXPECT_EQ(ComposeFrames::framed("本文\n二行目", "冒頭。", "結び。"), "冒頭。\n本文\n二行目\n結び。");
  // With no text after it, the addressee line is treated as the text itself, so the opening goes
  // before it.
  EXPECT_EQ(ComposeFrames::framed("佐藤様", "冒頭。", std::nullopt), "冒頭。\n佐藤様");
  EXPECT_EQ(ComposeFrames::titled("週次報告", "本文", true), "件名：週次報告\n\n本文");
  EXPECT_EQ(ComposeFrames::titled("週次報告", "本文", false), "週次報告\n\n本文");
}

TEST(ComposeFrames, FragmentsLoseLabelsAndMarks) {
  // Labels, quotes and emphasis marks are peeled off in layers: "「**見出し**」" loses the brackets and
  // then the asterisks.
  EXPECT_EQ(ComposeFrames::cleanFragment("タイトル：「新製品のご案内」"), "新製品のご案内");
  EXPECT_EQ(ComposeFrames::cleanFragment(" subject: Weekly report "), "Weekly report");
  EXPECT_EQ(ComposeFrames::cleanFragment("「**見出し**」"), "見出し");
  EXPECT_EQ(ComposeFrames::cleanFragment("“Quoted”"), "Quoted");
  // Stripping these would leave nothing, so a fragment made only of marks is returned as it was.
  EXPECT_EQ(ComposeFrames::cleanFragment("「」"), "「」");
  EXPECT_EQ(ComposeFrames::cleanFragment("****"), "****");
}

TEST(ComposeFrames, EnglishMailHasGreetingAndSignOff) {
  using R = ComposeFrames::Recipient;
  // The greeting word may be in either case, but the name has to start with a capital.
  EXPECT_EQ(ComposeFrames::englishRecipient("hi Anna Lee, can you check this?"), (R{"Anna Lee", "can you check this?"}));
  EXPECT_EQ(ComposeFrames::englishRecipient("Dear O'Neil: thanks"), (R{"O'Neil", "thanks"}));
  // A lower-case name is not accepted, and the text comes back untouched, leading space included.
  EXPECT_EQ(ComposeFrames::englishRecipient(" hi anna, can you check this?"), (R{std::nullopt, " hi anna, can you check this?"}));
  EXPECT_EQ(ComposeFrames::englishEmail("Thanks for the update.", "Anna"),
            "Hello Anna,\n\nThanks for the update.\n\nBest regards,\n[Your name]");
  EXPECT_EQ(ComposeFrames::englishEmail("Thanks for the update.", std::nullopt),
            "Hello,\n\nThanks for the update.\n\nBest regards,\n[Your name]");
  // An existing sign-off is kept and no second one is added, though the greeting still is.
  EXPECT_EQ(ComposeFrames::englishEmail("Thanks.\n\nBest,\nKen", "Anna"), "Hello Anna,\n\nThanks.\n\nBest,\nKen");
  // Greeting and sign-off are decided separately: this body brings its own greeting but still
  // needs the closing.
  EXPECT_EQ(ComposeFrames::englishEmail("Good morning team, the build is green.", std::nullopt),
            "Good morning team, the build is green.\n\nBest regards,\n[Your name]");
}

}  // namespace
}  // namespace koravo
