// A serial work queue: one worker thread runs the submitted jobs one at a time in submission order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace koravo {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs the jobs already queued, then joins the worker.
  ~SerialQueue();

  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(std::function<void()> job);

  // Runs the job on the worker and waits for its result. Must not be called from the worker itself.
  template <typename F>
  auto sync(F&& job) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    // The worker may still be inside the task when the caller wakes: the task is the job's to free.
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
    auto future = task->get_future();
    async([task] { (*task)(); });
    return future.get();
  }

  // True when called from this queue's worker thread.
  bool isCurrent() const;

 private:
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace koravo
