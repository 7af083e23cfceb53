#include "app/support/sleep.h"
#include "tests/support/manual_scheduler.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace koravo {
namespace {

using namespace std::chrono_literals;

QCoro::Task<void> runSleep(Scheduler& s, Duration d, CancellationToken t, std::optional<bool>& out) {
  out = co_await sleepFor(s, d, t);
}

// Where and how often the code after the sleep ran.
struct Wakeups {
  int count = 0;
  std::optional<bool> slept;
  std::thread::id thread;
};

QCoro::Task<void> recordSleep(Scheduler& s, Duration d, CancellationToken t, Wakeups& out) {
  const bool slept = co_await sleepFor(s, d, t);
  ++out.count;
  out.slept = slept;
  out.thread = std::this_thread::get_id();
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

// A cancelled sleep must not wait for its timer: on exit or with a stopped clock that timer never fires
// and the waiting coroutine would stay parked for good.
TEST(Sleep, ACancelledSleepEndsOnTheNextTurnOfTheEventLoopWithoutVirtualTime) {
  struct Case {
    const char* name;
    bool cancelFromAnotherThread;
    void (*turn)();  // what runs the main thread's pending work
  };
  const auto eventLoop = [] { QCoreApplication::processEvents(); };
  const Case cases[] = {
      {"main thread", false, eventLoop},
      {"worker thread", true, eventLoop},
      {"shut-down after the loop stopped", false, finishCancelledSleeps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ManualScheduler s;
    CancellationToken token;
    Wakeups wakeups;
    auto task = recordSleep(s, 20s, token, wakeups);
    if (c.cancelFromAnotherThread) {
      std::thread([token] { token.cancel(); }).join();
    } else {
      token.cancel();
    }
    EXPECT_EQ(wakeups.count, 0) << "resumed inside cancel(), under the token's lock";
    c.turn();
    ASSERT_EQ(wakeups.count, 1);
    EXPECT_EQ(wakeups.slept, false);
    EXPECT_EQ(wakeups.thread, std::this_thread::get_id());
    // The timer that was due still fires, and changes nothing.
    s.advance(20s);
    EXPECT_EQ(wakeups.count, 1);
  }
}

TEST(Sleep, ASleepThatRanItsCourseIgnoresALaterCancel) {
  test::ManualScheduler s;
  CancellationToken token;
  Wakeups wakeups;
  auto task = recordSleep(s, 1s, token, wakeups);
  s.advance(1s);
  ASSERT_EQ(wakeups.count, 1);
  EXPECT_EQ(wakeups.slept, true);
  token.cancel();
  QCoreApplication::processEvents();
  EXPECT_EQ(wakeups.count, 1);
}

TEST(Sleep, AnAlreadyCancelledTokenSetsNoTimer) {
  test::ManualScheduler s;
  CancellationToken token;
  token.cancel();
  Wakeups wakeups;
  auto task = recordSleep(s, 1s, token, wakeups);
  EXPECT_EQ(wakeups.slept, false);
  EXPECT_EQ(s.pendingCount(), 0U);
}

}  // namespace
}  // namespace koravo
