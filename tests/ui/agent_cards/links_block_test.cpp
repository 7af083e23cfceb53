/*
 * Checks a list of links: the texts and symbol of each row, the dividers between rows, the hovered
 * row and the callback a click makes. Blocks are built from link rows and an open callback, which
 * may be empty, and most checks go through block.list(). Clicks come from QTest, while hover
 * events are sent straight to a row, so a test controls the order in which they arrive.
 */
#include "ui/agent_cards/links_block.h"

#include "tests/ui/agent_cards/card_test_input.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_list.h"
#include "ui/icons/lucide_icon.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace koravo {
namespace {

// The second link has no profile, so its row must show two texts instead of three.
std::vector<AgentBlock::LinkRow> threeLinks() {
  return {{"l1", "社内Wiki", "wiki.example.com", "仕事"},
          {"l2", "Grafana dashboard", "grafana.example.net", std::nullopt},
          {"l3", "経費精算", "expense.example.jp", "Profile 2"}};
}

TEST(LinksBlock, RowsShowNameHostAndProfileWithDividersBetween) {
  LinksBlock block(threeLinks(), {});
  test::layOut(block);
  ASSERT_EQ(block.list()->rows().size(), 3U);
  EXPECT_EQ(test::textsOf(*block.list()->rows()[0]),
            (std::vector<std::string>{"社内Wiki", "wiki.example.com", "仕事"}));
  EXPECT_EQ(test::textsOf(*block.list()->rows()[1]),
            (std::vector<std::string>{"Grafana dashboard", "grafana.example.net"}));  // no profile
  const auto* symbol = block.list()->rows()[0]->findChild<LucideIcon*>();
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->icon(), Icon::externalLink);
  EXPECT_EQ(symbol->width(), 16);

  // Dividers stand between rows only, so three rows have two.
  ASSERT_EQ(block.list()->dividers().size(), 2U);
  for (qsizetype i = 0; i < 2; ++i) {
    const QRect divider = test::frameIn(*block.list()->dividers()[i], block);
    EXPECT_EQ(divider.height(), 1);
    // The text starts at the highlight's overhang; the divider's rule 26 points further in, under the name.
    EXPECT_EQ(divider.left() + block.list()->dividers()[i]->leadingInset(), LinksBlock::kHighlightOverhang + 26);
    // Row, divider and next row touch without gap or overlap: a row ending at pixel 30 puts the
    // divider at 31 and the next row at 32.
    EXPECT_EQ(divider.top(), test::frameIn(*block.list()->rows()[i], block).bottom() + 1);
    EXPECT_EQ(divider.bottom() + 1, test::frameIn(*block.list()->rows()[i + 1], block).top());
  }
  EXPECT_EQ(test::frameIn(*symbol, block).left(), LinksBlock::kHighlightOverhang);
  // Children come in creation order, and the name is the first text made in a row.
  const auto* name = block.list()->rows()[0]->findChildren<CardText*>().front();
  // The symbol takes 16 of the 26 points, which leaves 10 between it and the name.
  EXPECT_EQ(test::frameIn(*name, block).left(), LinksBlock::kHighlightOverhang + 26);
  // Padded 7 points above and below.
  EXPECT_EQ(test::frameIn(*name, block).top(), 7);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "links_block");
}

TEST(LinksBlock, NoRowsDrawNothing) {
  LinksBlock block({}, {});
  test::layOut(block);
  EXPECT_TRUE(block.list()->rows().empty());
  EXPECT_TRUE(block.list()->dividers().empty());
  EXPECT_TRUE(test::textsOf(block).empty());
  // No padding or divider may remain when there are no rows.
  EXPECT_EQ(block.height(), 0);
}

TEST(LinksBlock, HoverFollowsThePointerEvenWhenTheOldRowsExitComesLate) {
  LinksBlock block(threeLinks(), {});
  EXPECT_FALSE(block.list()->hovered().has_value());  // before the pointer of the test display can reach it
  test::layOut(block);
  const auto rows = block.list()->rows();
  test::pointerEnters(*rows[0]);
  EXPECT_EQ(block.list()->hovered(), "l1");
  test::saveBlockScreenshot(block, "links_block_hovered");
  test::pointerEnters(*rows[1]);
  test::pointerLeaves(*rows[0]);  // arrives after the next row's enter
  // The late leave belongs to a row that is no longer the hovered one, so it must not clear the
  // hover; the leave of the second row below does.
  EXPECT_EQ(block.list()->hovered(), "l2");
  test::pointerLeaves(*rows[1]);
  EXPECT_FALSE(block.list()->hovered().has_value());
}

TEST(LinksBlock, ClickAnywhereInARowOpensItsLinkOnlyWhenOpeningIsOffered) {
  std::vector<std::string> opened;
  // Records ids in click order. The vector is declared before the block, so it outlives the
  // callback that refers to it.
  LinksBlock block(threeLinks(), [&](const std::string& id) { opened.push_back(id); });
  test::layOut(block);
  const auto rows = block.list()->rows();
  // Both clicks land 2 points from a corner, away from the texts, to show that the whole row
  // reacts. The third row goes first, so the expected order cannot come from the list's own.
  QTest::mouseClick(rows[2], Qt::LeftButton, {}, QPoint(rows[2]->width() - 2, rows[2]->height() - 2));
  QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(opened, (std::vector<std::string>{"l3", "l1"}));

  LinksBlock closed(threeLinks(), {});
  test::layOut(closed);
  QTest::mouseClick(closed.list()->rows()[0], Qt::LeftButton, {}, QPoint(10, 10));  // nothing to call, nothing happens
  EXPECT_FALSE(closed.list()->rows().empty());
}

TEST(LinksBlock, LongNamesAndHostsAreCutOnOneLine) {
  std::vector<AgentBlock::LinkRow> rows;
  for (int i = 0; i < 15; ++i) {
    // Twenty wide letters lead each name, so it cannot fit beside the host and profile.
    rows.push_back({"id" + std::to_string(i), std::string(20, 'W') + "とても長いリンクの名前がここに入ります",
                    "a-very-long-subdomain-name." + std::to_string(i) + ".example.com",
                    "A browser profile with a long name"});
  }
  LinksBlock block(rows, {});
  test::layOut(block);
  EXPECT_EQ(block.list()->dividers().size(), 14U);
  for (QWidget* row : block.list()->rows()) {
    const auto texts = row->findChildren<CardText*>();
    // Guards the index below; each of these rows has a name, a host and a profile.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0]->isTruncated());
  }
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "links_block_long");
}

}  // namespace
}  // namespace koravo
