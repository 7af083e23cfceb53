/*
 * Checks the capsule's bar heights, shake, text limits and minimum size, then how its size moves
 * from one status to the next. The first group mostly calls static functions or a HUDView without
 * a scheduler, where no time needs to pass. The resize group gives the view a ManualScheduler,
 * shows it, lets Qt's events settle, sets a new presentation and advances the clock frame by
 * frame. The order matters: a view that is not yet shown, has reduced motion or has no clock jumps
 * to its ideal size instead of springing.
 */
#include "ui/hud/hud_view.h"
#include "ui/hud/waveform_bars.h"
#include "ui/icons/lucide_icon.h"

#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "ui/agent_cards/card_motion.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

namespace koravo {
namespace {

using Trailing = HUDPresentation::Trailing;

TEST(WaveformBars, barHeightsFollowTheLevelInDecibels) {
  struct Case {
    const char* name;
    float level;
    bool active;
    std::array<double, 5> heights;
  };
  // The cases hold both ends of the range. At -55 dBFS and below each bar is 3 high. From -30 dBFS
  // up the middle bar is 18 and its neighbours are lower: 3 + 15 * 0.725 = 13.875, and 3 + 15 *
  // 0.45 = 9.75 at the outside. A level of 0.1 is 20 * log10(0.1) = -20 dBFS, so it is already
  // full.
  const Case cases[] = {
      {"-20 dBFS", 0.1F, true, {9.75, 13.875, 18, 13.875, 9.75}},
      {"silence", 0.0F, true, {3, 3, 3, 3, 3}},
      {"negative level", -0.5F, true, {3, 3, 3, 3, 3}},
      {"-55 dBFS and below", std::pow(10.0F, -55.0F / 20.0F), true, {3, 3, 3, 3, 3}},
      {"-30 dBFS fills the middle bar", std::pow(10.0F, -30.0F / 20.0F), true, {9.75, 13.875, 18, 13.875, 9.75}},
      {"louder than full stays full", 1.0F, true, {9.75, 13.875, 18, 13.875, 9.75}},
      {"inactive ignores the level", 0.5F, false, {3, 3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 5; ++i) {
      // The tolerance absorbs float rounding in levels made with std::pow, which may land just
      // beside the exact decibel limit.
      EXPECT_NEAR(WaveformBars::barHeight(i, c.level, c.active), c.heights[static_cast<size_t>(i)], 1e-3)
          << c.name << " bar " << i;
    }
  }
  WaveformBars bars;
  EXPECT_EQ(bars.size(), QSize(27, 18));
}

// The argument is progress from 0 to 1. The samples fit 5 * sin(4 * pi * t): at 0.125 the sine is
// 1, giving 5, and at 0.375 it is -1, giving -5.
TEST(HUDView, shakeSwingsTwiceAndReturnsToRest) {
  EXPECT_NEAR(HUDView::shakeOffset(0), 0, 1e-9);
  EXPECT_NEAR(HUDView::shakeOffset(0.125), 5, 1e-9);
  EXPECT_NEAR(HUDView::shakeOffset(0.375), -5, 1e-9);
  EXPECT_NEAR(HUDView::shakeOffset(1), 0, 1e-9);
}

// Fields not passed in keep their defaults, so two calls with the same arguments describe the same
// status.
HUDPresentation presentation(Icon icon, Trailing trailing, std::string text = {}) {
  HUDPresentation p;
  p.icon = icon;
  p.trailing = trailing;
  p.text = std::move(text);
  return p;
}

TEST(HUDView, failuresShakeOnceUnlessMotionIsReduced) {
  HUDView view;
  const auto failure = presentation(Icon::circleAlert, Trailing::failure, "マイクが見つかりません");
  view.setPresentation(failure);
  EXPECT_EQ(view.shakeCount(), 0) << "not at first appearance";
  // A different status has to come between, since only a change into failure counts as a reason to
  // shake.
  view.setPresentation(presentation(Icon::mic, Trailing::bars));
  view.setPresentation(failure);
  EXPECT_EQ(view.shakeCount(), 1);
  view.setPresentation(failure);
  EXPECT_EQ(view.shakeCount(), 1) << "the same status again is no change";

  HUDView calm;
  // Set before any presentation, so the same change from bars to failure that shook above finds
  // motion already reduced.
  calm.setReduceMotion(true);
  calm.setPresentation(presentation(Icon::mic, Trailing::bars));
  calm.setPresentation(failure);
  EXPECT_EQ(calm.shakeCount(), 0);
}

TEST(HUDView, aLongFailureIsOneLineCutAtFourHundredPoints) {
  HUDView view;
  const std::string reason(300, 'x');
  // Two 300-character halves joined by a line break test both rules at once: the break must go,
  // and the rest must be cut with an ellipsis (U+2026).
  view.setPresentation(presentation(Icon::circleAlert, Trailing::failure, reason + "\n" + reason));
  QLabel* text = view.textView();
  // The view itself is not shown, so isVisible would be false for any child. isVisibleTo asks
  // whether the label would appear if the view did.
  EXPECT_TRUE(text->isVisibleTo(&view));
  EXPECT_LE(text->width(), HUDView::kFailureTextWidth);
  EXPECT_FALSE(text->text().contains(QLatin1Char('\n')));
  EXPECT_TRUE(text->text().endsWith(QChar(0x2026)));
  EXPECT_LE(view.width(), HUDView::kFailureTextWidth + 2 * HUDView::kHorizontalPadding + 18 + 10);
  test::saveScreenshot(view, "hud", "failed-long-reason");
}

TEST(HUDView, anEmptyCapsuleKeepsItsMinimumSize) {
  HUDView view;
  view.setPresentation(presentation(Icon::check, Trailing::none));
  EXPECT_GE(view.width(), HUDView::kMinimumWidth);
  EXPECT_GE(view.height(), HUDView::kMinimumHeight);
  EXPECT_FALSE(view.textView()->isVisibleTo(&view));
  EXPECT_FALSE(view.barsView()->isVisibleTo(&view));
}

// ---- the capsule springs to its new size ------------------------------------------------------------

// The capsule's frame clock ticks every 16 ms.
constexpr Duration kFrame = std::chrono::milliseconds(16);

// Handling one layout event can post another, hence several rounds. The manual scheduler is not
// advanced here, so a spring does not move meanwhile.
void settleResize() {
  for (int i = 0; i < 3; ++i) {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

HUDPresentation agentListening() {
  HUDPresentation p = presentation(Icon::bot, Trailing::bars);
  p.agentLook = true;
  p.agentTranscript = AgentTranscript::State{"明日の予定を教えて", false, std::nullopt, false};
  return p;
}

// Each case names the spring it expects: medium for an ordinary status change, slow when the
// agent's look appears.
TEST(HUDViewResize, aNewStatusSpringsToTheIdealSizeMediumAndTheAgentsLookSlowly) {
  struct Case {
    const char* name;
    HUDPresentation from;
    HUDPresentation to;
    Duration response;
    double damping;
  };
  const Case cases[] = {
      {"status-change", presentation(Icon::mic, Trailing::bars),
       presentation(Icon::circleAlert, Trailing::failure, "マイクが見つかりません"),
       HUDView::kMediumSpringResponse, HUDView::kMediumSpringDamping},
      {"agent-look", presentation(Icon::mic, Trailing::bars), agentListening(), HUDView::kSlowSpringResponse,
       HUDView::kSlowSpringDamping},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ManualScheduler scheduler;
    HUDView view(scheduler);
    view.setPresentation(c.from);
    // Has to come before the second presentation, as a view that was never shown would jump to its
    // new size.
    view.show();
    settleResize();
    const QSize before = view.size();
    ASSERT_EQ(before, view.idealSize());

    view.setPresentation(c.to);
    const QSize ideal = view.idealSize();
    // Both cases must grow in width; otherwise the checks for a width in between would have
    // nothing to find.
    ASSERT_GT(ideal.width(), before.width());
    EXPECT_EQ(view.size(), before) << "it starts where it stood";

    // The same spring on the same clock, from the old width to the new.
    SpringValue expected(scheduler, before.width());
    // Started without advancing the clock since the view's own change, so both springs begin at
    // the same instant.
    expected.animateTo(ideal.width(), c.response, c.damping);
    bool passedBetween = false;
    for (int frame = 0; frame < 90; ++frame) {
      scheduler.advance(kFrame);
      // Widget widths are whole pixels while the spring's value is a fraction, hence the tolerance
      // of one.
      EXPECT_NEAR(view.width(), expected.value(), 1.0) << "frame " << frame;
      EXPECT_GE(view.width(), HUDView::kMinimumWidth);
      // Remembers whether any frame lay strictly between the two widths, which a jump would never
      // give.
      passedBetween = passedBetween || (view.width() > before.width() && view.width() < ideal.width());
      // The ninth frame, 9 * 16 = 144 ms in, is early enough that the capsule must still be on its
      // way.
      if (frame == 8) {
        EXPECT_GT(view.width(), before.width());
        EXPECT_LT(view.width(), ideal.width());
        EXPECT_FALSE(test::saveScreenshot(view, "hud", std::string("resizing-") + c.name).empty());
      }
    }
    EXPECT_TRUE(passedBetween);
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(view.size(), ideal);
  }
}

TEST(HUDViewResize, shrinkingBackStopsAtTheMinimumAndTheFramesEnd) {
  test::ManualScheduler scheduler;
  HUDView view(scheduler);
  view.setPresentation(presentation(Icon::circleAlert, Trailing::failure, std::string(60, 'x')));
  view.show();
  settleResize();
  const int wide = view.width();
  view.setPresentation(presentation(Icon::check, Trailing::none));
  // The target has to be the minimum itself, so that any overshoot of the spring would go below
  // it.
  ASSERT_EQ(view.idealSize(), QSize(HUDView::kMinimumWidth, HUDView::kMinimumHeight));
  bool shrank = false;
  // 90 frames are 1440 ms, by which time the capsule must have come to rest; nothing advances the
  // clock further before the final checks.
  for (int frame = 0; frame < 90; ++frame) {
    scheduler.advance(kFrame);
    // The medium spring overshoots its target a little; the capsule stays at its minimum instead.
    EXPECT_GE(view.width(), HUDView::kMinimumWidth);
    EXPECT_GE(view.height(), HUDView::kMinimumHeight);
    shrank = shrank || (view.width() < wide && view.width() > HUDView::kMinimumWidth);
  }
  EXPECT_TRUE(shrank);
  EXPECT_EQ(view.size(), view.idealSize());
  // A frame clock left running would keep waking the program for a capsule that no longer moves.
  EXPECT_EQ(scheduler.pendingCount(), 0U) << "no frames once at rest";
}

TEST(HUDViewResize, jumpsWithReducedMotionBeforeFirstShownAndWithoutAClock) {
  struct Case {
    const char* name;
    bool reduceMotion;
    bool shown;
  };
  const Case cases[] = {
      {"reduce motion", true, true},
      {"first appearance", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This scheduler is never advanced, so a size change that waited for frames would leave the
    // view short of its ideal size.
    test::ManualScheduler scheduler;
    HUDView view(scheduler);
    view.setReduceMotion(c.reduceMotion);
    view.setPresentation(presentation(Icon::mic, Trailing::bars));
    if (c.shown) view.show();
    settleResize();
    view.setPresentation(presentation(Icon::circleAlert, Trailing::failure, "マイクが見つかりません"));
    // A second change follows at once, so the view must end at the last presentation's size, not
    // the one in between.
    view.setPresentation(agentListening());
    if (!c.shown) view.show();
    settleResize();
    EXPECT_EQ(view.size(), view.idealSize());
    EXPECT_EQ(view.width(), HUDView::kAgentWidth);
  }

  // Built without a scheduler, so there are no frames to spring with and the new size must hold
  // right after the call.
  HUDView plain;
  plain.setPresentation(presentation(Icon::mic, Trailing::bars));
  plain.show();
  settleResize();
  plain.setPresentation(presentation(Icon::circleAlert, Trailing::failure, "マイクが見つかりません"));
  EXPECT_EQ(plain.size(), plain.idealSize());
}

TEST(HUDViewResize, theAgentsLiveLineIsNoNewStatusAndResizesAtOnce) {
  test::ManualScheduler scheduler;
  HUDView view(scheduler);
  view.setPresentation(agentListening());
  view.show();
  settleResize();
  // Lets any movement left from the first showing finish, so that the height taken next is a
  // resting one.
  scheduler.advance(std::chrono::seconds(1));
  const QSize before = view.size();
  HUDPresentation longer = agentListening();
  // Sixty wide characters are too many for one line at the agent's width, so the capsule must grow
  // taller.
  longer.agentTranscript->transcript = QString(60, QChar(0x4E88));
  longer.accessibleLabel = longer.agentTranscript->transcript.toStdString();
  view.setPresentation(longer);
  settleResize();
  ASSERT_GT(view.idealSize().height(), before.height()) << "the line wraps";
  // The clock has not moved since the longer line was set, so only an immediate resize can pass.
  EXPECT_EQ(view.size(), view.idealSize());
}

TEST(HUDViewResize, reducingMotionMidwayEndsTheResizeAtOnce) {
  test::ManualScheduler scheduler;
  HUDView view(scheduler);
  view.setPresentation(presentation(Icon::mic, Trailing::bars));
  view.show();
  settleResize();
  view.setPresentation(presentation(Icon::circleAlert, Trailing::failure, "マイクが見つかりません"));
  // Three frames, 48 ms, leave the spring under way; the next assertion makes sure there is still
  // a movement to interrupt.
  scheduler.advance(kFrame * 3);
  ASSERT_LT(view.width(), view.idealSize().width());
  view.setReduceMotion(true);
  EXPECT_EQ(view.size(), view.idealSize());
  // The pending frame must be dropped too, or it would go on with a resize that has already ended.
  EXPECT_EQ(scheduler.pendingCount(), 0U);
}

}  // namespace
}  // namespace koravo
