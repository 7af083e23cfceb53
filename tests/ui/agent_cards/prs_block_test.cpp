/*
 * Checks the pull request and workflow run lists together with the functions that turn state words
 * into icons, colours and labels. The mapping functions are tested first with plain tables; the
 * block tests then look for the results in laid-out rows. PRsBlock rows react to hover and taps
 * and can show a spinner, while RunsBlock takes no callback and its rows stay passive. Row times
 * are offsets from wallNow(scheduler), which keeps texts such as "3 hr. ago" stable.
 */
#include "ui/agent_cards/prs_block.h"
#include "ui/agent_cards/runs_block.h"

#include "KoravoCore/i18n/strings.h"

#include "tests/support/manual_scheduler.h"
#include "tests/ui/agent_cards/card_test_input.h"
#include "tests/ui/agent_cards/card_test_support.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/code_host_marks.h"
#include "ui/agent_cards/comet_spinner.h"
#include "ui/icons/lucide_icon.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace prs_block_test {

using test::keepPointerAway;
using test::named;
using test::wallNow;

using namespace std::chrono_literals;
using PRRow = AgentBlock::PRRow;
using RunRow = AgentBlock::RunRow;

// Matching is case-sensitive and has no synonyms. Anything but the three known words, including an
// empty string or no value, gives no mark.
TEST(CodeHostMarks, checksMarkOnlyForTheExactWords) {
  struct Case {
    std::optional<std::string> state;
    std::optional<IconMark> mark;
  };
  const Case cases[] = {
      {"passed", IconMark{Icon::check, AgentCardPalette::secondary()}},
      {"failed", IconMark{Icon::x, AgentCardPalette::accent()}},
      {"running", IconMark{Icon::circleDashed, AgentCardPalette::tertiary()}},
      {"PASSED", std::nullopt},
      {"success", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checksMark(c.state), c.mark) << c.state.value_or("none");
    ChecksMark view(c.state);
    // The widget has to agree with the function: it has an icon exactly when checksMark returns a
    // mark.
    EXPECT_EQ(view.iconView() != nullptr, c.mark.has_value()) << c.state.value_or("none");
  }
}

TEST(CodeHostMarks, pullRequestAndRunStatesPickTheirIconColourAndLabel) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  struct PRCase {
    std::string state;
    Icon icon;
    QColor colour;
    QString label;
  };
  // The last two rows pin the fallback. An unknown word, or "Open" with a capital, gets the icon
  // and label of "open" but the secondary colour, so colour is the only thing that tells them
  // apart.
  const PRCase prs[] = {
      {"open", Icon::gitPullRequest, AgentCardPalette::text(), "オープン"},
      {"merged", Icon::gitMerge, AgentCardPalette::secondary(), "マージ済み"},
      {"closed", Icon::gitPullRequestClosed, AgentCardPalette::secondary(), "閉じた"},
      {"draft", Icon::gitPullRequestDraft, AgentCardPalette::secondary(), "下書き"},
      {"Open", Icon::gitPullRequest, AgentCardPalette::secondary(), "オープン"},
      {"reopened", Icon::gitPullRequest, AgentCardPalette::secondary(), "オープン"},
  };
  for (const auto& c : prs) {
    EXPECT_EQ(pullRequestMark(c.state), (IconMark{c.icon, c.colour})) << c.state;
    EXPECT_EQ(pullRequestStateLabel(c.state), c.label) << c.state;
  }
  struct RunCase {
    std::string state;
    Icon icon;
    QColor colour;
    // A colour, unlike the label in PRCase above, which is text.
    QColor label;
  };
  const QColor accent = AgentCardPalette::accent();
  const QColor tertiary = AgentCardPalette::tertiary();
  // Icon and label colours are chosen separately. "timed_out" and "startup_failure" share the
  // accent-coloured cross with "failure", but only "failure" also colours its label. Words not
  // recognised, such as "Failure", end up as a plain tertiary circle.
  const RunCase runs[] = {
      {"success", Icon::check, AgentCardPalette::secondary(), tertiary},
      {"failure", Icon::x, accent, accent},
      {"timed_out", Icon::x, accent, tertiary},
      {"startup_failure", Icon::x, accent, tertiary},
      {"in_progress", Icon::circleDashed, AgentCardPalette::text(), tertiary},
      {"queued", Icon::circleDashed, AgentCardPalette::text(), tertiary},
      {"waiting", Icon::circleDashed, AgentCardPalette::text(), tertiary},
      {"pending", Icon::circleDashed, AgentCardPalette::text(), tertiary},
      {"cancelled", Icon::circle, tertiary, tertiary},
      {"Failure", Icon::circle, tertiary, tertiary},
  };
  for (const auto& c : runs) {
    EXPECT_EQ(runMark(c.state), (IconMark{c.icon, c.colour})) << c.state;
    EXPECT_EQ(runLabelColour(c.state), c.label) << c.state;
  }
}

TEST(CodeHostMarks, textFormats) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  EXPECT_EQ(repositoryLine("koravo/voice", 1234), "koravo/voice #1234");
  EXPECT_EQ(changeCounts(120, 7), QStringLiteral("+120 \u22127"));
  const AgentInstant now = AgentInstant(std::chrono::seconds(1'797'429'900));
  // A missing time gives empty text, not a placeholder. The row tests below rely on this for their
  // age views.
  EXPECT_EQ(relativeTime(std::nullopt, now), "");
  EXPECT_EQ(relativeTime(now - 24h, now), "昨日");
}

// One row for each variation: open with passed checks, merged with no checks value, and closed
// with failed checks, a long title and no update time.
std::vector<PRRow> pullRequests(AgentInstant now) {
  return {
      {"pr-1", "koravo/voice", 412, "エージェントカードの表示を改善する", "tanaka", now - 3h, "open", "passed"},
      {"pr-2", "koravo/voice", 398, "Merge the settings window refactor", "suzuki", now - 50h, "merged", std::nullopt},
      {"pr-3", "koravo/mcp", 77,
       "A very long pull request title that goes on and on about fixing the socket framing and the reply pages",
       "sato", std::nullopt, "closed", "failed"},
  };
}

TEST(PRsBlock, rowsShowStateTitleMetaAndChecks) {
  test::ScopedCardLocale locale(DisplayLanguage::English, "en_US", "UTC");
  test::ManualScheduler scheduler;
  PRsBlock block(scheduler, pullRequests(wallNow(scheduler)), {}, std::nullopt);
  test::layOut(block);
  const auto rows = block.list()->rows();
  ASSERT_EQ(rows.size(), 3);
  ASSERT_EQ(block.list()->dividers().size(), 2);
  // The rule starts 26 points in from the text's edge: under the title, past the state column.
  const QRect divider = test::frameIn(*block.list()->dividers()[0], block);
  // The divider's left edge plus its inset is where the visible line starts. The state column
  // takes 26 points here, against 36 for the avatar column in the mail list.
  EXPECT_EQ(divider.left() + block.list()->dividers()[0]->leadingInset(), CardList::kRowSidePadding + 26);
  EXPECT_EQ(divider.left() + block.list()->dividers()[0]->leadingInset(),
            test::frameIn(*named(*rows[1], "title"), block).left());
  // The lookup returns null when a row has no state icon, as happens while a row shows its
  // spinner. None of these rows is being opened, so the results are used directly.
  auto icon = [](QWidget& row) { return row.findChild<LucideIcon*>("stateIcon"); };
  EXPECT_EQ(icon(*rows[0])->icon(), Icon::gitPullRequest);
  EXPECT_EQ(icon(*rows[1])->icon(), Icon::gitMerge);
  EXPECT_EQ(icon(*rows[2])->icon(), Icon::gitPullRequestClosed);
  EXPECT_EQ(named(*rows[0], "repo")->text(), "koravo/voice #412");
  EXPECT_EQ(named(*rows[0], "author")->text(), "tanaka");
  EXPECT_EQ(named(*rows[0], "age")->text(), "3 hr. ago");
  // 50 hours are two full days and 2 hours; the remainder is dropped.
  EXPECT_EQ(named(*rows[1], "age")->text(), "2 days ago");
  EXPECT_EQ(named(*rows[2], "age")->text(), "") << "no update time: an empty relative time";
  EXPECT_NE(rows[0]->findChild<ChecksMark*>("checks")->iconView(), nullptr);
  // The checks widget exists in this row too, so it can be dereferenced; only its icon is missing
  // when the pull request has no checks value.
  EXPECT_EQ(rows[1]->findChild<ChecksMark*>("checks")->iconView(), nullptr);
  EXPECT_EQ(rows[2]->findChild<ChecksMark*>("checks")->iconView()->icon(), Icon::x);
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "prs_block");
}

TEST(PRsBlock, aLongTitleIsCutAfterTwoLines) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  std::string title;
  // Eight copies are more than two lines can hold, so the title has to be both wrapped and cut.
  for (int i = 0; i < 8; ++i) title += "ソケットの受信ページの大きさを送る前に正確に測る";
  PRsBlock block(scheduler, {{"x", "koravo/voice", 9, title, "tanaka", std::nullopt, "draft", "running"}}, {},
                 std::nullopt);
  test::layOut(block, 300);
  CardText* shown = named(*block.list()->rows()[0], "title");
  EXPECT_EQ(shown->shownLines().size(), 2);
  EXPECT_TRUE(shown->isTruncated());
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "prs_block_long_title");
}

TEST(PRsBlock, theRowBeingOpenedShowsASpinnerInPlaceOfItsIcon) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  const auto prs = pullRequests(wallNow(scheduler));
  PRsBlock opening(scheduler, prs, {}, std::string("pr-2"));
  test::layOut(opening);
  const auto rows = opening.list()->rows();
  // The spinner replaces the icon instead of joining it: the row being opened has no state icon at
  // all, and the other rows have no spinner.
  EXPECT_EQ(rows[1]->findChild<LucideIcon*>("stateIcon"), nullptr);
  EXPECT_NE(rows[1]->findChild<CometSpinner*>(), nullptr);
  EXPECT_EQ(rows[0]->findChild<CometSpinner*>(), nullptr);
  test::saveBlockScreenshot(opening, "prs_block_opening");
  // The id is given when the block is built, so the finished state is checked on a second block
  // with the same rows and no id.
  PRsBlock done(scheduler, prs, {}, std::nullopt);
  test::layOut(done);
  EXPECT_NE(done.list()->rows()[1]->findChild<LucideIcon*>("stateIcon"), nullptr) << "the icon comes back";
}

TEST(PRsBlock, emptyListAndTapsAndHover) {
  test::ScopedCardLocale locale(DisplayLanguage::Japanese, "ja_JP");
  test::ManualScheduler scheduler;
  PRsBlock empty(scheduler, {}, {}, std::nullopt);
  test::layOut(empty);
  EXPECT_EQ(test::textsOf(empty), std::vector<std::string>{"PR はありません"});
  test::saveBlockScreenshot(empty, "prs_block_empty");

  std::vector<std::string> opened;
  keepPointerAway();
  PRsBlock block(scheduler, pullRequests(wallNow(scheduler)), [&](const std::string& id) { opened.push_back(id); },
                 std::nullopt);
  test::layOut(block);
  QWidget& row = *block.list()->rows()[1];
  // The three points are the local, scene and global positions. The test only needs the event to
  // arrive, so they are all the same.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  // sendEvent delivers at once, without the event loop, so the hover can be read on the next line.
  QApplication::sendEvent(&row, &enter);
  EXPECT_EQ(block.list()->hovered(), QString("pr-2"));
  const QPointF at(row.width() - 3, row.height() - 3);  // a corner far from any text
  // The release alone opens the row; no press is sent before it. The left button is the one that
  // changed, and no button is still held, hence NoButton as the second button argument.
  QMouseEvent release(QEvent::MouseButtonRelease, at, row.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&row, &release);
  // One release gives one callback, with the id of row 1.
  EXPECT_EQ(opened, std::vector<std::string>{"pr-2"});
}

// The first run has the same title and workflow, the second differs in both and failed, the third
// has no time, and the fourth was cancelled. The row test reads each of them by index.
std::vector<RunRow> runs(AgentInstant now) {
  return {
      {"r1", "koravo/voice", "CI", "CI", "main", "success", now - 10min},
      {"r2", "koravo/voice", "Fix flaky socket test", "CI", "fix/socket", "failure", now - 2h},
      {"r3", "koravo/voice", "Nightly build", "Nightly", "main", "timed_out", std::nullopt},
      {"r4", "koravo/voice", "Release", "Release", "v1.2", "cancelled", now - 24h},
  };
}

TEST(RunsBlock, rowsShowStatusTitleMetaAndLabelAndNeverReact) {
  test::ScopedCardLocale locale(DisplayLanguage::English, "en_US", "UTC");
  test::ManualScheduler scheduler;
  keepPointerAway();
  RunsBlock block(scheduler, runs(wallNow(scheduler)));
  test::layOut(block);
  const auto rows = block.list()->rows();
  ASSERT_EQ(rows.size(), 4);
  ASSERT_EQ(block.list()->dividers().size(), 3);
  // Runs have no highlight: their text lines up with the block's edges, the rule 26 points in, under the title.
  const QRect divider = test::frameIn(*block.list()->dividers()[0], block);
  // The inset is counted from the block's edge without the side padding that pull request rows
  // add, because run rows leave no space for a highlight.
  EXPECT_EQ(divider.left() + block.list()->dividers()[0]->leadingInset(), 26);
  EXPECT_EQ(test::frameIn(*named(*rows[1], "title"), block).left(), 26);
  EXPECT_EQ(block.list()->dividers()[0]->trailingInset(), 0);
  // The view is left out entirely, so code looking for "workflow" in a row has to expect null. The
  // second run keeps its view because its title differs.
  EXPECT_EQ(named(*rows[0], "workflow"), nullptr) << "a workflow equal to the title is not repeated";
  EXPECT_EQ(named(*rows[0], "branch")->text(), "main");
  EXPECT_EQ(named(*rows[0], "age")->text(), "10 min. ago");
  EXPECT_EQ(named(*rows[1], "workflow")->text(), "CI");
  EXPECT_EQ(named(*rows[2], "age")->text(), "");
  EXPECT_EQ(rows[1]->findChild<LucideIcon*>("statusIcon")->icon(), Icon::x);
  // Compare with the third run below: both show the cross, but "timed_out" keeps the quiet
  // tertiary label.
  EXPECT_EQ(named(*rows[1], "statusLabel")->colour(), AgentCardPalette::accent());
  EXPECT_EQ(rows[2]->findChild<LucideIcon*>("statusIcon")->icon(), Icon::x);
  EXPECT_EQ(named(*rows[2], "statusLabel")->colour(), AgentCardPalette::tertiary());
  EXPECT_EQ(rows[3]->findChild<LucideIcon*>("statusIcon")->icon(), Icon::circle);
  // Measures the icon's parent, not the icon itself, since the icon may sit away from the edge of
  // the column that holds it.
  EXPECT_EQ(test::frameIn(*rows[0]->findChild<LucideIcon*>("statusIcon")->parentWidget(), block).left(), 0)
      << "runs line up with the block's edge";

  QWidget& row = *rows[1];
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  // The same enter event that highlights a pull request row must leave a run row unchanged, with
  // neither a hovered id nor a highlight.
  QApplication::sendEvent(&row, &enter);
  EXPECT_FALSE(block.list()->hovered().has_value());
  EXPECT_FALSE(rows[1]->highlighted());
  test::expectNothingOutside(block);
  test::saveBlockScreenshot(block, "runs_block");

  RunsBlock empty(scheduler, {});
  test::layOut(empty);
  // This test runs in English, so the expected text is looked up through localized(). The pull
  // request test above runs in Japanese and can compare with the literal.
  EXPECT_EQ(test::textsOf(empty), std::vector<std::string>{localized("実行はありません")});
  test::saveBlockScreenshot(empty, "runs_block_empty");
}

}  // namespace prs_block_test
}  // namespace koravo
