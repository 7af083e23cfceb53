// How long the main thread takes to answer: a thread of its own posts a queued call, waits for it to
// run, and keeps the longest wait; the next call goes 50 ms after one is answered. Only a main thread
// that keeps its event loop turning answers.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace koravo::test {

class MainThreadHeartbeat {
 public:
  MainThreadHeartbeat() : thread_([this] { run(); }) {}
  ~MainThreadHeartbeat() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stop = true;
    }
    shared_->changed.notify_all();
    thread_.join();
  }
  MainThreadHeartbeat(const MainThreadHeartbeat&) = delete;
  MainThreadHeartbeat& operator=(const MainThreadHeartbeat&) = delete;

  std::chrono::milliseconds longest() const { return std::chrono::milliseconds(longestMs_.load()); }
  int answered() const { return answered_.load(); }

  // The test itself blocks the main thread for a moment (starting or ending a process): not counted.
  class Pause {
   public:
    explicit Pause(MainThreadHeartbeat& beat) : beat_(beat) {
      ++beat_.paused_;
      ++beat_.pauses_;
    }
    ~Pause() { --beat_.paused_; }

   private:
    MainThreadHeartbeat& beat_;
  };

 private:
  // Outlives the heartbeat in a queued call that runs after the test is done with it.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::uint64_t ran = 0;
  };

  void run() {
    using clock = std::chrono::steady_clock;
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    std::uint64_t posted = 0;
    while (!shared.stop) {
      const auto sent = clock::now();
      const std::uint64_t beat = ++posted;
      const int pausesBefore = pauses_.load();
      const bool pausedBefore = paused_ > 0;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [state = shared_, beat] {
            {
              std::lock_guard answer(state->mutex);
              state->ran = beat;
            }
            state->changed.notify_all();
          },
          Qt::QueuedConnection);
      shared.changed.wait(lock, [&] { return shared.stop || shared.ran == beat; });
      const bool counted = !pausedBefore && paused_ == 0 && pauses_.load() == pausesBefore;
      if (shared.ran == beat && counted) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - sent).count();
        longestMs_ = std::max<long long>(longestMs_.load(), waited);
        ++answered_;
      }
      // The next beat after a pause, or at once when the test ends.
      shared.changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return shared.stop; });
    }
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::atomic<int> paused_{0};
  std::atomic<int> pauses_{0};
  std::atomic<long long> longestMs_{0};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace koravo::test
