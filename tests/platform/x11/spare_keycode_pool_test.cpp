#include "platform/linux/x11/spare_keycode_pool.h"

#include <gtest/gtest.h>

namespace koravo::x11 {
namespace {

using namespace std::chrono_literals;
using Binding = SpareKeycodePool::Binding;
using TimePoint = SpareKeycodePool::TimePoint;

constexpr SpareKeycodePool::Keysym kA = 0x1003042, kI = 0x1003044, kU = 0x1003046, kE = 0x1003048;

TEST(SpareKeycodePool, BindsOnlyWhatIsMissingAndNeverAKeycodeStillNeeded) {
  SpareKeycodePool pool({200, 201, 202}, 100ms);
  auto first = pool.plan({kA, kI, kA}, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bindings, (std::vector<Binding>{{200, kA}, {201, kI}}));
  EXPECT_EQ(first->notBefore, TimePoint{});  // nothing sent yet: no wait
  pool.apply(*first);
  EXPECT_EQ(pool.codeFor(kA), 200u);
  EXPECT_EQ(pool.keysymOf(201), kI);

  // kA is bound already; 200 and 201 are still needed, so only 202 is free: two new keysyms do not fit.
  EXPECT_FALSE(pool.plan({kA, kU, kE}, {200, 201}));
  const auto second = pool.plan({kA, kU}, {200});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bindings, (std::vector<Binding>{{202, kU}}));
}

TEST(SpareKeycodePool, RebindsTheLeastRecentlySentKeycodeOnceTheLastKeyIsOldEnough) {
  SpareKeycodePool pool({200, 201, 202}, 100ms);
  pool.apply(*pool.plan({kA, kI, kU}, {}));
  const TimePoint t0{std::chrono::seconds(50)};
  pool.sent(201, t0);
  pool.sent(200, t0 + 3ms);
  pool.sent(202, t0 + 6ms);

  // The oldest keycode goes, but only once the last key sent through any of them is old enough.
  const auto one = pool.plan({kE}, {});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->bindings, (std::vector<Binding>{{201, kE}}));
  EXPECT_EQ(one->notBefore, t0 + 106ms);
  const auto two = pool.plan({kE, 0x1003049}, {});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->bindings, (std::vector<Binding>{{201, kE}, {200, 0x1003049}}));
  EXPECT_EQ(two->notBefore, t0 + 106ms);
  // Keysyms bound already need no binding and no wait.
  const auto none = pool.plan({kA, kU}, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->bindings.empty());
  EXPECT_EQ(none->notBefore, TimePoint{});

  // Rebinding moves the keysym: the old keycode no longer stands for it.
  pool.apply(*one);
  EXPECT_EQ(pool.codeFor(kE), 201u);
  EXPECT_EQ(pool.codeFor(kI), std::nullopt);
}

TEST(SpareKeycodePool, KeycodesNeverSentGoBeforeSentOnesAndForgottenBindingsAreMadeAgain) {
  SpareKeycodePool pool({200, 201, 202}, 100ms);
  pool.apply(*pool.plan({kA}, {}));
  const TimePoint t0{std::chrono::seconds(1)};
  pool.sent(200, t0);
  // 201 and 202 were never sent: they go before 200, whose key is recent, and need no wait.
  const auto plan = pool.plan({kI, kU}, {});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->bindings, (std::vector<Binding>{{201, kI}, {202, kU}}));
  EXPECT_EQ(plan->notBefore, TimePoint{});

  // Someone else changed keycode 200: its keysym must be bound again before it is typed.
  pool.forget(200);
  EXPECT_EQ(pool.codeFor(kA), std::nullopt);
  const auto again = pool.plan({kA}, {});
  ASSERT_TRUE(again);
  ASSERT_EQ(again->bindings.size(), 1u);
  EXPECT_NE(again->bindings.front().code, 200u);  // the keycodes never sent come first

  SpareKeycodePool none({}, 100ms);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.plan({kA}, {}));
  EXPECT_TRUE(none.plan({}, {}));
}

}  // namespace
}  // namespace koravo::x11
