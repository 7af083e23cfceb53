/*
 * Builds reminder blocks with short, absent, empty and very long content, lays each one out, and
 * checks the texts, colours and geometry that result. The display language is put in force before
 * a block is built, because the words for an absent date depend on it. Each block is also saved as
 * a screenshot under its case's name.
 */
#include "ui/agent_cards/reminder_block.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(ReminderBlock, DueTimeOrNoDateBesideTheBell) {
  struct Case {
    const char* name;
    DisplayLanguage language;
    std::optional<std::string> due;
    const char* shown;
  };
  const Case cases[] = {
      {"reminder_block", DisplayLanguage::Japanese, "12月18日 9:00", "12月18日 9:00"},
      {"reminder_block_no_date", DisplayLanguage::Japanese, std::nullopt, "日時なし"},
      {"reminder_block_no_date_en", DisplayLanguage::English, std::nullopt, "No date"},
      {"reminder_block_empty_due", DisplayLanguage::Japanese, "", ""},  // only an absent value is replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedCardLocale locale(c.language, "ja_JP");
    ReminderBlock block("牛乳を買う", c.due);
    test::layOut(block);
    EXPECT_EQ(block.title()->text().toStdString(), "牛乳を買う");
    EXPECT_EQ(block.due()->text().toStdString(), c.shown);
    EXPECT_EQ(block.due()->colour(), AgentCardPalette::secondary());
    EXPECT_EQ(block.bell()->icon(), Icon::bell);
    EXPECT_TRUE(block.bell()->isVisibleTo(&block));
    EXPECT_EQ(block.box()->fill(), AgentCardPalette::fill());
    EXPECT_EQ(block.box()->radius(), 10);
    // As wide as its content, not the card.
    EXPECT_EQ(block.box()->x(), 0);
    // Holds for this short title alone; the long title in the next test makes the box as wide as
    // the block.
    EXPECT_LT(block.box()->width(), block.width());
    EXPECT_EQ(block.circle()->geometry().topLeft(), QPoint(10, 10));
    // QRect::right() is the last column inside the circle, so the extra 1 turns the difference
    // into free pixels: a circle ending at column 33 and a title starting at 44 are 10 apart.
    EXPECT_EQ(block.title()->x() - block.circle()->geometry().right() - 1, 10);
    test::expectNothingOutside(block);
    test::saveBlockScreenshot(block, c.name);
  }
}

TEST(ReminderBlock, LongTitleWrapsWithTheCircleAtTheTop) {
  test::ScopedCardLocale locale(DisplayLanguage::English, "en_US");
  std::string title;
  // Eight sentences are enough to need more than three lines, and all must be shown, not cut off.
  for (int i = 0; i < 8; ++i) title += "Remember to send the signed contract back to the legal team before Friday. ";
  ReminderBlock block(title, "Tomorrow 9:00 AM");
  test::layOut(block);
  EXPECT_GT(block.title()->shownLines().size(), 3);
  EXPECT_FALSE(block.title()->isTruncated());
  EXPECT_EQ(block.box()->width(), block.width());
  EXPECT_EQ(block.circle()->geometry().topLeft(), QPoint(10, 10));
  EXPECT_GT(block.box()->height(), 100);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "reminder_block_long");
}

}  // namespace
}  // namespace koravo
