#pragma once
// Records what the machine plays while a capture runs, as 16 kHz mono float samples like the microphone's.

#include <cstddef>
#include <memory>
#include <vector>

#include "KoravoCore/support/serial_queue.h"
#include "platform/ports/system_audio_source.h"

namespace koravo {

class SystemAudioCapture {
 public:
  explicit SystemAudioCapture(std::unique_ptr<SystemAudioSource> source);
  ~SystemAudioCapture();

  // Empties the samples of an earlier run and starts the source; its errors are passed on.
  void start();
  // Stops a running source and returns every sample held (they stay held until the next start).
  std::vector<std::byte> stop();

  static constexpr double targetSampleRate = 16000.0;

 private:
  void append(const float* samples, size_t count, double sampleRate);

  std::unique_ptr<SystemAudioSource> source_;
  bool running_ = false;
  std::vector<std::byte> capturedData_;  // touched only on dataQueue_
  SerialQueue dataQueue_;
};

}  // namespace koravo
