#pragma once
// A one-time signal that any thread may raise and that coroutines on the context object's thread await;
// they resume there, through its event loop.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <mutex>
#include <vector>

namespace koravo {

class OneShotEvent {
  struct State {
    std::mutex mutex;
    bool raised = false;
    std::vector<std::coroutine_handle<>> waiters;
    QPointer<QObject> context;
  };

 public:
  explicit OneShotEvent(QObject* context) : state_(std::make_shared<State>()) { state_->context = context; }

  void set() {
    std::vector<std::coroutine_handle<>> waiters;
    QPointer<QObject> context;
    {
      std::lock_guard guard(state_->mutex);
      if (state_->raised) return;
      state_->raised = true;
      waiters.swap(state_->waiters);
      context = state_->context;
    }
    for (auto handle : waiters) {
      if (context) QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
  }

  bool isSet() const {
    std::lock_guard guard(state_->mutex);
    return state_->raised;
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const {
      std::lock_guard guard(state->mutex);
      return state->raised;
    }
    bool await_suspend(std::coroutine_handle<> handle) {
      std::lock_guard guard(state->mutex);
      if (state->raised) return false;
      state->waiters.push_back(handle);
      return true;
    }
    void await_resume() const noexcept {}
  };

  // Keep the awaiter in a named variable before co_await (GCC 12 and temporaries across suspension).
  Awaiter wait() const { return Awaiter{state_}; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace koravo
