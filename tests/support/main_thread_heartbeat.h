// How long the main thread takes to answer: a thread of its own posts a queued call, waits for it to
// run, and keeps the longest wait; the next call goes 50 ms after one is answered. Only a main thread
// that keeps its event loop turning answers. A wait is what the main thread spent from the post to the
// call, less the time it stood ready to run while other programs had every processor (the kernel's
// run-queue delay of the thread): on a loaded machine that time is the machine's, not the application's.
// The call takes no lock, so a heartbeat thread that has no processor never holds the main thread up.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace koravo::test {

class MainThreadHeartbeat {
 public:
  // Made on the main thread.
  MainThreadHeartbeat() : mainThread_(static_cast<long>(::syscall(SYS_gettid))), thread_([this] { run(); }) {}
  ~MainThreadHeartbeat() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    shared_->ran.store(kStopped);
    shared_->ran.notify_all();
    thread_.join();
  }
  MainThreadHeartbeat(const MainThreadHeartbeat&) = delete;
  MainThreadHeartbeat& operator=(const MainThreadHeartbeat&) = delete;

  std::chrono::milliseconds longest() const { return std::chrono::milliseconds(longestMs_.load()); }
  // The longest wait as the clock saw it, time without a processor included.
  std::chrono::milliseconds longestOnTheClock() const { return std::chrono::milliseconds(longestOnClockMs_.load()); }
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
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint64_t kStopped = ~std::uint64_t{0};

  // What a call tells the heartbeat; outlives it in a call that runs after the test is done with it.
  struct Shared {
    std::atomic<std::int64_t> ranAt{0};        // steady clock, ns
    std::atomic<std::int64_t> readyAtRun{-1};  // the main thread's run-queue delay then, ns; -1: unknown
    std::atomic<std::uint64_t> ran{0};         // the last beat answered, written last
  };

  // How long, in all, the thread has stood on a run queue (ns); -1 where the kernel does not say.
  static std::int64_t runQueueDelay(long thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    long long running = 0;
    long long waiting = 0;
    if (!(stat >> running >> waiting)) return -1;
    return waiting;
  }
  static std::int64_t nanoseconds(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  }
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  void run() {
    std::uint64_t posted = 0;
    while (!stopping()) {
      const std::uint64_t beat = ++posted;
      const int pausesBefore = pauses_.load();
      const bool pausedBefore = paused_ > 0;
      const std::int64_t readyAtSend = runQueueDelay(mainThread_);
      const std::int64_t sent = nanoseconds(Clock::now());
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [state = shared_, beat, thread = mainThread_] {
            state->ranAt.store(nanoseconds(Clock::now()));
            state->readyAtRun.store(runQueueDelay(thread));
            state->ran.store(beat);
            state->ran.notify_all();
          },
          Qt::QueuedConnection);
      for (std::uint64_t seen = shared_->ran.load(); seen != beat && seen != kStopped; seen = shared_->ran.load()) {
        shared_->ran.wait(seen);
      }
      if (shared_->ran.load() == kStopped) return;
      const bool counted = !pausedBefore && paused_ == 0 && pauses_.load() == pausesBefore;
      if (counted) {
        const std::int64_t onClock = shared_->ranAt.load() - sent;
        const std::int64_t readyAtRun = shared_->readyAtRun.load();
        std::int64_t waited = onClock;
        if (readyAtSend >= 0 && readyAtRun >= 0) waited -= std::max<std::int64_t>(0, readyAtRun - readyAtSend);
        longestMs_ = std::max<long long>(longestMs_.load(), waited / 1000000);
        longestOnClockMs_ = std::max<long long>(longestOnClockMs_.load(), onClock / 1000000);
        ++answered_;
      }
      // The next beat after a pause, or at once when the test ends.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return stop_; });
    }
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::atomic<int> paused_{0};
  std::atomic<int> pauses_{0};
  const long mainThread_;
  std::atomic<long long> longestMs_{0};
  std::atomic<long long> longestOnClockMs_{0};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace koravo::test
