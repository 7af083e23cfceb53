#include "ui/hud/hud_view.h"
#include "ui/hud/waveform_bars.h"
#include "ui/icons/lucide_icon.h"

#include "tests/support/screenshot.h"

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
      EXPECT_NEAR(WaveformBars::barHeight(i, c.level, c.active), c.heights[static_cast<size_t>(i)], 1e-3)
          << c.name << " bar " << i;
    }
  }
  WaveformBars bars;
  EXPECT_EQ(bars.size(), QSize(27, 18));
}

TEST(HUDView, shakeSwingsTwiceAndReturnsToRest) {
  EXPECT_NEAR(HUDView::shakeOffset(0), 0, 1e-9);
  EXPECT_NEAR(HUDView::shakeOffset(0.125), 5, 1e-9);
  EXPECT_NEAR(HUDView::shakeOffset(0.375), -5, 1e-9);
  EXPECT_NEAR(HUDView::shakeOffset(1), 0, 1e-9);
}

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
  view.setPresentation(presentation(Icon::mic, Trailing::bars));
  view.setPresentation(failure);
  EXPECT_EQ(view.shakeCount(), 1);
  view.setPresentation(failure);
  EXPECT_EQ(view.shakeCount(), 1) << "the same status again is no change";

  HUDView calm;
  calm.setReduceMotion(true);
  calm.setPresentation(presentation(Icon::mic, Trailing::bars));
  calm.setPresentation(failure);
  EXPECT_EQ(calm.shakeCount(), 0);
}

TEST(HUDView, aLongFailureIsOneLineCutAtFourHundredPoints) {
  HUDView view;
  const std::string reason(300, 'x');
  view.setPresentation(presentation(Icon::circleAlert, Trailing::failure, reason + "\n" + reason));
  QLabel* text = view.textView();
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

}  // namespace
}  // namespace koravo
