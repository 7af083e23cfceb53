/*
 * Checks the draft of a calendar event: its date, time and calendar, a timeline of the hours
 * around it, a note on overlaps and chips for the invitees. draftAt() supplies a draft on one
 * fixed day, which a test may alter before handing it to the block. The block takes the timeline's
 * hour height, gutter and top inset as arguments, and the expected grid positions are computed
 * from the same constants. Boxes, labels and lines are read after layOut, since their geometry
 * depends on the block's width.
 */
#include "ui/agent_cards/event_draft_block.h"

#include "tests/ui/agent_cards/calendar_fixture.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_block_view.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/flow_chips.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/agent_cards/tag_pill.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using test::item;
using test::wallTime;

constexpr double kHour = AgentBlockView::kHourHeight;
constexpr double kGutter = AgentBlockView::kGutter;
constexpr double kInset = AgentBlockView::kTopInset;

// Start and end fall on 17 December 2026, so the times alone place the draft. Invitees and missing
// names start empty; the closing text is the note for missing names, which stays unseen until
// there are some.
AgentBlock::EventDraft draftAt(int startHour, int startMinute, int endHour, int endMinute,
                               std::vector<AgentBlock::AgendaItem> sameDay = {}) {
  return {"企画会議",
          wallTime(2026, 12, 17, startHour, startMinute),
          wallTime(2026, 12, 17, endHour, endMinute),
          "仕事",
          {},
          {},
          std::move(sameDay),
          "アドレスが見つかりません"};
}

class EventDraftTest : public testing::Test {
 protected:
  // A test may set another language inside its body: that inner scope ends first, and this one
  // then restores the state from before the test.
  test::ScopedCardLocale locale_{DisplayLanguage::Japanese, "ja_JP"};
};

TEST_F(EventDraftTest, TimelineOfAnHourLongDraftWithoutConflicts) {
  // The shown window starts at 9:00, an hour before the draft. One event straddles that start and
  // the other ends at 8:00, which covers clipping and leaving out.
  EventDraftBlock block(draftAt(10, 0, 11, 0, {item("朝会", 8, 30, 9, 30), item("早朝", 7, 0, 8, 0)}), kHour, kGutter,
                        kInset);
  test::layOut(block);
  EXPECT_EQ(block.dateText()->text().toStdString(), "12月17日(木)");
  EXPECT_EQ(block.timeText()->text().toStdString(), "10:00–11:00");
  EXPECT_EQ(block.calendarPill()->label()->text().toStdString(), "仕事");
  EXPECT_EQ(test::frameIn(*block.calendarPill(), block).right(), block.rect().right());

  const DraftTimeline& timeline = *block.timeline();
  EXPECT_EQ(timeline.height(), 114);
  EXPECT_EQ(timeline.width(), block.width());
  const auto lines = timeline.gridLines();
  // Three hours need four lines, as the closing line at 12:00 is drawn too. It has no label, so
  // only three hour labels are expected below.
  ASSERT_EQ(lines.size(), 4U);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    EXPECT_EQ(lines[n], QRectF(kGutter, static_cast<double>(n) * kHour + kInset, block.width() - kGutter, 1));
  }
  std::vector<std::string> hours;
  for (const CardText* label : timeline.hourLabels()) {
    hours.push_back(label->text().toStdString());
    // right() + 1 is the first column after the label, so at least 6 points stay free before the
    // grid.
    EXPECT_LE(test::frameIn(*label, timeline).right() + 1, kGutter - 6);
  }
  EXPECT_EQ(hours, (std::vector<std::string>{"9時", "10時", "11時"}));

  ASSERT_NE(timeline.draftBox(), nullptr);
  // The draft starts one hour below the top of the window: its top of 41 lies 34 under the 7 of
  // the event clipped at 9:00.
  EXPECT_EQ(timeline.draftBox()->geometry(), QRect(38, 41, block.width() - 38, 32));
  EXPECT_EQ(timeline.draftBox()->outline(), AgentCardPalette::text());
  EXPECT_EQ(timeline.draftTitle()->text().toStdString(), "企画会議");
  // The early event is clipped to the grid's top; the one before the window is not drawn.
  ASSERT_EQ(timeline.events().size(), 1U);
  EXPECT_EQ(timeline.events()[0].box->geometry(), QRect(38, 7, block.width() - 38, 16));
  EXPECT_EQ(timeline.events()[0].title->text().toStdString(), "朝会");
  // The clipped event ends at 9:30, half an hour before the draft starts, so being drawn does not
  // make it a conflict.
  EXPECT_FALSE(timeline.hasConflicts());
  EXPECT_EQ(block.conflictNote(), nullptr);
  EXPECT_EQ(block.chips(), nullptr);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "event_draft_block");
}

TEST_F(EventDraftTest, ConflictShiftsTheDraftAndNamesTheFirstOverlap) {
  EventDraftBlock block(
      draftAt(10, 0, 11, 0,
              {item("後の予定", 11, 0, 12, 0), item("定例", 10, 30, 11, 30), item("来客", 9, 30, 10, 30)}),
      kHour, kGutter, kInset);
  test::layOut(block);
  const DraftTimeline& timeline = *block.timeline();
  ASSERT_NE(timeline.draftBox(), nullptr);
  const double area = block.width() - kGutter;
  const QRect box = timeline.draftBox()->geometry();
  // With a conflict the draft begins 40 percent into the area right of the gutter, so the event
  // beneath stays visible: an area of 300 would shift it by 120. The tolerance of 1 absorbs
  // rounding to whole pixels.
  EXPECT_NEAR(box.left(), kGutter + 0.4 * area, 1);
  EXPECT_EQ(box.right(), block.width() - 1);
  EXPECT_EQ(timeline.draftBox()->outline(), AgentCardPalette::accent());
  EXPECT_NEAR(timeline.draftBox()->outlineWidth(), 1.2, 1e-9);
  ASSERT_NE(block.conflictNote(), nullptr);
  EXPECT_EQ(block.conflictText()->text().toStdString(), "「定例」と重なっています");
  EXPECT_EQ(block.conflictText()->colour(), AgentCardPalette::accent());
  EXPECT_EQ(timeline.events().size(), 3U);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "event_draft_block_conflict");

  // Switches the language for what follows; the Japanese block has been checked by now, and the
  // English one has to be built after this line.
  test::ScopedCardLocale english(DisplayLanguage::English, "en_US");
  EventDraftBlock en(draftAt(10, 0, 11, 0, {item("Standup", 10, 30, 11, 30)}), kHour, kGutter, kInset);
  test::layOut(en);
  EXPECT_EQ(en.conflictText()->text().toStdString(), "Overlaps “Standup”");
  // The space before AM is U+202F, a narrow no-break space, so an ordinary space in the expected
  // text would fail.
  EXPECT_EQ(en.timeline()->hourLabels().front()->text(), QStringLiteral("9\u202FAM"));
  test::expectNothingOutside(en);
  test::saveBlockScreenshot(en, "event_draft_block_conflict_en");
}

TEST_F(EventDraftTest, ShortDraftKeepsAMinimumHeightAndABackwardsDraftDrawsNoBox) {
  AgentBlock::EventDraft ten = draftAt(10, 0, 10, 10);
  ten.title = "A ten-minute check-in with a title far too long for the little box it gets on the timeline";
  EventDraftBlock shortOne(ten, kHour, kGutter, kInset);
  test::layOut(shortOne);
  ASSERT_NE(shortOne.timeline()->draftBox(), nullptr);
  // An hour-long draft is 32 high, so ten minutes in proportion would be under 6; the minimum
  // raises that to 16.
  EXPECT_EQ(shortOne.timeline()->draftBox()->height(), 16);
  // Only the line that fits the 16-point box is shown, cut with an ellipsis.
  EXPECT_EQ(shortOne.timeline()->draftTitle()->shownLines().size(), 1);
  EXPECT_TRUE(shortOne.timeline()->draftTitle()->isTruncated());
  test::expectNothingOutside(shortOne);
  test::saveBlockScreenshot(shortOne, "event_draft_block_ten_minutes");

  // The end lies before the start, so there is no span to draw. The date, the hour labels and the
  // rest of the block must still appear.
  EventDraftBlock backwards(draftAt(11, 0, 10, 0, {item("朝会", 10, 0, 10, 30)}), kHour, kGutter, kInset);
  test::layOut(backwards);
  EXPECT_EQ(backwards.timeline()->draftBox(), nullptr);
  EXPECT_EQ(backwards.timeline()->hourLabels().size(), 3U);
  EXPECT_FALSE(backwards.dateText()->text().isEmpty());
  test::expectNothingOutside(backwards);
  test::saveBlockScreenshot(backwards, "event_draft_block_no_draft_box");
}

TEST_F(EventDraftTest, InviteesAreChipsAndMissingOnesAreDimmedWithTheNote) {
  AgentBlock::EventDraft d = draftAt(13, 0, 14, 0);
  d.invitees = {"佐藤 花子", "\"bob\""};
  d.missing = {"田中"};
  EventDraftBlock block(d, kHour, kGutter, kInset);
  test::layOut(block);
  ASSERT_NE(block.chips(), nullptr);
  const auto& chips = block.chips()->chips();
  // Invitees come first and missing names after them, so indexes 0 and 1 are invited and 2 is
  // missing.
  ASSERT_EQ(chips.size(), 3U);
  EXPECT_EQ(chips[0]->fill(), AgentCardPalette::fill());
  EXPECT_EQ(chips[0]->outlineWidth(), 0);
  EXPECT_EQ(chips[2]->fill().alpha(), 0);
  EXPECT_EQ(chips[2]->outline(), AgentCardPalette::stroke());
  EXPECT_EQ(chips[2]->findChild<CardText*>()->colour(), AgentCardPalette::tertiary());
  EXPECT_EQ(chips[0]->findChild<CardText*>()->colour(), AgentCardPalette::text());
  ASSERT_EQ(block.chips()->notes().size(), 1U);
  EXPECT_EQ(block.chips()->notes()[0]->text().toStdString(), "アドレスが見つかりません");
  // One chip per line, each as wide as its content.
  EXPECT_LT(test::frameIn(*chips[0], block).bottom(), test::frameIn(*chips[1], block).top());
  // Under half the width, so the chip is not stretched to fill its line.
  EXPECT_LT(chips[0]->width(), block.width() / 2);
  EXPECT_EQ(test::frameIn(*chips[1], block).top() - test::frameIn(*chips[0], block).bottom() - 1, 4);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "event_draft_block_invitees");
}

TEST_F(EventDraftTest, VeryLongTitlesAndManyInviteesStayInsideTheCard) {
  std::string longTitle;
  for (int i = 0; i < 12; ++i) longTitle += "四半期の事業計画についての長い打ち合わせ ";
  // The long title is also given to an overlapping event, so it ends up in the conflict note and
  // makes that wrap.
  AgentBlock::EventDraft d = draftAt(9, 0, 17, 0, {item(longTitle, 10, 0, 12, 0)});
  d.title = longTitle;
  d.calendar = "A calendar with a remarkably long name for testing";
  for (int i = 0; i < 12; ++i)
    d.invitees.push_back("Participant with a very long display name number " + std::to_string(i));
  d.missing = {std::string(120, 'M')};
  EventDraftBlock block(d, kHour, kGutter, kInset);
  test::layOut(block);
  ASSERT_NE(block.timeline()->draftBox(), nullptr);
  // The box spans eight hours and has height to spare, so it is the limit of two lines that cuts
  // the title.
  EXPECT_LE(block.timeline()->draftTitle()->shownLines().size(), 2);
  EXPECT_TRUE(block.timeline()->draftTitle()->isTruncated());
  // Twelve invitees and one missing name.
  EXPECT_EQ(block.chips()->chips().size(), 13U);
  EXPECT_GT(block.conflictText()->shownLines().size(), 1);  // the note wraps
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "event_draft_block_long");
}

}  // namespace
}  // namespace koravo
