/*
 * Checks the card that sums up a pull request before merging. MergeCheckBlock takes a MergeSummary
 * and shows its check, review and method texts unchanged as status lines, followed by one
 * accent-coloured view per reason. The first test uses the full summary; the second strips the
 * optional parts from a copy and checks that the box shrinks to match.
 */
#include "ui/agent_cards/merge_check_block.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace merge_check_block_test {

// The title and the second reason are long on purpose, so the tests can tell wrapping from cutting
// off.
AgentBlock::MergeSummary summary() {
  return {"koravo/voice",
          412,
          "Improve the agent card's mail and pull-request lists so that long titles wrap instead of being cut off",
          "feature/agent-cards",
          1520,
          34,
          "CI: 2 件失敗",
          "レビュー: 未承認",
          std::string("スカッシュしてマージ"),
          {"CI が失敗しています。",
           "承認されていません。マージする前にレビューを受けてください。とても長い理由がここに続きます。"}};
}

TEST(MergeCheckBlock, showsTheSummaryAsGivenWithEachReasonAsAWarning) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  MergeCheckBlock block(summary());
  test::layOut(block);
  EXPECT_EQ(block.repositoryView()->text(), "koravo/voice #412");
  EXPECT_GT(block.titleView()->shownLines().size(), 1);
  EXPECT_FALSE(block.titleView()->isTruncated());
  EXPECT_EQ(block.changeCountsView()->text(), QStringLiteral("+1520 \u221234"));
  // Order is checks, review, method. The method is optional and comes last, so dropping it leaves
  // the first two indexes unchanged.
  ASSERT_EQ(block.statusLines().size(), 3);
  EXPECT_EQ(block.statusLines()[0]->text(), "CI: 2 件失敗");
  EXPECT_EQ(block.statusLines()[2]->text(), "スカッシュしてマージ");
  ASSERT_EQ(block.reasonViews().size(), 2);
  EXPECT_EQ(block.reasonViews()[1]->colour(), AgentCardPalette::accent());
  EXPECT_FALSE(block.reasonViews()[1]->isTruncated()) << "reasons wrap";
  EXPECT_EQ(block.box()->width(), block.width()) << "stretched to the full width";
  EXPECT_EQ(test::frameIn(*block.repositoryView(), block).top() >= 10, true);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "merge_check_block");
}

TEST(MergeCheckBlock, withoutMethodAndReasonsItEndsAfterTwoLines) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  auto s = summary();
  s.method.reset();
  s.reasons.clear();
  MergeCheckBlock block(s);
  test::layOut(block);
  ASSERT_EQ(block.statusLines().size(), 2);
  EXPECT_EQ(block.statusLines()[1]->text(), "レビュー: 未承認");
  EXPECT_TRUE(block.reasonViews().isEmpty());
  // bottom() + 1 turns the last pixel row into a height, and 10 is the padding: a line ending at
  // row 89 needs a box 100 high. Comparing a position in the block with the box's height works
  // because the box starts at the block's top.
  EXPECT_EQ(test::frameIn(*block.statusLines()[1], block).bottom() + 1 + 10, block.box()->height())
      << "the box ends 10 below the last line";
  test::saveBlockScreenshot(block, "merge_check_block_clean");
}

}  // namespace merge_check_block_test
}  // namespace koravo
