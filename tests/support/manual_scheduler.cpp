/*
 * A clock and timer queue that stand still until a test moves them. Pending timers are keyed by
 * due time and then id, so the first entry is the next to run and equal due times run in the order
 * they were scheduled. Callbacks run inside advance, on its caller's thread; one mutex guards both
 * clocks and the queue.
 */
#include "tests/support/manual_scheduler.h"

namespace koravo::test {

ManualScheduler::ManualScheduler()
    : now_(TimePoint(std::chrono::hours(1))),
      wall_(std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600))) {}  // 2026-01-01

TimePoint ManualScheduler::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

WallTime ManualScheduler::wallNow() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

TimerId ManualScheduler::schedule(Duration delay, std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextId_++;
  // A negative delay counts as zero, and even a zero delay waits for the next advance.
  timers_.emplace(std::make_pair(now_ + std::max(delay, Duration::zero()), id), std::move(callback));
  return id;
}

void ManualScheduler::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

void ManualScheduler::advance(Duration by) {
  TimePoint target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + by;
  }
  // Timers added by callbacks count too: advancing 100 ms with a 30 ms timer that re-arms itself
  // runs it at 30, 60 and 90.
  for (;;) {
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      auto it = timers_.begin();
      if (it == timers_.end() || it->first.first > target) break;
      const auto step = it->first.first - now_;
      now_ = it->first.first;
      wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
      callback = std::move(it->second);
      timers_.erase(it);
    }
    // Called unlocked, so the callback may schedule or cancel.
    callback();
  }
  std::lock_guard lock(mutex_);
  wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(target - now_);
  now_ = target;
}

void ManualScheduler::setWallTime(WallTime wall) {
  std::lock_guard lock(mutex_);
  // Pending timers keep their due times, which are on the other clock.
  wall_ = wall;
}

std::size_t ManualScheduler::pendingCount() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

bool ManualScheduler::nextDue(Duration& delay) const {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return false;
  delay = timers_.begin()->first.first - now_;
  return true;
}

}  // namespace koravo::test
