// Coroutine sleep on the injected scheduler. A sleep whose token is cancelled ends at once and reports
// false, so the caller never acts on it and no coroutine stays parked on a timer that may never fire.
#pragma once

#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/clock.h"

#include <QCoroTask>

#include <coroutine>
#include <memory>

namespace koravo {

// Resumes the awaiting coroutine once the delay has passed or, sooner, once the token is cancelled.
// The cancel only posts the resume to the main thread's event loop: it may come from another thread,
// and it runs under the token's lock, where the coroutine must not run.
class CancellableDelay {
 public:
  CancellableDelay(Scheduler& scheduler, Duration delay, CancellationToken token)
      : scheduler_(scheduler), delay_(delay), token_(std::move(token)) {}
  // A coroutine destroyed while it waits is never resumed by a late timer or cancel.
  ~CancellableDelay();
  bool await_ready() const noexcept { return token_.isCancelled(); }
  void await_suspend(std::coroutine_handle<> handle);
  void await_resume() const noexcept {}

 private:
  struct Wake;
  Scheduler& scheduler_;
  Duration delay_;
  CancellationToken token_;
  std::shared_ptr<Wake> wake_;
  std::shared_ptr<CancellationToken::Registration> registration_;
};

// True when the full delay passed without cancellation.
QCoro::Task<bool> sleepFor(Scheduler& scheduler, Duration delay, CancellationToken token);

// Resumes now the sleeps whose cancel is still waiting for the event loop: for the shut-down, after the
// loop has stopped. Main thread.
void finishCancelledSleeps();

}  // namespace koravo
