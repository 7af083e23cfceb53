// A shared flag that an operation checks at each suspension point; cancelling is one-way.
#pragma once

#include <atomic>
#include <memory>

namespace koravo {

class CancellationToken {
 public:
  CancellationToken() : state_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const { state_->store(true, std::memory_order_release); }
  bool isCancelled() const { return state_->load(std::memory_order_acquire); }

  // Copies share one flag; a fresh token is needed for a new operation.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
    return a.state_ == b.state_;
  }

 private:
  std::shared_ptr<std::atomic<bool>> state_;
};

}  // namespace koravo
