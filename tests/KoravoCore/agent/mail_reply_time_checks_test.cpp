/*
 * Checks the test that a drafted reply keeps to the days and times it was given. Token functions
 * reduce a text to a set of normalised time words, and the keeps functions compare the draft's set
 * with those of the instruction and the received mail.
 */
#include "KoravoCore/agent/mail_reply_time_checks.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using Tokens = std::set<std::string>;

struct ReplyCase {
  const char* draft;
  const char* instruction;
  const char* received;
  bool keeps;
};

TEST(ReplyTimeTokens, JapaneseAndEnglishTokenTables) {
  // Variants fold to one token, so that wording alone can't cause a mismatch: 本日 becomes 今日, 木曜日
  // becomes 木曜, and wide digits become ASCII. 半 adds no token of its own here.
  EXPECT_EQ(MailReplyFrame::japaneseTimeTokens("明日の１５時半、木曜日"), (Tokens{"明日", "15", "木曜"}));
  EXPECT_EQ(MailReplyFrame::japaneseTimeTokens("本日正午、来週の金曜"), (Tokens{"今日", "正午", "来週", "金曜"}));
  EXPECT_EQ(MailReplyFrame::japaneseTimeTokens("よろしくお願いします"), Tokens{});
  EXPECT_EQ(MailReplyFrame::englishTimeTokens("Let’s meet next Tuesday at 3 p.m."), (Tokens{"tuesday", "3", "pm"}));
  EXPECT_EQ(MailReplyFrame::englishTimeTokens("the 21st at 10:30"), (Tokens{"21", "10:30"}));
  // Number words count where they give a time: TWELVE after "at" becomes 12, while "one" in "one
  // meeting" below is ignored.
  EXPECT_EQ(MailReplyFrame::englishTimeTokens("May 5, may I? at TWELVE"), (Tokens{"may", "5", "12"}));
  EXPECT_EQ(MailReplyFrame::englishTimeTokens("one meeting next   week"), (Tokens{"next week"}));
  EXPECT_EQ(MailReplyFrame::englishTimeTokens("ＴＯＭＯＲＲＯＷ ３ＰＭ"), (Tokens{"tomorrow", "3", "pm"}));
}

TEST(ReplyTimeChecks, JapaneseTable) {
  // The rule works both ways. Each time in the draft must come from the instruction or the
  // received mail, and no time in the instruction may be lost. 3時半 equals 3時30分, but after a plain
  // 3時 the 30 is new and fails.
  const ReplyCase cases[] = {
      {"明日の15時に伺います。", "明日15時に伺います", "", true},
      {"明日の16時に伺います。", "明日15時に伺います", "", false},  // 16 said by nobody
      {"15時に伺います。", "明日15時に伺います", "", false},        // 明日 lost
      {"3時30分に伺います。", "3時半に", "", true},
      {"3時30分に伺います。", "3時に", "", false},
      {"来週の木曜日に伺います。", "伺いますと返信", "来週の木曜日はいかがですか", true},
      {"本日伺います。", "今日伺う", "", true},
      {"金曜日に。", "金曜に", "", true},
      {"１５時に", "15時に", "", true},
      {"承知しました。", "了解と返信", "", true},
  };
  for (const ReplyCase& c : cases) {
    EXPECT_EQ(MailReplyFrame::keepsJapaneseTimes(c.draft, c.instruction, c.received), c.keeps) << c.draft;
  }
}

TEST(ReplyTimeChecks, EnglishTable) {
  // "3:00 pm" and "3pm" count as the same time.
  const ReplyCase cases[] = {
      {"I will be there tomorrow at 3 PM.", "at 3pm tomorrow", "", true},
      {"I will be there tomorrow at 3:00 pm.", "at 3pm tomorrow", "", true},
      {"tomorrow at 4pm", "at 3pm tomorrow", "", false},
      {"See you at 3pm.", "at 3pm tomorrow", "", false},
      {"Friday works for me.", "say yes", "Does Friday work?", true},
      {"Sounds good.", "say yes", "", true},
  };
  for (const ReplyCase& c : cases) {
    EXPECT_EQ(MailReplyFrame::keepsEnglishTimes(c.draft, c.instruction, c.received), c.keeps) << c.draft;
  }
}

}  // namespace
}  // namespace koravo
