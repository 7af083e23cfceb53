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
