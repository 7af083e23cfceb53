#include "app/support/sleep.h"

namespace koravo {

QCoro::Task<bool> sleepFor(Scheduler& scheduler, Duration delay, CancellationToken token) {
  if (token.isCancelled()) co_return false;
  co_await SchedulerDelay(scheduler, delay);
  co_return !token.isCancelled();
}

}  // namespace koravo
