#pragma once
// An audio engine over QAudioSource: the tap receives the device's bytes cut into buffers of the tap size
// on the audio thread. Device-list changes, default-device changes and source errors raise the
// configuration-change event.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/linux/qtaudio/qt_audio_thread.h"
#include "platform/ports/audio_engine.h"
#include "platform/ports/audio_engine_observers.h"

class QAudioSource;
class QIODevice;

namespace koravo {

class QtAudioEngine : public AudioEngine {
 public:
  explicit QtAudioEngine(std::shared_ptr<QtAudioThread> thread);
  ~QtAudioEngine() override;

  bool hasInputUnit() const override { return true; }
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

  static AudioFormat fromQt(const QAudioFormat& format);
  static QAudioFormat toQt(const AudioFormat& format);

 private:
  QAudioDevice device() const;  // the selected device, or the sound server's default input now
  void readAvailable();         // audio thread
  void stopSource();            // audio thread

  std::shared_ptr<QtAudioThread> thread_;
  QObject* relay_ = nullptr;  // lives on the audio thread; carries the signal connections
  uint64_t watcherListener_ = 0;

  mutable std::mutex mutex_;
  QAudioDevice selected_;
  // The device the open source records from: the default input when it was opened, which stays the one
  // recorded from when the default changes meanwhile.
  QAudioDevice recording_;
  uint32_t tapFrames_ = 1024;
  std::optional<AudioFormat> tapFormat_;
  TapBlock tap_;
  AudioEngineObservers observers_;

  // Audio thread only.
  QAudioSource* source_ = nullptr;
  QIODevice* io_ = nullptr;
  AudioFormat streamFormat_;
  QByteArray pending_;
  bool stopping_ = false;
  std::atomic<bool> running_{false};
};

}  // namespace koravo
