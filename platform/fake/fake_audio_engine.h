#pragma once
// Test double of the audio engine: scripted format, start result and running state; the test feeds tap
// buffers and raises configuration changes from its own thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/audio_engine.h"
#include "platform/ports/audio_engine_observers.h"

namespace koravo::test {

class FakeAudioEngine : public AudioEngine {
 public:
  explicit FakeAudioEngine(AudioFormat format);

  // Script.
  void setInputFormat(const AudioFormat& format);
  void setHasInputUnit(bool value);
  void setDeviceSelectionStatus(int32_t status);
  void setStartError(std::optional<std::string> message);
  // What isRunning reports after a successful start.
  void setRunsAfterStart(bool value);
  void setRunning(bool value);
  // Runs inside start(), before it reports its result (a slow start, a device that changes meanwhile).
  void setOnStart(std::function<void()> hook);

  // Calls the installed tap as the audio thread would; false without a tap.
  bool feed(const AudioBuffer& buffer);
  // Raises the configuration-change event on the calling thread.
  void changeConfiguration() { postConfigurationChange(); }

  // Observation.
  int startCount() const;
  int stopCount() const;
  int tapInstallCount() const;
  bool hasTap() const;
  std::optional<AudioFormat> lastTapFormat() const;
  std::vector<uint32_t> selectedDevices() const;
  size_t observerCount() const;

  bool hasInputUnit() const override;
  int32_t setCurrentDevice(uint32_t deviceId) override;
  uint32_t currentDevice() const override;
  AudioFormat inputFormat() const override;
  void installTap(uint32_t bufferSize, std::optional<AudioFormat> format, TapBlock block) override;
  void removeTap() override;
  void prepare() override {}
  void start() override;
  void stop() override;
  bool isRunning() const override;
  ObserverId addConfigurationObserver(Observer observer) override;
  void removeConfigurationObserver(ObserverId id) override;
  void postConfigurationChange() override;

 private:
  mutable std::mutex mutex_;
  AudioFormat format_;
  bool hasInputUnit_ = true;
  int32_t selectionStatus_ = 0;
  std::optional<std::string> startError_;
  std::function<void()> onStart_;
  bool runsAfterStart_ = true;
  bool running_ = false;
  uint32_t currentDevice_ = 0;
  std::vector<uint32_t> selected_;
  TapBlock tap_;
  std::optional<AudioFormat> tapFormat_;
  int starts_ = 0;
  int stops_ = 0;
  int tapInstalls_ = 0;
  AudioEngineObservers observers_;
};

}  // namespace koravo::test
