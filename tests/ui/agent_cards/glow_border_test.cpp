/*
 * Checks the coloured ring of a card: its gradient stops, its angle over time, its opacity and
 * when it redraws. A manual scheduler supplies the time, so a second passes only when a test
 * advances it and frame counts are repeatable. Opacity is judged from rendered pixels, animation
 * from the border's frame clock.
 */
#include "ui/agent_cards/glow_border.h"

#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "tests/ui/agent_cards/card_test_support.h"

#include <gtest/gtest.h>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace glow_border_test {

using namespace std::chrono_literals;

TEST(GlowBorder, gradientColoursCloseTheRingWithoutASeam) {
  const auto& colours = glowGradientQColors();
  const double expected[5][3] = {
      {0.36, 0.62, 1.0}, {0.66, 0.45, 1.0}, {1.0, 0.45, 0.7}, {1.0, 0.66, 0.35}, {0.36, 0.62, 1.0}};
  // Indexes the table by the colours' count, so a new stop needs a new row in the table.
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // QColor keeps 16-bit channels, so 0.36 does not come back exactly.
    EXPECT_NEAR(colours[i].redF(), expected[i][0], 1e-3) << i;
    EXPECT_NEAR(colours[i].greenF(), expected[i][1], 1e-3) << i;
    EXPECT_NEAR(colours[i].blueF(), expected[i][2], 1e-3) << i;
    EXPECT_EQ(colours[i].alphaF(), 1.0F) << i;
  }
  EXPECT_EQ(colours.front(), colours.back());
}

TEST(GlowBorder, angleTurnsOnceInFourSecondsOnlyWhileAnimated) {
  struct Case {
    double t;
    bool animated;
    double angle;
  };
  // A turn takes four seconds, or 90 degrees a second, and wraps: 6 seconds give 540, which is
  // 180. Without animation the time is ignored.
  const Case cases[] = {{0, true, 0}, {1, true, 90}, {3, true, 270}, {4, true, 0}, {6, true, 180}, {3, false, 0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(GlowBorder::angleDegrees(c.t, c.animated), c.angle, 1e-9) << c.t << " " << c.animated;
  }
}

TEST(GlowBorder, isDrawnAtItsOpacityAndNotAtAllAtZero) {
  test::ManualScheduler scheduler;
  // Not animated, so the renders below differ by opacity alone.
  GlowBorder border(scheduler, 18, false);
  border.resize(320, 120);
  border.show();
  const QColor background(20, 20, 24);
  // Skips the top and bottom 20 pixels, keeping the corners out of the measurement.
  const QRect edge(0, 20, 12, 80);  // the left side: border and glow
  const auto brightest = [&](double opacity) {
    border.setOpacity(opacity);
    return test::brightestIn(test::renderedLikeScreenshot(border, background), edge);
  };
  const int full = brightest(1);
  const int half = brightest(0.5);
  EXPECT_GT(full, 100);
  EXPECT_LT(half, full - 20);
  EXPECT_GT(half, qGray(background.rgb()) + 40);
  // The background's grey is 20; at zero opacity not one pixel in the strip may be brighter.
  EXPECT_EQ(brightest(0), qGray(background.rgb()));
}

TEST(GlowBorder, aStillBorderDoesNotRedrawAndTakesNoClicks) {
  test::ManualScheduler scheduler;
  GlowBorder border(scheduler, 18, false);
  border.resize(320, 120);
  border.show();
  EXPECT_TRUE(border.testAttribute(Qt::WA_TransparentForMouseEvents));
  scheduler.advance(1s);
  EXPECT_FALSE(border.frameClock().running());
  EXPECT_EQ(border.frameClock().frames(), 0);
  EXPECT_EQ(border.angleDegrees(), 0);
  EXPECT_FALSE(test::saveScreenshot(border, "agent_cards", "glow_border_still", QColor(20, 20, 24)).empty());

  border.setAnimated(true);
  const double start = border.angleDegrees();
  scheduler.advance(1s);
  EXPECT_GE(border.frameClock().frames(), 60);
  // Adding 360 keeps the difference positive when the angle wraps: from 300 to 30 gives 90.
  EXPECT_NEAR(std::fmod(border.angleDegrees() - start + 360, 360), 90, 1e-3);
  EXPECT_FALSE(test::saveScreenshot(border, "agent_cards", "glow_border_turning", QColor(20, 20, 24)).empty());

  border.setAnimated(false);
  const long frames = border.frameClock().frames();
  scheduler.advance(1s);
  EXPECT_EQ(border.frameClock().frames(), frames);
  // Stopping must also leave no frame callback waiting in the scheduler.
  EXPECT_EQ(scheduler.pendingCount(), 0U);
}

}  // namespace glow_border_test
}  // namespace koravo
