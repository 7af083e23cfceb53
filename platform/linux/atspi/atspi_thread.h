// The one thread that talks to the accessibility bus. libatspi keeps one connection per process and
// dispatches it from the GMainContext it is given; dispatched by the GUI thread, an event that arrives
// while another application opens a window can park that thread inside a nested dispatch for good.
// Here the bus has a context and a thread of its own, so a stuck bus stalls this thread, never the
// application: callers wait for an answer at most their time-out and then report their own failure.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

typedef struct _GMainContext GMainContext;

namespace koravo {

class AtspiThread {
 public:
  // libatspi is process-wide, and so is its thread.
  static AtspiThread& shared();

  // Runs `work` on the accessibility thread and waits at most `limit` for its answer. Nothing comes
  // back when the answer did not come in time (the work still finishes there and its answer is
  // dropped) or an earlier request is still stuck: nothing is queued behind a request that did not
  // answer, so a hung bus costs the caller one time-out, not one per request.
  template <typename F>
  auto call(F&& work, std::chrono::milliseconds limit) -> std::optional<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    struct Answer {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<R> value;
      bool finished = false;
      bool abandoned = false;
    };
    if (isStuck()) return std::nullopt;
    auto answer = std::make_shared<Answer>();
    submit([this, answer, work = std::forward<F>(work)]() mutable {
      std::optional<R> value(work());
      std::lock_guard lock(answer->mutex);
      answer->value = std::move(value);
      answer->finished = true;
      if (answer->abandoned) stuck_.fetch_sub(1);
      answer->done.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    if (!answer->done.wait_for(lock, limit, [&] { return answer->finished; })) {
      answer->abandoned = true;
      stuck_.fetch_add(1);
      return std::nullopt;
    }
    return std::move(answer->value);
  }

  // Runs `work` there without waiting; for releasing what libatspi handed out.
  void post(std::function<void()> work);

  // Whether libatspi reached the accessibility bus; asked by the work, on the accessibility thread.
  bool busReady() const { return busReady_.load(); }
  // Whether a request that did not answer in time is still running there.
  bool isStuck() const { return stuck_.load() > 0; }

  AtspiThread(const AtspiThread&) = delete;
  AtspiThread& operator=(const AtspiThread&) = delete;

 private:
  AtspiThread();
  ~AtspiThread() = default;

  void submit(std::function<void()> work);

  // The accessibility thread's own context: libatspi's connections and the queued work run there.
  GMainContext* context_;
  std::atomic<int> stuck_{0};
  std::atomic<bool> busReady_{false};
};

}  // namespace koravo
