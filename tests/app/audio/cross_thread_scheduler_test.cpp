/*
 * Checks a scheduler that accepts calls from other threads and runs their timers on the main
 * thread through an inner scheduler. Calls from another thread wait in the Qt event loop until
 * events are processed, while calls on the main thread reach the inner scheduler at once. The id
 * is returned immediately either way, so a cancel can name a timer that is still on its way.
 */
#include "app/audio/cross_thread_scheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/manual_scheduler.h"

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

TEST(CrossThreadScheduler, timersFromAnotherThreadRunOnTheMainThreadUnlessCancelled) {
  struct Case {
    const char* name;
    bool cancelBeforeForwarding;
    bool cancelAfterForwarding;
    bool fires;
  };
  const std::vector<Case> cases = {
      {"runs", false, false, true},
      {"cancelled on its way", true, false, false},
      {"cancelled once scheduled", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualScheduler inner;
    CrossThreadScheduler scheduler(inner);
    std::thread::id firedOn;
    int fired = 0;
    TimerId id = 0;
    // Joining first ensures that the schedule, and the early cancel if there is one, are queued
    // before the main thread processes events.
    std::thread([&] {
      id = scheduler.schedule(100ms, [&] {
        ++fired;
        firedOn = std::this_thread::get_id();
      });
      if (c.cancelBeforeForwarding) scheduler.cancel(id);
    }).join();
    QCoreApplication::processEvents();  // the forwarded schedule reaches the inner scheduler
    if (c.cancelAfterForwarding) {
      std::thread([&] { scheduler.cancel(id); }).join();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(inner.pendingCount(), c.fires ? 1U : 0U);
    inner.advance(99ms);
    EXPECT_EQ(fired, 0);
    inner.advance(1ms);
    EXPECT_EQ(fired, c.fires ? 1 : 0);
    if (c.fires) {
      EXPECT_EQ(firedOn, std::this_thread::get_id());
    }
  }
}

TEST(CrossThreadScheduler, callsFromTheMainThreadGoStraightThrough) {
  ManualScheduler inner;
  CrossThreadScheduler scheduler(inner);
  int fired = 0;
  const TimerId kept = scheduler.schedule(1s, [&] { ++fired; });
  // Adds 10 and not 1, so a dropped timer that still ran would show in the total as 11.
  const TimerId dropped = scheduler.schedule(1s, [&] { fired += 10; });
  EXPECT_NE(kept, dropped);
  scheduler.cancel(dropped);
  EXPECT_EQ(inner.pendingCount(), 1U);
  inner.advance(1s);
  EXPECT_EQ(fired, 1);
  scheduler.cancel(kept);  // already fired: nothing happens
  EXPECT_EQ(scheduler.now(), inner.now());
}

}  // namespace
}  // namespace koravo::test
