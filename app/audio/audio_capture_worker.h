#pragma once
// The one serial queue on which all audio-engine work of the recorder runs, and the bridge that lets
// main-thread coroutines await that work.

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "KoravoCore/support/serial_queue.h"

namespace koravo {

class AudioCaptureWorker {
 public:
  AudioCaptureWorker();

  SerialQueue& queue() { return queue_; }

  template <typename T>
  struct Await;

  // Runs the body on the queue when awaited; the awaiting coroutine resumes on the thread that created
  // the worker (the main thread) with the body's result or its exception. Keep the awaitable in a named
  // variable: GCC 12 mishandles temporaries that live across a suspension.
  template <typename T>
  Await<T> run(std::function<T()> body) {
    return Await<T>{this, std::move(body)};
  }

  // Fire-and-forget work from observers and timers.
  void post(std::function<void()> body) { queue_.async(std::move(body)); }

  // Waits until the work queued so far has run (tests and shutdown).
  void drain() { queue_.sync([] {}); }

  template <typename T>
  struct Await {
    AudioCaptureWorker* worker;
    std::function<T()> body;
    std::shared_ptr<std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>> result =
        std::make_shared<std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>>();
    std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      QPointer<QObject> context = worker->context_.get();
      worker->queue_.async([body = body, result = result, error = error, context, handle] {
        try {
          if constexpr (std::is_void_v<T>) {
            body();
            result->emplace(true);
          } else {
            result->emplace(body());
          }
        } catch (...) {
          *error = std::current_exception();
        }
        if (context) QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
      });
    }
    T await_resume() {
      if (*error) std::rethrow_exception(*error);
      if constexpr (!std::is_void_v<T>) return std::move(**result);
    }
  };

 private:
  SerialQueue queue_;
  std::unique_ptr<QObject> context_;
};

}  // namespace koravo
