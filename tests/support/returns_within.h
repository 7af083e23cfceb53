// A deadline for a call that might never return (a write into a FIFO, a lock nobody lets go of): the
// call runs on a thread of its own, so the test fails at the bound instead of hanging the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace koravo::test {

inline constexpr std::chrono::seconds kHangBound{10};

// Whether `call` returned within `bound`. A call still running then is left to its thread, which the
// process ends with; what it refers to must outlive the test, or the test has already failed anyway.
inline bool returnsWithin(std::function<void()> call, std::chrono::milliseconds bound = kHangBound) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto shared = std::make_shared<Shared>();
  std::thread worker([shared, call = std::move(call)] {
    call();
    std::lock_guard lock(shared->mutex);
    shared->done = true;
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  if (shared->changed.wait_for(lock, bound, [&] { return shared->done; })) {
    lock.unlock();
    worker.join();
    return true;
  }
  worker.detach();
  return false;
}

}  // namespace koravo::test

namespace koravo::test {

// For a call that must run on this thread (the application's start on the GUI thread): past the bound,
// `release` runs on a thread of its own to set a held call free (a reader opens the FIFO, say), so that
// the test fails on fired() instead of hanging.
class HangGuard {
 public:
  explicit HangGuard(std::function<void()> release, std::chrono::milliseconds bound = kHangBound)
      : thread_([this, release = std::move(release), bound] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_for(lock, bound, [this] { return done_; })) {
            fired_ = true;
            release();
          }
        }) {}
  ~HangGuard() { finish(); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  // The guarded call has returned; whether it needed setting free.
  bool finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace koravo::test
