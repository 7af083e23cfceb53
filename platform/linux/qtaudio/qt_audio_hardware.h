#pragma once
// The machine's audio devices through Qt Multimedia (PulseAudio or PipeWire underneath). Linux has no
// per-application microphone permission, so recording is always permitted.

#include <memory>

#include "platform/linux/qtaudio/qt_audio_thread.h"
#include "platform/ports/audio_hardware.h"

class QAudioDevice;

namespace koravo {

class QtAudioHardware : public AudioHardware {
 public:
  QtAudioHardware();
  ~QtAudioHardware() override;

  bool recordPermissionGranted() override;
  std::vector<MicDevice> inputDeviceList() override;
  std::optional<RouteIdentity> defaultAudioRoute() override;
  std::optional<std::string> defaultInputDescription() override;
  std::shared_ptr<AudioEngine> makeEngine() override;

  // A stable 32-bit id for a Qt device id (never 0, the "no device" value).
  static uint32_t deviceNumber(const QAudioDevice& device);

 private:
  std::shared_ptr<QtAudioThread> thread_;
};

}  // namespace koravo
