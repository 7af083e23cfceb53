#pragma once
// Runs a blocking call (loading a model, draining a recognizer) on its own thread so that the main thread's
// coroutine only waits for it; the coroutine resumes on the context object's thread.

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

#include "app/speech/one_shot_event.h"

namespace koravo {

template <typename T>
class BackgroundCall {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

  BackgroundCall(QObject* context, std::function<T()> body) : done_(context), state_(std::make_shared<State>()) {
    std::thread([body = std::move(body), state = state_, done = done_]() mutable {
      try {
        if constexpr (std::is_void_v<T>) {
          body();
          state->result.emplace(true);
        } else {
          state->result.emplace(body());
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      done.set();
    }).detach();
  }

  bool await_ready() const { return done_.isSet(); }
  bool await_suspend(std::coroutine_handle<> handle) {
    waiter_.emplace(done_.wait());
    return waiter_->await_suspend(handle);
  }
  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->result);
  }

 private:
  struct State {
    std::optional<Stored> result;
    std::exception_ptr error;
  };
  OneShotEvent done_;
  std::shared_ptr<State> state_;
  std::optional<OneShotEvent::Awaiter> waiter_;
};

}  // namespace koravo
