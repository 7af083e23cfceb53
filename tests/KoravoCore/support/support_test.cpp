#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/serial_queue.h"
#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;

TEST(ManualScheduler, FiresDueTimersInOrderIncludingOnesScheduledWhileFiring) {
  test::ManualScheduler s;
  std::vector<int> fired;
  s.schedule(300ms, [&] { fired.push_back(2); });
  s.schedule(100ms, [&] {
    fired.push_back(1);
    s.schedule(100ms, [&] { fired.push_back(3); });  // due at 200ms
  });
  const auto cancelled = s.schedule(150ms, [&] { fired.push_back(99); });
  s.cancel(cancelled);
  const auto start = s.now();

  s.advance(250ms);
  EXPECT_EQ(fired, (std::vector<int>{1, 3}));
  EXPECT_EQ(s.now() - start, 250ms);

  s.advance(50ms);
  EXPECT_EQ(fired, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(ManualScheduler, EqualDueTimesKeepSchedulingOrder) {
  test::ManualScheduler s;
  std::vector<int> fired;
  for (int i = 0; i < 5; ++i) s.schedule(1s, [&, i] { fired.push_back(i); });
  s.advance(1s);
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(CancellationToken, CopiesShareTheFlag) {
  CancellationToken a;
  CancellationToken b = a;
  EXPECT_FALSE(b.isCancelled());
  a.cancel();
  EXPECT_TRUE(b.isCancelled());
  EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(CancellationToken, CallbacksRunOnceAndNotAfterTheirRegistrationIsGone) {
  CancellationToken token;
  int kept = 0;
  int dropped = 0;
  auto registration = token.onCancel([&kept] { ++kept; });
  { auto gone = token.onCancel([&dropped] { ++dropped; }); }
  token.cancel();
  token.cancel();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  int late = 0;
  auto afterwards = token.onCancel([&late] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(SerialQueue, RunsJobsInOrderOnOneWorker) {
  std::vector<int> order;
  {
    SerialQueue q("test.queue");
    for (int i = 0; i < 100; ++i) q.async([&order, i] { order.push_back(i); });
    EXPECT_TRUE(q.sync([&q] { return q.isCurrent(); }));
    EXPECT_FALSE(q.isCurrent());
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace koravo
