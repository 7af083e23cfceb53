/*
 * Stores PCM samples in one byte vector that is sized once and never grows. Callers take a
 * channel's first sample from the typed accessors and move from frame to frame by `stride()`,
 * which hides whether the layout is interleaved.
 */
#include "KoravoCore/audio/audio_buffer.h"

#include <algorithm>

namespace koravo {

// Widening to size_t first keeps the product from wrapping at 32 bits. The bytes start as zero,
// and the frame length as 0.
AudioBuffer::AudioBuffer(const AudioFormat& format, uint32_t frameCapacity)
    : format_(format),
      capacity_(frameCapacity),
      bytes_(static_cast<size_t>(frameCapacity) * format.channels * format.bytesPerSample()) {}

void AudioBuffer::setFrameLength(uint32_t frames) { length_ = std::min(frames, capacity_); }

size_t AudioBuffer::stride() const { return format_.interleaved ? format_.channels : 1; }

size_t AudioBuffer::sampleOffset(uint32_t channel) const {
  // Separate channels lie a full capacity apart, whatever the current length: with capacity 480,
  // channel 1 starts at sample 480, or at sample 1 when interleaved.
  return format_.interleaved ? channel : static_cast<size_t>(channel) * capacity_;
}

float* AudioBuffer::floatChannel(uint32_t channel) {
  if (format_.sampleFormat != SampleFormat::float32 || channel >= format_.channels) return nullptr;
  return reinterpret_cast<float*>(bytes_.data()) + sampleOffset(channel);
}

const float* AudioBuffer::floatChannel(uint32_t channel) const {
  return const_cast<AudioBuffer*>(this)->floatChannel(channel);
}

int16_t* AudioBuffer::int16Channel(uint32_t channel) {
  if (format_.sampleFormat != SampleFormat::int16 || channel >= format_.channels) return nullptr;
  return reinterpret_cast<int16_t*>(bytes_.data()) + sampleOffset(channel);
}

const int16_t* AudioBuffer::int16Channel(uint32_t channel) const {
  return const_cast<AudioBuffer*>(this)->int16Channel(channel);
}

float AudioBuffer::sample(uint32_t channel, uint32_t frame) const {
  // `frame` is not checked here, so it must lie below the capacity.
  const size_t index = static_cast<size_t>(frame) * stride();
  if (const float* f = floatChannel(channel)) return f[index];
  if (const int16_t* i = int16Channel(channel)) return static_cast<float>(i[index]) / 32768.0F;
  return 0.0F;
}

}  // namespace koravo
