#pragma once
// Describes PCM audio as a device delivers it or as a consumer wants it (rate, channels, sample type, layout).

#include <cmath>
#include <cstdint>
#include <string>

namespace koravo {

enum class SampleFormat { float32, int16 };

// Channel layout tag of an interface whose channels are discrete and in order; combined with the count.
inline constexpr uint32_t kDiscreteInOrderLayoutTag = 147U << 16;

struct AudioFormat {
  double sampleRate = 0;
  uint32_t channels = 0;
  SampleFormat sampleFormat = SampleFormat::float32;
  bool interleaved = true;
  uint32_t channelLayoutTag = 0;  // 0: the device named no layout

  bool operator==(const AudioFormat&) const = default;

  bool isUsable() const { return std::isfinite(sampleRate) && sampleRate > 0 && channels != 0; }
  uint32_t bytesPerSample() const { return sampleFormat == SampleFormat::int16 ? 2 : 4; }
  bool hasDiscreteLayout() const {
    return channels >= 2 && channelLayoutTag == (kDiscreteInOrderLayoutTag | channels);
  }

  // 32-bit float, 16 kHz, one channel, non-interleaved: what a capture stores.
  static AudioFormat speechTarget() { return {16000.0, 1, SampleFormat::float32, false, 0}; }
};

// Output frames a capture allocates for one input buffer converted to 16 kHz: the exact count plus head room.
uint32_t captureOutputCapacity(uint32_t inputFrames, double inputSampleRate);

// "48000.0" for whole rates, the shortest round-trip text otherwise.
std::string formatSampleRate(double rate);

}  // namespace koravo
