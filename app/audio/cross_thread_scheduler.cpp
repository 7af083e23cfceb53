/*
 * Gives out its own timer ids at once and maps them to the inner scheduler's ids once the timer is
 * really set. A call from another thread puts its id in the forwarding set and posts the
 * scheduling to the context object's thread. Cancelling therefore looks in both places: the
 * forwarding set, then the id map. The state is shared, and callbacks hold it weakly.
 */
#include "app/audio/cross_thread_scheduler.h"

#include <QMetaObject>
#include <QThread>

namespace koravo {

CrossThreadScheduler::CrossThreadScheduler(Scheduler& inner) : inner_(inner), context_(std::make_unique<QObject>()) {}

CrossThreadScheduler::~CrossThreadScheduler() {
  std::lock_guard guard(state_->mutex);
  for (auto& [ours, theirs] : state_->innerIds) inner_.cancel(theirs);
  state_->innerIds.clear();
}

TimerId CrossThreadScheduler::schedule(Duration delay, std::function<void()> callback) {
  const TimerId id = nextId_++;
  if (QThread::currentThread() == context_->thread()) {
    scheduleHere(id, false, delay, std::move(callback));
  } else {
    {
      // The id goes in before the post; otherwise the posted call could run first, miss it and
      // take the timer for cancelled.
      std::lock_guard guard(state_->mutex);
      state_->forwarding.insert(id);
    }
    QMetaObject::invokeMethod(
        context_.get(),
        [this, id, delay, callback = std::move(callback)]() mutable { scheduleHere(id, true, delay, std::move(callback)); },
        Qt::QueuedConnection);
  }
  return id;
}

void CrossThreadScheduler::scheduleHere(TimerId id, bool forwarded, Duration delay, std::function<void()> callback) {
  std::lock_guard guard(state_->mutex);
  if (forwarded && state_->forwarding.erase(id) == 0) return;  // cancelled on its way here
  std::weak_ptr<State> weak = state_;
  const TimerId innerId = inner_.schedule(delay, [weak, id, callback = std::move(callback)] {
    if (auto state = weak.lock()) {
      std::lock_guard guard(state->mutex);
      // The lock ends with this block, so the callback may itself schedule or cancel without
      // deadlocking on the mutex.
      state->innerIds.erase(id);
    }
    callback();
  });
  state_->innerIds.emplace(id, innerId);
}

void CrossThreadScheduler::cancel(TimerId id) {
  std::lock_guard guard(state_->mutex);
  if (state_->forwarding.erase(id) != 0) return;
  auto it = state_->innerIds.find(id);
  if (it == state_->innerIds.end()) return;  // fired or cancelled already
  const TimerId innerId = it->second;
  state_->innerIds.erase(it);
  if (QThread::currentThread() == context_->thread()) {
    inner_.cancel(innerId);
  } else {
    Scheduler* inner = &inner_;
    QMetaObject::invokeMethod(context_.get(), [inner, innerId] { inner->cancel(innerId); }, Qt::QueuedConnection);
  }
}

}  // namespace koravo
