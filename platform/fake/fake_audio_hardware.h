#pragma once
// Test double of the machine's audio devices; every engine it makes is a FakeAudioEngine kept for inspection.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_audio_engine.h"
#include "platform/ports/audio_hardware.h"

namespace koravo::test {

class FakeAudioHardware : public AudioHardware {
 public:
  FakeAudioHardware();

  void setPermission(bool granted);
  void setDevices(std::vector<MicDevice> devices);
  void setRoute(std::optional<RouteIdentity> route);
  void setDefaultInputDescription(std::optional<std::string> description);
  // The format of engines made from now on.
  void setEngineFormat(const AudioFormat& format);
  // Applied once, to the next engine made.
  void scriptNextEngine(std::function<void(FakeAudioEngine&)> script);

  std::vector<std::shared_ptr<FakeAudioEngine>> engines() const;
  std::shared_ptr<FakeAudioEngine> lastEngine() const;

  bool recordPermissionGranted() override;
  std::vector<MicDevice> inputDeviceList() override;
  std::optional<RouteIdentity> defaultAudioRoute() override;
  std::optional<std::string> defaultInputDescription() override;
  std::shared_ptr<AudioEngine> makeEngine() override;

 private:
  mutable std::mutex mutex_;
  bool permission_ = true;
  std::vector<MicDevice> devices_;
  std::optional<RouteIdentity> route_;
  std::optional<std::string> defaultInputDescription_;
  AudioFormat format_;
  std::vector<std::shared_ptr<FakeAudioEngine>> engines_;
  std::function<void(FakeAudioEngine&)> script_;
};

}  // namespace koravo::test
