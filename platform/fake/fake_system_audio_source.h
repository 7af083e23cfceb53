#pragma once
// Test double of the system-audio source: the test delivers sample blocks as the source's thread would.

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ports/system_audio_source.h"

namespace koravo::test {

class FakeSystemAudioSource : public SystemAudioSource {
 public:
  struct Shared {
    std::mutex mutex;
    Handler handler;
    std::optional<SystemAudioError> startError;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
  };

  explicit FakeSystemAudioSource(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // True when a running source took the samples.
  static bool deliver(Shared& shared, const std::vector<float>& samples, double rate) {
    Handler handler;
    {
      std::lock_guard guard(shared.mutex);
      handler = shared.handler;
    }
    if (!handler) return false;
    handler(samples.data(), samples.size(), rate);
    return true;
  }

  void start(Handler handler) override {
    std::lock_guard guard(shared_->mutex);
    if (shared_->startError) throw *shared_->startError;
    shared_->handler = std::move(handler);
    ++shared_->starts;
  }
  void stop() override {
    std::lock_guard guard(shared_->mutex);
    shared_->handler = nullptr;
    ++shared_->stops;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace koravo::test
