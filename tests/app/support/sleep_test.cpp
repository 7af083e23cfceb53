#include "app/support/sleep.h"
#include "tests/support/manual_scheduler.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <optional>

namespace koravo {
namespace {

using namespace std::chrono_literals;

QCoro::Task<void> runSleep(Scheduler& s, Duration d, CancellationToken t, std::optional<bool>& out) {
  out = co_await sleepFor(s, d, t);
}

TEST(Sleep, CompletesOnlyWhenVirtualTimeReachesTheDelay) {
  test::ManualScheduler s;
  std::optional<bool> result;
  auto task = runSleep(s, 2500ms, CancellationToken(), result);
  s.advance(2499ms);
  EXPECT_FALSE(result.has_value());
  s.advance(1ms);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result);
}

TEST(Sleep, ACancelledSleepReportsFalse) {
  test::ManualScheduler s;
  CancellationToken token;
  std::optional<bool> result;
  auto task = runSleep(s, 1s, token, result);
  token.cancel();
  s.advance(1s);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
}

}  // namespace
}  // namespace koravo
