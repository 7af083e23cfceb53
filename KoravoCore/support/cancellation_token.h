// A shared flag that an operation checks at each suspension point; cancelling is one-way. An operation
// that must stop at once (a request on the wire) also registers a callback that the cancel runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace koravo {

// Thrown by an operation that ended because its caller cancelled it; never a failure of its own.
class CancellationError : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

class CancellationToken {
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
  };

 public:
  // Removes its callback when destroyed; once that returns, the callback is not running and never runs.
  class Registration {
   public:
    Registration() = default;
    Registration(std::shared_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    Registration(Registration&& other) noexcept : state_(std::move(other.state_)), id_(other.id_) {}
    Registration& operator=(Registration&&) = delete;
    ~Registration() {
      if (!state_) return;
      std::lock_guard guard(state_->mutex);
      state_->callbacks.erase(id_);
    }

   private:
    std::shared_ptr<State> state_;
    std::uint64_t id_ = 0;
  };

  CancellationToken() : state_(std::make_shared<State>()) {}

  // Runs the registered callbacks on the calling thread, each once.
  void cancel() const {
    std::lock_guard guard(state_->mutex);
    if (state_->cancelled.exchange(true, std::memory_order_acq_rel)) return;
    for (auto& [id, callback] : state_->callbacks) callback();
    state_->callbacks.clear();
  }
  bool isCancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

  // `callback` runs once when the token is cancelled, at once when it already is. It runs under the
  // token's lock, so it must be short and must not use the token itself.
  [[nodiscard]] Registration onCancel(std::function<void()> callback) const {
    std::lock_guard guard(state_->mutex);
    if (state_->cancelled.load(std::memory_order_acquire)) {
      callback();
      return {};
    }
    const auto id = state_->nextId++;
    state_->callbacks.emplace(id, std::move(callback));
    return Registration(state_, id);
  }

  // Copies share one flag; a fresh token is needed for a new operation.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
    return a.state_ == b.state_;
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace koravo
