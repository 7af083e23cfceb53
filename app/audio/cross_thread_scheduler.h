#pragma once
// A scheduler that may be called from any thread (the capture worker, the audio thread) over one that
// belongs to the main thread: calls from elsewhere are queued to the main thread, where the callbacks run.

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "KoravoCore/support/clock.h"

namespace koravo {

class CrossThreadScheduler : public Scheduler {
 public:
  // `inner` and the calling thread's event loop must outlive this object.
  explicit CrossThreadScheduler(Scheduler& inner);
  ~CrossThreadScheduler() override;

  TimePoint now() const override { return inner_.now(); }
  WallTime wallNow() const override { return inner_.wallNow(); }
  TimerId schedule(Duration delay, std::function<void()> callback) override;
  void cancel(TimerId id) override;

 private:
  struct State {
    std::mutex mutex;
    std::unordered_map<TimerId, TimerId> innerIds;  // ours -> the inner scheduler's
    std::unordered_set<TimerId> forwarding;          // queued to the main thread, not scheduled yet
  };

  void scheduleHere(TimerId id, bool forwarded, Duration delay, std::function<void()> callback);

  Scheduler& inner_;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::atomic<TimerId> nextId_{1};
};

}  // namespace koravo
