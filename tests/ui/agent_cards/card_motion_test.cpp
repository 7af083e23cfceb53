/*
 * Checks the two animated values behind card motion, one eased over a fixed duration and one
 * driven by a spring. animateTo() sets the target, and the manual clock then moves time on, so
 * values can be read at exact moments. Both must report animating() until they rest exactly on the
 * target.
 */
#include "ui/agent_cards/card_motion.h"

#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace koravo {
// Named apart from the other card tests, which may share one unity batch with this file.
namespace card_motion_test {

using namespace std::chrono_literals;

TEST(EasedValue, aDelayedAnimationHoldsItsValueUntilItStarts) {
  test::ManualScheduler clock;
  EasedValue value(clock, 0);
  // The duration comes before the delay: the value holds for 100 ms, moves for 200 ms and arrives
  // at 300 ms. At 200 ms it is halfway through its time but already past 0.5.
  value.animateTo(1, 200ms, 100ms);
  EXPECT_TRUE(value.animating()) << "about to move";
  clock.advance(100ms);
  EXPECT_EQ(value.value(), 0.0);
  clock.advance(100ms);
  EXPECT_GT(value.value(), 0.5);
  EXPECT_LT(value.value(), 1.0);
  clock.advance(100ms);
  EXPECT_FALSE(value.animating());
  EXPECT_EQ(value.value(), 1.0);

  value.animateTo(0, Duration::zero(), 100ms);
  EXPECT_EQ(value.value(), 0.0) << "a zero duration jumps whatever the delay";
}

TEST(SpringValue, settlesOnItsTargetInAboutItsResponseAndOvershootsOnlyWhenUnderdamped) {
  struct Case {
    const char* name;
    Duration response;
    double damping;
    double maxOvershoot;
    Duration settledBy;
  };
  // An underdamped spring overshoots by exp(-πd / √(1 - d²)): about 0.005 for damping 0.86, 0.020
  // for 0.78 and 0.095 for 0.60, each under its row's limit.
  const Case cases[] = {
      {"slow", 440ms, 0.86, 0.01, 700ms},
      {"medium", 340ms, 0.78, 0.03, 600ms},
      {"fast and bouncy", 180ms, 0.60, 0.12, 400ms},
      {"critically damped", 300ms, 1.0, 0.0, 500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ManualScheduler clock;
    SpringValue value(clock, 0);
    value.animateTo(1, c.response, c.damping);
    EXPECT_EQ(value.value(), 0.0);
    EXPECT_TRUE(value.animating());
    double peak = 0;
    double previous = 0;
    bool risingAtFirst = true;
    for (int ms = 4; ms <= 1000; ms += 4) {
      clock.advance(4ms);
      const double now = value.value();
      if (ms <= 40) risingAtFirst = risingAtFirst && now > previous;
      peak = std::max(peak, now);
      previous = now;
      // From here on the value must equal the target exactly, so the spring has to snap to it
      // rather than creep ever closer.
      if (std::chrono::milliseconds(ms) >= c.settledBy) {
        EXPECT_FALSE(value.animating()) << ms;
        EXPECT_EQ(value.value(), 1.0);
      }
    }
    EXPECT_TRUE(risingAtFirst);
    EXPECT_LE(peak - 1.0, c.maxOvershoot);
    if (c.damping < 1) {
      EXPECT_GT(peak, 1.0) << "an underdamped spring passes its target";
    }
  }
}

TEST(SpringValue, aNewTargetStartsFromWhereTheValueStandsAndAJumpStopsIt) {
  test::ManualScheduler clock;
  SpringValue value(clock, 0);
  value.animateTo(1, 440ms, 0.86);
  clock.advance(100ms);
  const double reached = value.value();
  // Retargeting in mid-flight must not make the value jump, so it is read again before the clock
  // moves.
  value.animateTo(0, 440ms, 0.86);
  EXPECT_NEAR(value.value(), reached, 1e-12);
  clock.advance(50ms);
  EXPECT_LT(value.value(), reached);
  value.jumpTo(0.5);
  EXPECT_FALSE(value.animating());
  EXPECT_EQ(value.value(), 0.5);
}

}  // namespace card_motion_test
}  // namespace koravo
