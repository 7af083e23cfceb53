#pragma once
// The audio engine behind a microphone capture: an input node with one tap on bus 0, start/stop, and a
// configuration-change event raised when the input's devices or format change.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/audio/audio_format.h"
#include "KoravoCore/i18n/strings.h"

namespace koravo {

// The engine refused to start; what() is the backend's own account, for the log only.
class AudioEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // What the user is shown: "マイクを開けませんでした".
  static std::string description(DisplayLanguage language = DisplayLanguage::System) {
    return localized("マイクを開けませんでした", language);
  }
};

class AudioEngine {
 public:
  using TapBlock = std::function<void(const AudioBuffer&)>;
  using Observer = std::function<void()>;
  using ObserverId = uint64_t;

  virtual ~AudioEngine() = default;

  // False when the input node has no unit on which a device can be selected.
  virtual bool hasInputUnit() const = 0;
  // Selects the capturing device by id; 0 on success, the backend's status otherwise.
  virtual int32_t setCurrentDevice(uint32_t deviceId) = 0;
  // The device the input node captures from (while running, the one it records from, whatever the
  // default became since); 0 when unknown.
  virtual uint32_t currentDevice() const = 0;
  // The input node's input format for bus 0 (what the device delivers now).
  virtual AudioFormat inputFormat() const = 0;

  // The block runs on the engine's audio thread for every buffer. No format: the node's own format.
  virtual void installTap(uint32_t bufferSize, std::optional<AudioFormat> format, TapBlock block) = 0;
  virtual void removeTap() = 0;
  virtual void prepare() = 0;
  // Throws AudioEngineError.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;

  // Observers run on the thread that raises the change and must only hand the work on.
  virtual ObserverId addConfigurationObserver(Observer observer) = 0;
  virtual void removeConfigurationObserver(ObserverId id) = 0;
  // Raises the configuration-change event of this engine.
  virtual void postConfigurationChange() = 0;
};

}  // namespace koravo
