/*
 * Checks the card for a message that has not been sent: a bright bubble at the trailing edge with
 * a small caption under it. One table-driven test builds an OutgoingBlock for short, very long and
 * empty text, and applies the same colour, position and line checks to each.
 */
#include "ui/agent_cards/outgoing_block.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/bubble.h"
#include "ui/agent_cards/card_text.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

TEST(OutgoingBlock, BrightTrailingBubbleCaptionedNotSentYet) {
  struct Case {
    DisplayLanguage language;
    std::string text;
    const char* caption;
    const char* name;
  };
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "遅れます、10分ほどで着きます。Sorry, running ten minutes late. ";
  const Case cases[] = {{DisplayLanguage::Japanese, "今向かっています", "送る前", "outgoing_block"},
                        {DisplayLanguage::English, longText, "Not sent yet", "outgoing_block_long_en"},
                        {DisplayLanguage::Japanese, "", "送る前", "outgoing_block_empty"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the display language changes between cases; the region stays ja_JP, so the English
    // caption must come from the language.
    test::ScopedCardLocale locale(c.language, "ja_JP");
    OutgoingBlock block(c.text);
    test::layOut(block);
    EXPECT_EQ(block.caption()->text().toStdString(), c.caption);
    EXPECT_EQ(block.caption()->colour(), AgentCardPalette::tertiary());
    EXPECT_EQ(block.bubble()->label()->colour(), QColor(Qt::black));
    // The tolerance leaves room for rounding: 0.92 stored in 8 bits is 235/255, about 0.9216.
    EXPECT_NEAR(block.bubble()->fill().alphaF(), 0.92, 0.005);
    const QRect bubble = test::frameIn(*block.bubble(), block);
    const QRect caption = test::frameIn(*block.caption(), block);
    EXPECT_EQ(bubble.right(), block.rect().right());
    EXPECT_EQ(caption.right(), block.rect().right());
    // The free rows between the two: a bubble ending at row 49 and a caption starting at 53 leave
    // 3.
    EXPECT_EQ(caption.top() - bubble.bottom() - 1, 3);
    EXPECT_LE(block.bubble()->label()->shownLines().size(), 4);
    test::expectNothingOutside(block);
    test::saveBlockScreenshot(block, c.name);
  }
}

}  // namespace
}  // namespace koravo
