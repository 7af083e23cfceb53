// Coroutine sleep on the injected scheduler. A sleep whose token was cancelled reports false, so the
// caller never acts on it.
#pragma once

#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"

#include <QCoroTask>

#include <coroutine>

namespace koravo {

class SchedulerDelay {
 public:
  SchedulerDelay(Scheduler& scheduler, Duration delay) : scheduler_(scheduler), delay_(delay) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    scheduler_.schedule(delay_, [handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}

 private:
  Scheduler& scheduler_;
  Duration delay_;
};

// True when the full delay passed without cancellation.
QCoro::Task<bool> sleepFor(Scheduler& scheduler, Duration delay, CancellationToken token);

}  // namespace koravo
