// The sound server's default sink as the output that ducking lowers: its volume (the loudest channel,
// changed with the balance kept) and the sink inputs that play into it. Each call is a short
// synchronous exchange with the server on a private connection, made on first use and again after the
// server went away; a server that does not answer in time counts as a failed call.
#pragma once

#include "platform/ports/output_volume.h"

#include <chrono>
#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;

namespace koravo {

class PulseOutputVolume final : public OutputVolume {
 public:
  static constexpr std::chrono::milliseconds kReplyTimeout{500};

  PulseOutputVolume() = default;
  ~PulseOutputVolume() override;
  PulseOutputVolume(const PulseOutputVolume&) = delete;
  PulseOutputVolume& operator=(const PulseOutputVolume&) = delete;

  std::optional<Device> defaultOutputDevice() override;
  std::optional<float> volume(const Device& device) override;
  bool isVolumeSettable(const Device& device) override;
  bool setVolume(const Device& device, float volume) override;
  std::optional<std::vector<Process>> processes() override;

 private:
  bool connect();
  void disconnect();
  // Runs the connection until `done` holds; false on a time-out or a lost connection.
  bool runUntil(const std::function<bool()>& done);
  // Waits for the operation to complete; false (and the operation cancelled) when it did not.
  bool complete(pa_operation* operation, const bool& done);

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace koravo
