// How long the main thread takes to answer: a thread of its own posts a queued call every 50 ms and
// keeps the longest wait for one to run. Only a main thread that keeps its event loop turning answers.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace koravo::test {

class MainThreadHeartbeat {
 public:
  MainThreadHeartbeat() : thread_([this] { run(); }) {}
  ~MainThreadHeartbeat() {
    stop_ = true;
    thread_.join();
  }
  MainThreadHeartbeat(const MainThreadHeartbeat&) = delete;
  MainThreadHeartbeat& operator=(const MainThreadHeartbeat&) = delete;

  std::chrono::milliseconds longest() const { return std::chrono::milliseconds(longestMs_.load()); }
  int answered() const { return answered_.load(); }

  // The test itself blocks the main thread for a moment (starting or ending a process): not counted.
  class Pause {
   public:
    explicit Pause(MainThreadHeartbeat& beat) : beat_(beat) { ++beat_.paused_; }
    ~Pause() { --beat_.paused_; }

   private:
    MainThreadHeartbeat& beat_;
  };

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    while (!stop_) {
      auto done = std::make_shared<std::atomic<bool>>(false);
      const auto sent = clock::now();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { *done = true; }, Qt::QueuedConnection);
      bool counted = paused_ == 0;
      while (!*done && !stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        counted = counted && paused_ == 0;
      }
      if (*done && counted) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - sent).count();
        longestMs_ = std::max<long long>(longestMs_.load(), waited);
        ++answered_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> paused_{0};
  std::atomic<long long> longestMs_{0};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace koravo::test
