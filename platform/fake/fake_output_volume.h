// A sound output a test sets up by hand: devices with volumes, a default one, and the playing processes.
#pragma once

#include "platform/ports/output_volume.h"

#include <map>
#include <set>

namespace koravo::fake {

class FakeOutputVolume final : public OutputVolume {
 public:
  std::optional<Device> defaultDevice = Device("speakers");
  std::map<Device, float> volumes{{"speakers", 0.5F}};
  std::set<Device> unsettable;
  std::optional<std::vector<Process>> playing = std::vector<Process>{};
  int writes = 0;

  std::optional<Device> defaultOutputDevice() override { return defaultDevice; }
  std::optional<float> volume(const Device& device) override {
    const auto it = volumes.find(device);
    if (it == volumes.end()) return std::nullopt;
    return it->second;
  }
  bool isVolumeSettable(const Device& device) override { return volumes.count(device) > 0 && unsettable.count(device) == 0; }
  bool setVolume(const Device& device, float value) override {
    if (!isVolumeSettable(device)) return false;
    ++writes;
    volumes[device] = value;
    return true;
  }
  std::optional<std::vector<Process>> processes() override { return playing; }
};

}  // namespace koravo::fake
