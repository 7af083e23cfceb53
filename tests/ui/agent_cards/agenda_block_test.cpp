/*
 * Checks what an agenda block shows for given days: which headers, times, tags and places appear,
 * where the parts of a row sit to the point, and what stands in for the rows when there are no
 * events. Each test sets a display locale, builds the block from plain data, lays it out and only
 * then reads texts and frames, because frames are not settled before layout. The expected clock
 * texts, day names and column widths all depend on the locale in force.
 */
#include "ui/agent_cards/agenda_block.h"

#include "tests/ui/agent_cards/calendar_fixture.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/agent_cards/tag_pill.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using test::item;
using test::wallTime;

// Year and month are fixed, so a test names a day by its number alone: 18 is Friday, Dec 18, 2026.
// The id is random because no test here looks a day up by it.
AgentBlock::AgendaDay agendaDay(int dayOfMonth, std::vector<AgentBlock::AgendaItem> items) {
  return {Uuid::random(), wallTime(2026, 12, dayOfMonth, 0, 0), std::move(items)};
}

TEST(AgendaBlock, OneDayListsItsEventsWithoutAHeader) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  AgendaBlock block(
      {agendaDay(17, {item("定例ミーティング", 10, 0, 11, 0, "仕事", "会議室A"), item("ランチ", 12, 0, 13, 0),
                      item("歯医者", 16, 30, 17, 15, std::nullopt, "駅前クリニック")})});
  test::layOut(block);
  EXPECT_EQ(block.emptyText(), nullptr);
  EXPECT_TRUE(block.dayHeaders().empty());
  const auto rows = block.rows();
  // Stops the test here if a row is absent, since the lines below index up to rows[2].
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0]->startTime()->text().toStdString(), "10:00");
  EXPECT_EQ(rows[0]->endTime()->text().toStdString(), "11:00");
  EXPECT_EQ(rows[0]->endTime()->colour(), AgentCardPalette::tertiary());
  EXPECT_EQ(rows[0]->title()->text().toStdString(), "定例ミーティング");
  // A row without a tag or a place has a null pointer there, so the pointer is asserted before it
  // is followed.
  ASSERT_NE(rows[0]->tag(), nullptr);
  EXPECT_EQ(rows[0]->tag()->label()->text().toStdString(), "仕事");
  EXPECT_EQ(rows[0]->tag()->fill(), AgentCardPalette::raised());
  ASSERT_NE(rows[0]->location(), nullptr);
  EXPECT_EQ(rows[0]->location()->text().toStdString(), "会議室A");
  EXPECT_EQ(rows[1]->tag(), nullptr);
  EXPECT_EQ(rows[1]->location(), nullptr);
  EXPECT_EQ(rows[2]->tag(), nullptr);
  EXPECT_EQ(rows[2]->startTime()->text().toStdString(), "16:30");

  for (const AgendaRow* row : rows) {
    // A 40-point time column, 10 points, then the card reaching the right edge with the bar at its left.
    EXPECT_EQ(row->timeColumn()->width(), 40);
    // All frames are brought into the block's coordinates, so parts nested at different depths can
    // be compared. The card's left edge is 40 + 10 = 50.
    const QRect card = test::frameIn(*row->card(), block);
    EXPECT_EQ(card.left(), 50);
    EXPECT_EQ(card.right(), block.rect().right());
    const QRect bar = test::frameIn(*row->bar(), block);
    EXPECT_EQ(bar.left(), card.left());
    EXPECT_EQ(bar.width(), 3);
    EXPECT_EQ(bar.top(), card.top() + 5);
    // Both bottoms are inclusive, so the bar is 10 points shorter than the card: a card from 0 to
    // 39 has its bar from 5 to 34, which is 30 of 40 points.
    EXPECT_EQ(bar.bottom(), card.bottom() - 5);
    // Times sit at the column's trailing edge.
    EXPECT_EQ(test::frameIn(*row->startTime(), block).right(), test::frameIn(*row->timeColumn(), block).right());
  }
  // QRect::bottom() is the last row of pixels inside, hence the extra 1: a row ending at 39 and
  // the next starting at 44 leave 44 - 39 - 1 = 4 points.
  EXPECT_EQ(test::frameIn(*rows[1], block).top() - test::frameIn(*rows[0], block).bottom() - 1, 4);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "agenda_block");
}

TEST(AgendaBlock, SeveralDaysGetHeadersAndEmptyDaysAreSkipped) {
  test::ScopedCardLocale locale(DisplayLanguage::English, "en_US");
  // Three days go in and the first has no events, so two headers and two rows are expected. rows()
  // runs on across the days: rows[0] belongs to the 18th and rows[1] to the 19th.
  AgendaBlock block({agendaDay(17, {}), agendaDay(18, {item("Design review", 14, 0, 15, 30, "Work", "Room 4")}),
                     agendaDay(19, {item("Dentist", 9, 0, 9, 45)})});
  test::layOut(block);
  ASSERT_EQ(block.dayHeaders().size(), 2U);
  EXPECT_EQ(block.dayHeaders()[0]->text().toStdString(), "Friday, Dec 18");
  EXPECT_EQ(block.dayHeaders()[1]->text().toStdString(), "Saturday, Dec 19");
  const auto rows = block.rows();
  ASSERT_EQ(rows.size(), 2U);
  // An English 12-hour locale widens the time column.
  EXPECT_EQ(rows[0]->timeColumn()->width(), 62);
  // The space before PM is U+202F, a narrow no-break space; an ordinary space would not compare
  // equal.
  EXPECT_EQ(rows[0]->startTime()->text(), QStringLiteral("2:00\u202FPM"));
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "agenda_block_days_en");

  // Two entries, one of them empty: the remaining day is still headed, in the locale's own form.
  test::ScopedCardLocale japanese(DisplayLanguage::Japanese, "ja_JP");
  AgendaBlock oneLeft({agendaDay(17, {}), agendaDay(18, {item("電話", 8, 0, 8, 30)})});
  test::layOut(oneLeft);
  // A single entry got no header in the first test, yet here one day with events is left and has
  // one. The number of entries passed in decides, not the number left after skipping.
  ASSERT_EQ(oneLeft.dayHeaders().size(), 1U);
  EXPECT_EQ(oneLeft.dayHeaders()[0]->text().toStdString(), "12月18日金曜日");
  EXPECT_EQ(oneLeft.rows()[0]->timeColumn()->width(), 40);
}

TEST(AgendaBlock, NoEventsShowsOnlyTheEmptyText) {
  struct Case {
    const char* name;
    std::vector<AgentBlock::AgendaDay> days;
  };
  // No days at all and days without events must end in the same view. The name also serves as the
  // screenshot's name, so it has to differ between cases.
  const Case cases[] = {{"agenda_block_empty", {}},
                        {"agenda_block_empty_days", {agendaDay(17, {}), agendaDay(18, {})}}};
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgendaBlock block(c.days);
    test::layOut(block);
    ASSERT_NE(block.emptyText(), nullptr);
    // Comparing the whole list of texts also fails on a stray header or label beside the message.
    EXPECT_EQ(test::textsOf(block), std::vector<std::string>{"予定はありません"});
    EXPECT_EQ(block.emptyText()->colour(), AgentCardPalette::secondary());
    EXPECT_TRUE(block.dayHeaders().empty());
    EXPECT_TRUE(block.rows().empty());
    test::saveBlockScreenshot(block, c.name);
  }
}

TEST(AgendaBlock, LongTitlesAndPlacesAreCutOnOneLineInsideTheCard) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  std::string longTitle;
  // Ten copies of a ten-character phrase give 100 characters, far more than one line holds.
  for (int i = 0; i < 10; ++i) longTitle += "とても長い会議の名前";
  const std::string longPlace = "Conference room on the twenty-seventh floor of the north tower, building C";
  std::vector<AgentBlock::AgendaItem> items;
  // Starts run from 8:00 to 19:00 and the last event ends at 20:00, so all twelve stay within one
  // day.
  for (int h = 0; h < 12; ++h)
    items.push_back(item(longTitle, 8 + h, 0, 9 + h, 0, "とても長いタグの名前です", longPlace));
  AgendaBlock block({agendaDay(17, items)});
  test::layOut(block);
  ASSERT_EQ(block.rows().size(), 12U);
  for (const AgendaRow* row : block.rows()) {
    // One line alone would also be true of a short title, so the truncation is checked as well.
    EXPECT_EQ(row->title()->shownLines().size(), 1);
    EXPECT_TRUE(row->title()->isTruncated());
    EXPECT_TRUE(row->location()->isTruncated());
  }
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "agenda_block_long");
}

}  // namespace
}  // namespace koravo
