// Virtual time for tests: nothing fires until advance() moves the clock past a timer's due time; due
// timers fire in due order (ties in scheduling order), and timers scheduled by a firing callback fire
// in the same advance when they fall due within it.
#pragma once

#include "KoravoCore/support/clock.h"

#include <map>
#include <mutex>
#include <utility>

namespace koravo::test {

class ManualScheduler : public Scheduler {
 public:
  ManualScheduler();

  TimePoint now() const override;
  WallTime wallNow() const override;
  TimerId schedule(Duration delay, std::function<void()> callback) override;
  void cancel(TimerId id) override;

  void advance(Duration by);
  // Fires everything that is due now, without moving the clock.
  void runDue() { advance(Duration::zero()); }
  void setWallTime(WallTime wall);

  std::size_t pendingCount() const;
  // Delay until the next pending timer, if any.
  bool nextDue(Duration& delay) const;

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
  WallTime wall_;
  TimerId nextId_ = 1;
  // Ordered by (due, id) so equal due times keep their scheduling order.
  std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
};

}  // namespace koravo::test
