/*
 * Drives the transcript view, its progress line and the comet spinner on a manual clock, so that
 * fades can be sampled at exact moments. setState() hands the view a whole new state, from which
 * it starts its cross-fade, dimming and progress row. advance() then moves time on, and the tests
 * read opacities, geometry or rendered pixels. Some tests activate the layout by hand, because Qt
 * otherwise applies a pending layout from the event loop.
 */
#include "ui/agent_cards/agent_transcript.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/comet_spinner.h"
#include "ui/agent_cards/progress_line.h"

#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "tests/ui/agent_cards/card_test_support.h"

#include <QLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace agent_transcript_test {

using namespace std::chrono_literals;
using State = AgentTranscript::State;

// Appends whole strings, so the unit may be a single user-perceived character made of several
// UTF-16 units. Zero or negative times gives an empty string.
QString repeated(const QString& unit, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// An empty result fails the test under the picture's name, but the test still runs on to its
// remaining checks.
void shoot(QWidget& view, const std::string& name) {
  EXPECT_FALSE(test::saveScreenshot(view, "agent_cards", name, QColor(24, 24, 28)).empty()) << name;
}

TEST(AgentTranscript, utteranceLineShowsTheTranscriptsLastCharactersOrAPlaceholder) {
  const QString ellipsis = QStringLiteral("\u2026");
  // A family emoji is one character made of seven code points.
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
  struct Case {
    const char* name;
    // Filled by position throughout: the words heard, the no-voice flag, the optional progress
    // label, then the flag that ends the dimming.
    State state;
    QString shown;
  };
  // The ellipsis comes on top of the 130 kept characters: X plus 130 loses the X and shows 131 in
  // all. A family emoji takes 11 UTF-16 units, so 131 of them are 1441 units, yet just one
  // character too many.
  const Case cases[] = {
      {"130 characters whole", {repeated("あ", 130), false, {}, false}, repeated("あ", 130)},
      {"131 keep the last 130", {"X" + repeated("あ", 130), false, {}, false}, ellipsis + repeated("あ", 130)},
      {"counted in user-perceived characters", {repeated(family, 131), false, {}, false},
       ellipsis + repeated(family, 130)},
      {"no voice", {"", true, {}, false}, "マイクに声が届いていません"},
      {"nothing heard yet", {"", false, {}, false}, "何か指示をしてください"},
      {"noVoice is ignored once words arrive", {"明日の予定", true, {}, false}, "明日の予定"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentTranscript::utteranceText(c.state), c.shown) << c.name;
  }
}

TEST(AgentTranscript, placeholderIsDimmedAndTheLineDimsWhileWorkingUntilUnderstood) {
  test::ManualScheduler scheduler;
  AgentTranscript view(scheduler);
  view.resize(360, 120);
  view.show();
  view.setState({"", true, {}, false});
  EXPECT_EQ(view.utteranceView()->text(), "マイクに声が届いていません");
  EXPECT_NEAR(view.shownLineOpacity(), 0.55, 1e-9);
  EXPECT_EQ(view.progressView(), nullptr);
  scheduler.advance(150ms);
  shoot(view, "agent_transcript_no_voice");

  view.setState({"明日の10時に田中さんと打ち合わせ", false, QString("予定を確認しています"), false});
  // Halfway through, the opacity is still above 0.6, so the dimming comes down from a brighter
  // value and does not climb from the placeholder's 0.55.
  scheduler.advance(100ms);
  EXPECT_GT(view.shownLineOpacity(), 0.6);
  EXPECT_LT(view.shownLineOpacity(), 1.0);
  scheduler.advance(100ms);
  EXPECT_NEAR(view.shownLineOpacity(), 0.6, 1e-9);
  ASSERT_NE(view.progressView(), nullptr);
  EXPECT_EQ(view.progressView()->label(), "予定を確認しています");
  shoot(view, "agent_transcript_working");

  view.setState({"明日の10時に田中さんと打ち合わせ", false, QString("予定を確認しています"), true});
  EXPECT_NEAR(view.shownLineOpacity(), 0.6, 1e-9) << "the fade starts where the line stands";
  scheduler.advance(100ms);
  // A linear fade from 0.6 to 1.0 would stand at 0.8 after 100 of its 200 ms, so ease-out has to
  // be past that.
  const double halfway = view.shownLineOpacity();
  EXPECT_GT(halfway, 0.8) << "ease-out covers most of the way in the first half";
  EXPECT_LT(halfway, 1.0);
  scheduler.advance(100ms);
  EXPECT_NEAR(view.shownLineOpacity(), 1.0, 1e-9);
  EXPECT_NEAR(view.utteranceView()->textOpacity(), 1.0, 1e-9);
  shoot(view, "agent_transcript_understood");
}

TEST(AgentTranscript, aNewTextCrossFadesWithTheOldOneOverAHundredAndTwentyMilliseconds) {
  test::ManualScheduler scheduler;
  AgentTranscript view(scheduler);
  view.resize(360, 120);
  view.show();
  view.setState({"明日の", false, {}, false});
  // Lets the first text finish appearing, so that the next change starts from a settled line.
  scheduler.advance(200ms);
  EXPECT_FALSE(view.previousUtteranceView()->isVisible());

  view.setState({"明日の会議", false, {}, false});
  EXPECT_EQ(view.utteranceView()->text(), "明日の会議");
  ASSERT_TRUE(view.previousUtteranceView()->isVisible());
  EXPECT_EQ(view.previousUtteranceView()->text(), "明日の");
  // Old and new text share one rectangle, so one dissolves into the other in place. Their
  // opacities add up to 1 on the way.
  EXPECT_EQ(view.previousUtteranceView()->geometry(), view.utteranceView()->geometry());
  EXPECT_NEAR(view.utteranceView()->textOpacity(), 0.0, 1e-9);
  EXPECT_NEAR(view.previousUtteranceView()->textOpacity(), 1.0, 1e-9);
  scheduler.advance(64ms);
  const double incoming = view.utteranceView()->textOpacity();
  EXPECT_GT(incoming, 0.0);
  EXPECT_LT(incoming, 1.0);
  EXPECT_NEAR(view.previousUtteranceView()->textOpacity(), 1.0 - incoming, 1e-9);
  // 64 + 64 = 128 ms, just past the 120 ms of the fade.
  scheduler.advance(64ms);
  EXPECT_NEAR(view.utteranceView()->textOpacity(), 1.0, 1e-9);
  EXPECT_FALSE(view.previousUtteranceView()->isVisible());

  view.setState({"明日の会議", false, QString("探しています"), false});
  EXPECT_FALSE(view.previousUtteranceView()->isVisible()) << "the same words do not cross-fade";
}

TEST(AgentTranscript, progressRowSitsBelowTheLineAndFadesOutBeforeLeaving) {
  test::ManualScheduler scheduler;
  AgentTranscript view(scheduler);
  view.resize(360, 200);
  view.show();
  view.setState({"メールを確認して", false, QString("メールを探しています"), false});
  scheduler.advance(200ms);
  ASSERT_NE(view.progressView(), nullptr);
  EXPECT_NEAR(view.progressOpacity(), 1.0, 1e-9);
  const QRect line = view.utteranceView()->geometry();
  const QRect progress = view.progressView()->geometry();
  // bottom() is the last pixel row inside the line, so + 1 gives the first row beneath it. A line
  // covering rows 0 to 19 puts the progress row at 28.
  EXPECT_EQ(progress.top(), line.bottom() + 1 + 8) << "8 points below the utterance line";
  EXPECT_EQ(progress.left(), line.left());
  EXPECT_EQ(line.height(), view.utteranceView()->heightForWidth(line.width())) << "the line takes only its own height";
  EXPECT_EQ(line.width(), view.width()) << "as wide as offered";
  EXPECT_EQ(view.progressView()->spinner()->width(), 13);

  view.setState({"メールを確認して", false, QString("本文を読んでいます"), false});
  EXPECT_EQ(view.progressView()->label(), "本文を読んでいます");

  // Dropping the label starts a fade instead of removing the row at once. At 90 ms it is partly
  // visible; by 210 ms it has gone and progressView() is null again.
  view.setState({"メールを確認して", false, {}, true});
  ASSERT_NE(view.progressView(), nullptr) << "still fading out";
  scheduler.advance(90ms);
  EXPECT_GT(view.progressOpacity(), 0.0);
  EXPECT_LT(view.progressOpacity(), 1.0);
  scheduler.advance(120ms);
  EXPECT_EQ(view.progressView(), nullptr);
  EXPECT_NEAR(view.shownLineOpacity(), 1.0, 1e-9);
}

// Compares rendered pixels with the reported opacity, which catches a row that reports its fade
// correctly but is painted elsewhere or at full strength.
TEST(AgentTranscript, progressRowIsDrawnInItsPlaceAtTheOpacityOfItsFade) {
  test::ManualScheduler scheduler;
  AgentTranscript view(scheduler);
  view.resize(360, 120);
  view.show();
  view.setState({"メールを確認して", false, QString("メールを探しています"), false});
  // Applies the pending layout now, because the label's frame is measured next and has to be
  // final.
  view.layout()->activate();
  ASSERT_NE(view.progressView(), nullptr);
  const QRect label = test::frameIn(*view.progressView()->labelView(), view);
  // Everything under the row, down to the view's bottom edge, where nothing is placed.
  const QRect below(0, test::frameIn(*view.progressView(), view).bottom() + 4, view.width(), view.height());
  // qGray() gives (11 × 38 + 16 × 40 + 5 × 46) / 32 = 40, so an unlit area may reach 42 and the
  // half-faded label must exceed 70. White at 0.75 over this background comes to about 201, which
  // leaves room above the limit of 170.
  const int background = qGray(QColor(38, 40, 46).rgb());

  EXPECT_LE(test::brightestIn(test::renderedLikeScreenshot(view), label), background + 2) << "not faded in yet";
  scheduler.advance(45ms);
  ASSERT_GT(view.progressOpacity(), 0.3);
  ASSERT_LT(view.progressOpacity(), 0.9);
  const int halfway = test::brightestIn(test::renderedLikeScreenshot(view), label);
  scheduler.advance(200ms);
  const QImage shown = test::renderedLikeScreenshot(view);
  const int full = test::brightestIn(shown, label);
  EXPECT_GT(full, 170) << "white at 0.75";
  EXPECT_GT(halfway, background + 30);
  EXPECT_LT(halfway, full - 20) << "drawn at the fade's opacity";
  EXPECT_LE(test::brightestIn(shown, below), background + 2) << "nothing drawn below the row";
  shoot(view, "agent_transcript_progress");
}

// Two limits act in turn: the text is first cut to its last 130 characters behind a leading
// ellipsis, then the label shows at most six lines of what remains.
TEST(AgentTranscript, aLongTranscriptWrapsToSixLinesAtMostAndKeepsItsEnd) {
  test::ManualScheduler scheduler;
  AgentTranscript view(scheduler);
  view.resize(300, 260);
  view.show();
  // 57 × 4 + 3 = 231 characters, so the front is cut away while END survives.
  const QString english = repeated("please reply to the last mail from Suzuki and say thanks ", 4) + "END";
  view.setState({english, false, {}, false});
  scheduler.advance(150ms);
  view.layout()->activate();
  const QStringList lines = view.utteranceView()->shownLines();
  EXPECT_LE(lines.size(), 6);
  EXPECT_GT(lines.size(), 1);
  EXPECT_TRUE(view.utteranceView()->text().endsWith("END"));
  EXPECT_TRUE(view.utteranceView()->text().startsWith(QStringLiteral("\u2026")));
  for (const QString& line : lines) {
    // A wrapped line can keep the space it was broken at, which takes up width without showing, so
    // it is trimmed before measuring.
    EXPECT_LE(view.utteranceView()->fontMetrics().horizontalAdvance(line.trimmed()), 300) << line.toStdString();
  }
  shoot(view, "agent_transcript_long_english");

  // 21 × 10 = 210 characters, cut to 130. At this width the wide glyphs still need more than six
  // lines, so the label adds an ellipsis of its own at the end of the last one.
  view.setState({repeated("鈴木さんからの最後のメールにお礼を返信して", 10), false, {}, false});
  scheduler.advance(150ms);
  view.layout()->activate();
  EXPECT_EQ(view.utteranceView()->shownLines().size(), 6);
  EXPECT_TRUE(view.utteranceView()->isTruncated());
  EXPECT_TRUE(view.utteranceView()->shownLines().last().endsWith(QChar(0x2026)));
  EXPECT_LE(view.utteranceView()->geometry().bottom(), view.height());
  shoot(view, "agent_transcript_long_japanese");
}

TEST(ProgressLine, isOneLineWithSpinnerSevenPointsBeforeTheLabel) {
  test::ManualScheduler scheduler;
  ProgressLine line(scheduler, QString(repeated("会議のリンクを作成しています", 8)));
  line.resize(240, 20);
  line.show();
  line.layout()->activate();
  EXPECT_EQ(line.labelView()->shownLines().size(), 1);
  EXPECT_TRUE(line.labelView()->isTruncated());
  // With a 13-wide spinner at x = 0, right() is 12 and the label starts at 12 + 1 + 7 = 20.
  EXPECT_EQ(line.labelView()->geometry().left(), line.spinner()->geometry().right() + 1 + 7);
  EXPECT_EQ(line.accessibleName(), line.label());
  EXPECT_NEAR(line.labelView()->colour().alphaF(), 0.75, 0.01);
  shoot(line, "progress_line_long");

  line.setLabel("完了");
  EXPECT_NEAR(line.labelView()->textOpacity(), 0.0, 1e-9) << "a new label fades in";
  scheduler.advance(160ms);
  EXPECT_NEAR(line.labelView()->textOpacity(), 1.0, 1e-9);
}

TEST(CometSpinner, turnsOnceInNineTenthsOfASecondOrPulsesWithReducedMotion) {
  struct Case {
    double t;
    bool reduce;
    double angle;
    double opacity;
  };
  // The turning rows follow 360 × (t mod 0.9) / 0.9, so 1.125 s is 0.225 / 0.9 of a turn, or 90
  // degrees. The reduced-motion rows fit 0.55 + 0.45 × |sin 2t|: at π/12 the sine is 0.5, which
  // gives 0.775. The effect not in use rests at opacity 1 or angle 0.
  const Case cases[] = {
      {0.0, false, 0, 1},
      {0.45, false, 180, 1},
      {0.9, false, 0, 1},
      {1.125, false, 90, 1},
      {0.0, true, 0, 0.55},
      {std::numbers::pi / 4, true, 0, 1.0},
      {std::numbers::pi / 2, true, 0, 0.55},
      {std::numbers::pi / 12, true, 0, 0.55 + 0.45 * 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(CometSpinner::rotationDegrees(c.t, c.reduce), c.angle, 1e-6) << c.t << " reduce " << c.reduce;
    EXPECT_NEAR(CometSpinner::pulseOpacity(c.t, c.reduce), c.opacity, 1e-6) << c.t << " reduce " << c.reduce;
  }
}

TEST(CometSpinner, redrawsEveryFrameFromTheClockEvenWhenStill) {
  test::ManualScheduler scheduler;
  CometSpinner spinner(scheduler, 13);
  EXPECT_EQ(spinner.size(), QSize(13, 13));
  EXPECT_TRUE(spinner.testAttribute(Qt::WA_TransparentForMouseEvents));
  spinner.show();
  const double before = spinner.rotationDegrees();
  scheduler.advance(300ms);
  // 300 ms is a third of the 900 ms turn, hence 120 degrees. Adding 360 before fmod keeps the
  // difference positive when the angle has wrapped, as in 60 - 300 + 360 = 120.
  EXPECT_NEAR(std::fmod(spinner.rotationDegrees() - before + 360, 360), 120, 1e-3);
  const long frames = spinner.frameClock().frames();
  // 18 frames in 300 ms is a rate of 60 per second.
  EXPECT_GE(frames, 18);
  shoot(spinner, "comet_spinner");

  spinner.setReduceMotion(true);
  scheduler.advance(300ms);
  EXPECT_EQ(spinner.rotationDegrees(), 0);
  EXPECT_GE(spinner.pulseOpacity(), 0.55);
  EXPECT_GT(spinner.frameClock().frames(), frames) << "the pulse keeps redrawing";
  shoot(spinner, "comet_spinner_reduced_motion");
  // Hiding has to stop the frame clock, or it would go on ticking for a spinner that is not on
  // screen.
  spinner.hide();
  EXPECT_FALSE(spinner.frameClock().running());
}

}  // namespace agent_transcript_test
}  // namespace koravo
