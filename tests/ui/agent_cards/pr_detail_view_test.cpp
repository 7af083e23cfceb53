/*
 * Checks the opened pull request view. failingPullRequest() supplies a fully filled PRDetail, and
 * each test either uses it whole or changes a copy before building a PRDetailView. The tests cover
 * the header with state and checks, the counts, the optional review line and check notes, and the
 * selectable body under them.
 */
#include "ui/agent_cards/pr_detail_view.h"

#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/code_host_marks.h"
#include "ui/agent_cards/styled_body.h"
#include "ui/icons/lucide_icon.h"

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace pr_detail_view_test {

// Fields are set by position, so the order matters: the three numbers after the branch are added
// lines, removed lines and changed files. The long title forces wrapping, and the two notes make
// order and position testable.
AgentBlock::PRDetail failingPullRequest() {
  AttributedString body(
      "このPRはエージェントカードの表示を改善します。\n\n- 長い件名を折り返す\n"
      "- 失敗したチェックを警告として出す");
  return {"pr-412",
          "koravo/voice",
          412,
          "エージェントカードのメール一覧とプルリクエスト一覧の表示を改善し、長いタイトルを折り返す",
          "tanaka",
          "open",
          "failed",
          {"ui-tests が失敗しています", "lint が失敗しています"},
          "feature/agent-cards",
          1520,
          34,
          12,
          std::string("レビュー: 修正を求められています"),
          body};
}

TEST(PRDetailView, aPullRequestWithFailingChecksShowsEveryPart) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  PRDetailView view(failingPullRequest());
  test::layOut(view);
  EXPECT_EQ(view.stateIcon()->icon(), Icon::gitPullRequest);
  EXPECT_EQ(view.stateLabel()->text(), "オープン");
  EXPECT_EQ(view.stateLabel()->colour(), AgentCardPalette::secondary());
  EXPECT_EQ(view.repositoryView()->text(), "koravo/voice #412");
  // Stops the test here if the icon is missing, because the next line dereferences it.
  ASSERT_NE(view.checksView()->iconView(), nullptr);
  EXPECT_EQ(view.checksView()->iconView()->icon(), Icon::x);
  EXPECT_GT(view.titleView()->shownLines().size(), 1);
  EXPECT_FALSE(view.titleView()->isTruncated());
  EXPECT_EQ(view.changeCountsView()->text(), QStringLiteral("+1520 \u221234"));
  EXPECT_EQ(view.fileCountView()->text(), "12 ファイル");
  ASSERT_NE(view.reviewView(), nullptr);
  EXPECT_EQ(view.reviewView()->text(), "レビュー: 修正を求められています");
  ASSERT_EQ(view.checkNoteViews().size(), 2);
  EXPECT_EQ(view.checkNoteViews()[0]->text(), "ui-tests が失敗しています");
  EXPECT_EQ(view.checkNoteViews()[1]->colour(), AgentCardPalette::accent());
  // Both frames are in the view's coordinates, so this says that the last note ends above the
  // body.
  EXPECT_LT(test::frameIn(*view.checkNoteViews()[1], view).bottom(), test::frameIn(*view.bodyView(), view).top());
  EXPECT_TRUE(view.bodyView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  test::expectNothingOutside(view);
  test::saveBlockScreenshot(view, "pr_detail_view_failing_checks");
}

TEST(PRDetailView, unknownStateReadsAsOpenAndNoReviewOrNotesGoStraightToTheDivider) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  auto pr = failingPullRequest();
  // A word outside the known states falls back to the icon and label of an open pull request.
  pr.state = "unknown";
  pr.checks.reset();
  pr.review.reset();
  pr.checkNotes.clear();
  PRDetailView view(pr);
  test::layOut(view);
  EXPECT_EQ(view.stateIcon()->icon(), Icon::gitPullRequest);
  EXPECT_EQ(view.stateLabel()->text(), "オープン");
  // The two missing values behave differently. The checks view stays and merely has no icon,
  // whereas a missing review leaves its view null, so callers must test reviewView() itself.
  EXPECT_EQ(view.checksView()->iconView(), nullptr);
  EXPECT_EQ(view.reviewView(), nullptr);
  EXPECT_TRUE(view.checkNoteViews().isEmpty());
  test::saveBlockScreenshot(view, "pr_detail_view_plain");
}

TEST(PRDetailView, stateLabelsOfTheFourWords) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  const std::pair<const char*, const char*> cases[] = {
      {"merged", "マージ済み"}, {"closed", "閉じた"}, {"draft", "下書き"}, {"open", "オープン"}};
  // No layOut here: the constructor already sets label and icon, and no geometry is read.
  for (const auto& [state, label] : cases) {
    auto pr = failingPullRequest();
    pr.state = state;
    PRDetailView view(pr);
    EXPECT_EQ(view.stateLabel()->text(), label) << state;
    // Compares with the shared mapping instead of a fixed icon, so the view cannot drift away from
    // pullRequestMark.
    EXPECT_EQ(view.stateIcon()->icon(), pullRequestMark(state).icon) << state;
  }
}

}  // namespace pr_detail_view_test
}  // namespace koravo
