/*
 * Checks how a message bubble picks its colours, limits its size and turns certain file names into
 * attachment chips. A bubble is built from its text and two flags, laid out at a given width, and
 * then asked for its label, fill and outline. Text bubbles are filled and have no outline, while
 * the chip has an outline and a transparent fill.
 */
#include "ui/agent_cards/bubble.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/icons/lucide_icon.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

// googletest builds a new fixture for each test, so the locale is in place before the body runs.
// The Japanese label expected on the chip relies on it.
class BubbleTest : public testing::Test {
 protected:
  test::ScopedCardLocale locale_{DisplayLanguage::Japanese, "ja_JP"};
};

TEST_F(BubbleTest, TextBubbleColoursFollowWhoWroteIt) {
  struct Case {
    const char* name;
    bool isMe;
    bool outgoing;
    QColor textColour;
    double fillOpacity;
  };
  // Text colour goes with the fill: white at 0.92 is nearly solid and takes black text, while 0.24
  // and 0.1 let the background through and take white.
  const Case cases[] = {{"bubble_outgoing", true, true, QColor(Qt::black), 0.92},
                        {"bubble_mine", true, false, QColor(Qt::white), 0.24},
                        {"bubble_theirs", false, false, QColor(Qt::white), 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bubble bubble("了解です、15時に行きます", c.isMe, c.outgoing);
    test::layOut(bubble, bubble.sizeHint().width());
    EXPECT_FALSE(bubble.isAttachment());
    EXPECT_EQ(bubble.label()->text().toStdString(), "了解です、15時に行きます");
    EXPECT_EQ(bubble.label()->colour(), c.textColour);
    EXPECT_EQ(bubble.fill().rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(bubble.fill().alphaF(), c.fillOpacity, 0.005);
    EXPECT_EQ(bubble.radius(), 12);
    EXPECT_EQ(bubble.outlineWidth(), 0);
    test::expectNothingOutside(bubble);
    test::saveBlockScreenshot(bubble, c.name);
  }
}

TEST_F(BubbleTest, LongTextStopsAtFourLinesAndTwoHundredNinetyPoints) {
  const std::string longText =
      "明日の会議の件ですが、資料の準備がまだ終わっていないので、午後からに変更できないでしょうか。"
      "Also the quarterly numbers need another look before we send them to the whole team, sorry. "
      "会議室は三階の大会議室を予約してあります。よろしくお願いします。";
  Bubble bubble(longText, false, false);
  // The offered 600 is wider than kMaxWidth, so the bubble has to limit itself.
  test::layOut(bubble, 600);
  EXPECT_LE(bubble.width(), Bubble::kMaxWidth);
  const auto lines = bubble.label()->shownLines();
  EXPECT_EQ(lines.size(), 4U);
  EXPECT_TRUE(bubble.label()->isTruncated());
  EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
  test::expectNothingOutside(bubble);
  test::saveBlockScreenshot(bubble, "bubble_long");
}

TEST_F(BubbleTest, FileNameIsAnOutlinedChipWithTheKindsLabelNotTheName) {
  Bubble chip("IMG_0001.HEIC", true, false);
  test::layOut(chip, chip.sizeHint().width());
  EXPECT_TRUE(chip.isAttachment());
  EXPECT_EQ(test::textsOf(chip), std::vector<std::string>{"写真"});
  EXPECT_EQ(chip.label()->colour(), AgentCardPalette::secondary());
  EXPECT_EQ(chip.fill().alpha(), 0);  // outlined, not filled, even for the user's own line
  EXPECT_EQ(chip.outline(), AgentCardPalette::stroke());
  EXPECT_EQ(chip.outlineWidth(), 1);
  const auto* symbol = chip.findChild<LucideIcon*>();
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->icon(), Icon::image);
  EXPECT_EQ(symbol->iconSize(), 12);
  test::expectNothingOutside(chip);
  test::saveBlockScreenshot(chip, "bubble_attachment");

  // An extension alone does not make a chip: this name, with a space in it, stays an ordinary text
  // bubble.
  Bubble notAChip("my report.pdf", false, false);
  EXPECT_FALSE(notAChip.isAttachment());
  EXPECT_EQ(notAChip.label()->text().toStdString(), "my report.pdf");
}

}  // namespace
}  // namespace koravo
