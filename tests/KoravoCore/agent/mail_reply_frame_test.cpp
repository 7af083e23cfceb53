/*
 * Checks the text helpers that turn a short drafted body into a complete reply. Clean-up functions
 * strip what a draft may wrap around its body, and the framing functions then add addressee,
 * greeting and closing in Japanese or English. Further helpers handle subjects, address headers
 * and excerpts of the received mail.
 */
#include "KoravoCore/agent/mail_reply_frame.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

namespace F = MailReplyFrame;

constexpr const char* kJapaneseMail =
    "田中様\n\nお世話になっております。\n来週の打ち合わせの件です。\n\nよろしくお願いいたします。";

TEST(MailReplyFrameJapanese, FramesMirrorTheReceivedMail) {
  struct Case {
    const char* body;
    std::optional<std::string> name;
    const char* received;
    const char* expected;
  };
  // Greeting and closing are added when the received mail has them outside quoted lines and the
  // body lacks its own. The greeting counts near the top: on the fifth line it is not mirrored.
  // The wording added is fixed, so a received よろしくお願いします still yields よろしくお願いいたします。
  const Case cases[] = {
      {"承知しました。", "田中 一郎", kJapaneseMail,
       "田中様\n\nお世話になっております。\n\n承知しました。\n\nよろしくお願いいたします。"},
      {"承知しました。", "田中 一郎", "Hi Taro,\nSee you next week.\nThanks", "承知しました。"},
      {"いつもお世話になっております。承知しました。", "田中 一郎", kJapaneseMail,
       "田中様\n\nいつもお世話になっております。承知しました。\n\nよろしくお願いいたします。"},
      {"承知しました。以上です。", std::nullopt, kJapaneseMail, "お世話になっております。\n\n承知しました。以上です。"},
      {"  了解です  ", "山田 太郎（営業部）", "一\n二\n三\n四\nお世話になっております。", "山田様\n\n了解です"},
      {"了解です", "田中 一郎", "こんにちは\n> お世話になっております。\nよろしくお願いします", "田中様\n\n了解です\n\nよろしくお願いいたします。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(F::japanese(c.body, c.name, c.received), c.expected) << c.body;
  }
}

TEST(MailReplyFrameJapanese, AddresseeAndCleanup) {
  // A bracketed part is dropped first. A Japanese name is then cut at its first space, half or
  // full width, to leave the family name, while a Latin name stays whole. If nothing is left there
  // is no addressee.
  EXPECT_EQ(F::japaneseAddressee("山田 太郎（営業部）"), "山田様");
  EXPECT_EQ(F::japaneseAddressee("山田　太郎"), "山田様");
  EXPECT_EQ(F::japaneseAddressee("John Smith"), "John Smith様");
  EXPECT_EQ(F::japaneseAddressee("（営業部）"), std::nullopt);
  EXPECT_EQ(F::japaneseAddressee("  "), std::nullopt);
  EXPECT_EQ(F::japaneseAddressee(std::nullopt), std::nullopt);

  // A line that would be stripped as an addressee stays when it is the whole text, since the reply
  // would otherwise be empty. A long line ending in 様 counts as body text.
  EXPECT_EQ(F::cleanJapaneseBody("田中様"), "田中様");
  EXPECT_EQ(F::cleanJapaneseBody("```text\n本文：田中様、\n明日伺います。\n```"), "明日伺います。");
  EXPECT_EQ(F::cleanJapaneseBody("body: 明日伺います。"), "明日伺います。");
  EXPECT_EQ(F::cleanJapaneseBody("株式会社とても長い名前の会社の営業部の皆様\n本文"), "株式会社とても長い名前の会社の営業部の皆様\n本文");
}

TEST(MailReplyFrameEnglish, SalutationsTable) {
  struct Case {
    std::optional<std::string> name;
    const char* expected;
  };
  // A title goes with the last word of the name, otherwise the first name is used, and "Doe, John"
  // is turned round before that. The case of the name is left alone. Names of teams or companies,
  // bare addresses and Japanese names get the neutral greeting.
  const Case cases[] = {
      {"Dr. Jane Smith", "Dear Dr. Smith,"}, {"jane smith", "Dear jane,"},   {"Support Team", "Hello,"},
      {"Dr.", "Dear Dr.,"},                  {"Doe, John", "Dear John,"},    {"\"Ms Ann Lee\"", "Dear Ms. Lee,"},
      {"ann@example.com", "Hello,"},         {"田中 一郎", "Hello,"},         {"Acme Inc", "Hello,"},
      {"  ", "Hello,"},                      {std::nullopt, "Hello,"},       {"John (Sales)", "Dear John,"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(F::englishSalutation(c.name), c.expected) << c.name.value_or("(none)");
  }
}

TEST(MailReplyFrameEnglish, FramesAndCleanup) {
  EXPECT_EQ(F::english("Sounds good.", "Jane Smith"), "Dear Jane,\n\nSounds good.\n\nBest regards,");
  EXPECT_EQ(F::english("Thanks!", std::nullopt), "Hello,\n\nThanks!\n\nBest regards,");  // one line: always closed
  EXPECT_EQ(F::english("Sounds good.\nKind regards,", std::nullopt), "Hello,\n\nSounds good.\nKind regards,");

  // A closing word on the first line is part of the message, so it is not cut.
  EXPECT_EQ(F::cleanEnglishBody("Thanks,\nsee you then."), "Thanks,\nsee you then.");
  EXPECT_EQ(F::cleanEnglishBody("```\nBody: Hi Jane,\nSee you at 3.\nBest regards,\nTaro\n```"), "See you at 3.");
  // A closing is cut together with a single name line after it, but with three lines below it the
  // text stays as it is.
  const std::string longTail = "See you.\nThanks,\nJane\nSales Manager\nACME Corp";
  EXPECT_EQ(F::cleanEnglishBody(longTail), longTail);
  EXPECT_EQ(F::cleanEnglishBody("Hello,"), "Hello,");

  // The text is trimmed before its ending is checked, and a mark is added when none is there. Text
  // of spaces alone therefore becomes just the mark.
  EXPECT_EQ(F::sentence(" see you then ", true), "See you then.");
  EXPECT_EQ(F::sentence("Really?", true), "Really?");
  EXPECT_EQ(F::sentence("", true), ".");
  EXPECT_EQ(F::sentence("伺います", false), "伺います。");
  EXPECT_EQ(F::sentence("伺います！", false), "伺います！");
  EXPECT_EQ(F::sentence(" ", false), "。");
}

TEST(MailReplyFrameHeaders, SubjectsAddressesAndNames) {
  EXPECT_EQ(F::replySubject(std::nullopt), "Re: ");
  // The prefix check is case-sensitive, so "RE:" gets a second prefix.
  EXPECT_EQ(F::replySubject("RE: Hello"), "Re: RE: Hello");
  EXPECT_EQ(F::replySubject("Re: 打ち合わせ"), "Re: 打ち合わせ");
  EXPECT_EQ(F::replySubject("打ち合わせ"), "Re: 打ち合わせ");

  EXPECT_EQ(F::addressCount(std::nullopt), 0u);
  // A comma inside quotes belongs to the name and does not separate addresses. Empty pieces
  // between commas are not counted.
  EXPECT_EQ(F::addressCount("\"Smith, John\" <john@x.com>, b@y.com"), 2u);
  EXPECT_EQ(F::addressCount("a@x.com, , b@y.com,"), 2u);
  EXPECT_EQ(F::addressCount("\"Doe, Jane\" <jane@x.com>"), 1u);

  EXPECT_EQ(F::displayName("\"Taro Yamada\" <TARO@EXAMPLE.JP>"), "Taro Yamada");
  EXPECT_EQ(F::displayName("taro@example.jp"), std::nullopt);
  EXPECT_EQ(F::displayName(std::nullopt), std::nullopt);
  EXPECT_EQ(F::address("\"Taro Yamada\" <TARO@EXAMPLE.JP>"), "taro@example.jp");
  EXPECT_EQ(F::address("  Taro@Example.jp "), "taro@example.jp");
  EXPECT_EQ(F::address("Taro Yamada"), std::nullopt);
}

TEST(MailReplyFrameExcerpt, QuotesAndHistoryAreCut) {
  // Line ends become \n, quoted lines go, and several blank lines shrink to one. Everything from
  // the line that introduces the older mail is dropped.
  EXPECT_EQ(F::excerpt("Sure.\r\n> old line\r\nSee you.\r\n\r\n\r\n\r\nTaro\r\nOn Tue, Jan 5, 2027 at 10:00, Taro wrote:\r\n> x",
                       1200),
            "Sure.\nSee you.\n\nTaro");
  EXPECT_EQ(F::excerpt("了解です。\n2027年1月5日 田中 <tanaka@example.jp>:\n前のメール", 1200), "了解です。");
  EXPECT_EQ(F::excerpt("了解です。\n田中さんが書きました：\n前のメール", 1200), "了解です。");
  const std::string longMail(1300, 'a');
  const std::string cut = F::excerpt(longMail, 1200);
  // The ellipsis comes on top of the limit, giving 1201 characters. firstLine below counts the
  // same way, in characters and not bytes: a limit of 3 keeps 件名の.
  EXPECT_EQ(cut, std::string(1200, 'a') + "…");
  EXPECT_EQ(F::firstLine("\n\n  件名の件です  \n次の行", 3), "件名の…");
  EXPECT_EQ(F::firstLine("> only quoted", 10), "");
}

}  // namespace
}  // namespace koravo
