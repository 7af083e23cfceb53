#pragma once
// Tells when the sound server's input devices or its default input change (Qt Multimedia 6.4 updates its
// device list but does not signal it), and asks the server for its default input when a recording starts.
// Listeners run on the server connection's thread.

#include <condition_variable>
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
  // The name of the server's default input, asked of the server now: a default set a moment ago counts,
  // though its event has not arrived yet. Waits for the answer, so never on the server's thread; none
  // without a server.
  std::optional<std::string> askDefaultSourceName();

  // Server-thread entry points.
  void handleEvent(unsigned facility, unsigned type);
  void handleDefaultSource(const std::string& name);
  void handleSourceDescription(const std::string& name, const std::string& description);
  void handleAnswer();
  void handleStateChange();

 private:
  void notify();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool connected_ = false;
  std::string defaultSource_;  // server thread only

  std::mutex askLock_;
  std::condition_variable answered_;
  uint64_t asked_ = 0;     // questions sent, under the server loop's lock
  uint64_t answers_ = 0;   // answers that came; the server answers one connection in order
  uint64_t stateChanges_ = 0;

  mutable std::mutex describedLock_;
  std::string describedName_;
  std::string description_;

  std::mutex mutex_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, Listener> listeners_;
};

}  // namespace koravo
