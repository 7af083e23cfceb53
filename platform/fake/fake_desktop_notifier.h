// A notification service the test reads back. Safe from any thread: the watchdog's helper calls it too.
#pragma once

#include "platform/ports/desktop_notifier.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace koravo::fake {

class FakeDesktopNotifier final : public DesktopNotifier {
 public:
  struct Notification {
    std::string summary;
    std::string body;
    bool operator==(const Notification&) const = default;
  };

  bool notify(const std::string& summary, const std::string& body) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({summary, body});
    return available.load();
  }

  std::vector<Notification> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  // Whether the service takes what it is handed.
  std::atomic<bool> available{true};

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
};

}  // namespace koravo::fake
