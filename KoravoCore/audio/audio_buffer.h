#pragma once
// One block of PCM frames in a given AudioFormat, with a fixed frame capacity and a current frame length.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KoravoCore/audio/audio_format.h"

namespace koravo {

class AudioBuffer {
 public:
  AudioBuffer(const AudioFormat& format, uint32_t frameCapacity);

  const AudioFormat& format() const { return format_; }
  uint32_t frameCapacity() const { return capacity_; }
  uint32_t frameLength() const { return length_; }
  void setFrameLength(uint32_t frames);  // clamped to the capacity

  // Distance in samples between two frames of one channel: 1 non-interleaved, the channel count interleaved.
  size_t stride() const;
  // First sample of a channel; null for a channel the format does not have or the wrong sample type.
  float* floatChannel(uint32_t channel);
  const float* floatChannel(uint32_t channel) const;
  int16_t* int16Channel(uint32_t channel);
  const int16_t* int16Channel(uint32_t channel) const;
  // A sample as float, 16-bit integers scaled by 2^-15.
  float sample(uint32_t channel, uint32_t frame) const;

  std::byte* data() { return bytes_.data(); }
  const std::byte* data() const { return bytes_.data(); }

 private:
  size_t sampleOffset(uint32_t channel) const;

  AudioFormat format_;
  uint32_t capacity_;
  uint32_t length_ = 0;
  std::vector<std::byte> bytes_;
};

}  // namespace koravo
