#pragma once
// Tells when the sound server's input devices or its default input change (Qt Multimedia 6.4 updates its
// device list but does not signal it). Listeners run on the server connection's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct pa_context;
struct pa_threaded_mainloop;

namespace koravo {

class PulseDeviceWatcher {
 public:
  using Listener = std::function<void()>;

  // Connects at once; without a sound server it stays silent.
  PulseDeviceWatcher();
  ~PulseDeviceWatcher();
  PulseDeviceWatcher(const PulseDeviceWatcher&) = delete;
  PulseDeviceWatcher& operator=(const PulseDeviceWatcher&) = delete;

  uint64_t addListener(Listener listener);
  void removeListener(uint64_t id);
  bool isConnected() const { return connected_; }
  // The description of the server's default input (its name until the server has described it); none
  // before the server answered.
  std::optional<std::string> defaultSourceDescription() const;

  // Server-thread entry points.
  void handleEvent(unsigned facility, unsigned type);
  void handleDefaultSource(const std::string& name);
  void handleSourceDescription(const std::string& name, const std::string& description);

 private:
  void notify();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool connected_ = false;
  std::string defaultSource_;  // server thread only

  mutable std::mutex describedLock_;
  std::string describedName_;
  std::string description_;

  std::mutex mutex_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, Listener> listeners_;
};

}  // namespace koravo
