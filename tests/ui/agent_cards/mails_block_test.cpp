/*
 * Checks the mail list card: row contents, date wording, the opening spinner, hover and taps.
 * MailsBlock takes a scheduler, the rows, an open callback and the id of the mail being opened,
 * and the tests reach the rows and dividers through its list(). Times are offsets from
 * wallNow(scheduler), so the expected dates do not depend on the day the tests run. Rows are found
 * by position and their texts by object name, after layOut has given them their geometry.
 */
#include "ui/agent_cards/mails_block.h"

#include "tests/support/manual_scheduler.h"
#include "tests/ui/agent_cards/card_test_input.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/comet_spinner.h"
#include "ui/agent_cards/rounded_box.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace mails_block_test {

using test::click;
using test::keepPointerAway;
using test::named;
using test::wallNow;

using namespace std::chrono_literals;
using MailRow = AgentBlock::MailRow;

// The three rows cover the cases the tests need: an unread mail from an hour ago, a read one from
// the day before, and a read one with no date.
std::vector<MailRow> threeMails(AgentInstant now) {
  return {
      {"m1", "田中 太郎", "明日の打ち合わせについて", "資料を添付しました。ご確認ください。", now - 1h, true},
      {"m2", "Suzuki Hanako", "Re: 見積もりの件", "ありがとうございます", now - 26h, false},
      {"m3", "\"Newsletter\"", "Weekly digest", "This week in review", std::nullopt, false},
  };
}

TEST(MailsBlock, noRowsShowsOnlyTheEmptyText) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  // Declared before the block, so it is destroyed after it and outlives everything the block does
  // with it.
  test::ManualScheduler scheduler;
  MailsBlock block(scheduler, {}, {}, std::nullopt);
  test::layOut(block);
  // The whole list of texts is compared, so a stray heading or row text would fail the test too.
  EXPECT_EQ(test::textsOf(block), std::vector<std::string>{"該当するメールはありません"});
  EXPECT_TRUE(block.list()->rows().isEmpty());
  EXPECT_TRUE(block.list()->dividers().isEmpty());
  EXPECT_EQ(block.list()->emptyView()->colour(), AgentCardPalette::secondary());
  test::saveBlockScreenshot(block, "mails_block_empty");
}

TEST(MailsBlock, rowsShowSenderDateSubjectAndSnippetWithTwoDividersForThree) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  // Here now reads 9:00 on January 1. The first mail, 1 hour back, falls at 8:00 the same day; the
  // second, 26 hours back, falls at 7:00 on December 31 and so shows a date instead of a time.
  const auto now = wallNow(scheduler);
  MailsBlock block(scheduler, threeMails(now), {}, std::nullopt);
  test::layOut(block);
  const auto rows = block.list()->rows();
  ASSERT_EQ(rows.size(), 3);
  ASSERT_EQ(block.list()->dividers().size(), 2);
  // Divider i lies between rows i and i + 1, so three rows have two dividers and the loop may
  // safely look at rows[i + 1].
  for (int i = 0; i < 2; ++i) {
    const QRect divider = test::frameIn(*block.list()->dividers()[i], block);
    EXPECT_EQ(divider.height(), 1);
    // bottom() is the last pixel row of the mail row, so the divider must start on the very next
    // one, with no gap or overlap.
    EXPECT_EQ(divider.top(), test::frameIn(*rows[i], block).bottom() + 1) << "between rows " << i << " and " << i + 1;
    // The rule starts under the text column (past the 26-point avatar and its gap), not 36 points from the
    // highlight's edge, and stops where the text does.
    const CardDivider& rule = *block.list()->dividers()[i];
    // The divider widget is wider than the line it draws. Its left edge plus the leading inset is
    // where the line begins, which has to match the subject of the row below.
    EXPECT_EQ(divider.left() + rule.leadingInset(), test::frameIn(*named(*rows[i + 1], "subject"), block).left());
    // The same position in numbers: side padding, then 36 points, which is the 26-point avatar and
    // a gap of 10.
    EXPECT_EQ(divider.left() + rule.leadingInset(), CardList::kRowSidePadding + 36);
    // QRect::right() is the last pixel inside, so the block's own right edge is width() - 1. The
    // line must end one side padding before it.
    EXPECT_EQ(divider.right() - rule.trailingInset(), block.width() - 1 - CardList::kRowSidePadding);
  }
  EXPECT_EQ(named(*rows[0], "from")->text(), "田中 太郎");
  EXPECT_EQ(named(*rows[0], "date")->text(), "8:00") << "today: hour and minute";
  EXPECT_EQ(named(*rows[1], "date")->text(), "12月31日") << "yesterday: month and day";
  // A mail without a date gets no date view at all, rather than one with empty text.
  EXPECT_EQ(named(*rows[2], "date"), nullptr);
  EXPECT_EQ(named(*rows[2], "from")->shownLines().size(), 1);
  EXPECT_EQ(named(*rows[0], "subject")->text(), "明日の打ち合わせについて");
  EXPECT_EQ(named(*rows[0], "snippet")->colour(), AgentCardPalette::tertiary());

  // Unread: a dot, a bold sender and a semibold subject; read: no dot, semibold sender, regular subject.
  EXPECT_NE(rows[0]->findChild<RoundedBox*>("unreadDot"), nullptr);
  EXPECT_EQ(named(*rows[0], "from")->font().weight(), QFont::Bold);
  EXPECT_EQ(named(*rows[0], "subject")->font().weight(), QFont::DemiBold);
  EXPECT_EQ(rows[1]->findChild<RoundedBox*>("unreadDot"), nullptr);
  EXPECT_EQ(named(*rows[1], "from")->font().weight(), QFont::DemiBold);
  EXPECT_EQ(named(*rows[1], "subject")->font().weight(), QFont::Normal);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "mails_block_three");
}

TEST(MailsBlock, englishDatesUseTheLocalesClockAndMonthNames) {
  // With the zone set to UTC, the clock that reads 9:00 in the Japanese tests reads midnight on
  // January 1.
  test::ScopedCardLocale locale(DisplayLanguage::English, "en_US", "UTC");
  test::ManualScheduler scheduler;
  const auto now = wallNow(scheduler);
  EXPECT_EQ(MailsBlock::dateText(now + 30min, now).toStdString(), "12:30\u202fAM");
  // Two hours before midnight is already December 31. The choice between time and date follows the
  // calendar day, not the hours passed.
  EXPECT_EQ(MailsBlock::dateText(now - 2h, now).toStdString(), "Dec 31");
}

TEST(MailsBlock, longTextsStayOnOneLineInsideTheBlock) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  const auto now = wallNow(scheduler);
  std::string japanese;
  for (int i = 0; i < 12; ++i) japanese += "来週の定例会議の議題と資料の確認について";
  std::string english;
  for (int i = 0; i < 12; ++i) english += "Quarterly planning notes and follow-ups ";
  // Sender, subject and snippet are all far too long, and the row is unread with a date, so every
  // part competes for the width at once.
  MailsBlock block(scheduler, {{"a", "株式会社コラボ営業部 " + japanese, japanese, english, now, true}}, {},
                   std::nullopt);
  test::layOut(block);
  QWidget& row = *block.list()->rows().front();
  for (const char* name : {"from", "subject", "snippet"}) {
    EXPECT_EQ(named(row, name)->shownLines().size(), 1) << name;
    EXPECT_TRUE(named(row, name)->isTruncated()) << name;
  }
  const QRect date = test::frameIn(*named(row, "date"), block);
  // The last pixel column of the block is width() - 1. A long sender must give way instead of
  // pushing the date past it.
  EXPECT_LE(date.right(), block.width() - 1) << "the date keeps its place at the end";
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "mails_block_long_texts");
}

TEST(MailsBlock, onlyTheRowBeingOpenedShowsTheSpinner) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  const auto mails = threeMails(wallNow(scheduler));
  struct Case {
    std::optional<std::string> opening;
    // Index of the row expected to spin; -1 matches no row, since the loop counts from 0.
    int spinnerRow;
  };
  // An id that is in the list, no id, and an id that belongs to none of the rows. The last must
  // behave like no id.
  const Case cases[] = {{"m2", 1}, {std::nullopt, -1}, {"elsewhere", -1}};
  for (const auto& c : cases) {
    MailsBlock block(scheduler, mails, {}, c.opening);
    test::layOut(block);
    const auto rows = block.list()->rows();
    for (int i = 0; i < rows.size(); ++i) {
      // Comparing two booleans checks both directions: the spinner has to be in the expected row
      // and absent from the others.
      EXPECT_EQ(rows[i]->findChild<CometSpinner*>() != nullptr, i == c.spinnerRow)
          << c.opening.value_or("none") << " row " << i;
    }
    if (c.spinnerRow == 1) test::saveBlockScreenshot(block, "mails_block_opening");
  }
}

TEST(MailsBlock, hoverHighlightsOneRowAndALateLeaveDoesNotClearTheNext) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  // Moves the real pointer out of the way before the block exists, so that only the events sent
  // below can set the hover.
  keepPointerAway();
  MailsBlock block(scheduler, threeMails(wallNow(scheduler)), [](const std::string&) {}, std::nullopt);
  test::layOut(block);
  const auto rows = block.list()->rows();
  EXPECT_FALSE(block.list()->hovered().has_value());
  test::pointerEnters(*rows[0]);
  EXPECT_TRUE(rows[0]->highlighted());
  test::saveBlockScreenshot(block, "mails_block_hover");
  test::pointerEnters(*rows[1]);
  // Leaving row 0 must clear the hover only if row 0 still holds it. Row 1 has taken over by now,
  // so clearing without that check would remove the wrong highlight.
  test::pointerLeaves(*rows[0]);  // A's exit after B's enter
  // The list remembers the hovered row by mail id, not by its index.
  EXPECT_EQ(block.list()->hovered(), QString("m2"));
  EXPECT_FALSE(rows[0]->highlighted());
  EXPECT_TRUE(rows[1]->highlighted());
  test::pointerLeaves(*rows[1]);
  EXPECT_FALSE(block.list()->hovered().has_value());
}

TEST(MailsBlock, aTapAnywhereInARowOpensThatMailAndDoesNothingWithoutACallback) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  // The callback captures this by reference, so it has to be declared before the block that keeps
  // the callback.
  std::vector<std::string> opened;
  keepPointerAway();
  MailsBlock block(scheduler, threeMails(wallNow(scheduler)), [&](const std::string& id) { opened.push_back(id); },
                   std::nullopt);
  test::layOut(block);
  click(*block.list()->rows()[2]);
  // Exactly one entry: one tap opens one mail, with the id of the row that was hit.
  EXPECT_EQ(opened, std::vector<std::string>{"m3"});

  MailsBlock inert(scheduler, threeMails(wallNow(scheduler)), {}, std::nullopt);
  test::layOut(inert);
  click(*inert.list()->rows()[0]);  // no callback: nothing happens, nothing fails
  EXPECT_FALSE(inert.list()->hovered().has_value());
}

}  // namespace mails_block_test
}  // namespace koravo
