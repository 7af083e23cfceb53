// A scripted desktop: which application is in front, which are running, and what activation does.
#pragma once

#include "platform/ports/front_app_port.h"

#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace koravo::fake {

class FakeFrontApp final : public FrontAppPort {
 public:
  std::optional<FrontApp> frontmost() override {
    std::lock_guard lock(mutex_);
    ++frontmostCalls_;
    if (onFrontmost_) onFrontmost_(frontmostCalls_);
    return front_;
  }
  bool isRunning(pid_t pid) override {
    std::lock_guard lock(mutex_);
    return running_.count(pid) != 0;
  }
  void activate(const FrontApp& app) override {
    std::lock_guard lock(mutex_);
    activations_.push_back(app);
    if (activationBringsToFront_) front_ = app;
  }

  void setFront(std::optional<FrontApp> app) {
    std::lock_guard lock(mutex_);
    front_ = std::move(app);
    if (front_) running_.insert(front_->pid);
  }
  void setRunning(pid_t pid, bool running) {
    std::lock_guard lock(mutex_);
    if (running) running_.insert(pid); else running_.erase(pid);
  }
  void setActivationBringsToFront(bool v) {
    std::lock_guard lock(mutex_);
    activationBringsToFront_ = v;
  }
  // Called (under the fake's lock, with the call's 1-based number) on every frontmost() query.
  void onFrontmost(std::function<void(int)> hook) {
    std::lock_guard lock(mutex_);
    onFrontmost_ = std::move(hook);
  }
  // For hooks: changes the front without taking the lock again.
  void setFrontFromHook(std::optional<FrontApp> app) { front_ = std::move(app); }

  std::vector<FrontApp> activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
  }
  int frontmostCalls() const {
    std::lock_guard lock(mutex_);
    return frontmostCalls_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<FrontApp> front_;
  std::set<pid_t> running_;
  bool activationBringsToFront_ = true;
  std::vector<FrontApp> activations_;
  std::function<void(int)> onFrontmost_;
  int frontmostCalls_ = 0;
};

}  // namespace koravo::fake
