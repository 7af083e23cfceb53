#pragma once
// The machine's audio devices as a capture sees them: record permission, input devices, the default route,
// and a factory for new engines.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KoravoCore/audio/mic_device.h"
#include "platform/ports/audio_engine.h"

namespace koravo {

class AudioHardware {
 public:
  virtual ~AudioHardware() = default;

  virtual bool recordPermissionGranted() = 0;
  // Input-capable devices in the system's order; empty when none or when the list cannot be read.
  virtual std::vector<MicDevice> inputDeviceList() = 0;
  // None when either default device is missing.
  virtual std::optional<RouteIdentity> defaultAudioRoute() = 0;
  // The sound server's own name for its default input, also where that is nothing the device list holds
  // (the monitor of an output, which records no voice); none when the server is not known.
  virtual std::optional<std::string> defaultInputDescription() = 0;
  virtual std::shared_ptr<AudioEngine> makeEngine() = 0;
};

}  // namespace koravo
