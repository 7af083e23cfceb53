// The desktop's sound output as volume ducking needs it: the default output device, its main volume
// and the processes that are playing sound. Calls are synchronous; main thread only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace koravo {

class OutputVolume {
 public:
  // An output device, by the sound server's stable name.
  using Device = std::string;

  // A client of the sound server that plays into an output. Either value may be unknown.
  struct Process {
    std::optional<pid_t> pid;
    std::optional<bool> playsOutput;  // running, not paused
  };

  virtual ~OutputVolume() = default;

  // None when it cannot be read.
  virtual std::optional<Device> defaultOutputDevice() = 0;
  // The device's main volume (1 is full scale); none when the device has none or it cannot be read.
  virtual std::optional<float> volume(const Device& device) = 0;
  virtual bool isVolumeSettable(const Device& device) = 0;
  // True when the server took the new volume.
  virtual bool setVolume(const Device& device, float volume) = 0;
  // None when the list cannot be read.
  virtual std::optional<std::vector<Process>> processes() = 0;
};

}  // namespace koravo
