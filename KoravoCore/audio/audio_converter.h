#pragma once
// Converts device audio to a one-channel format: takes only channel 0 (other channels are dropped, not mixed)
// and resamples with a windowed-sinc filter whose state carries across buffers.

#include <cstdint>
#include <memory>
#include <vector>

#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/audio/audio_format.h"

namespace koravo {

class AudioConverter {
 public:
  AudioConverter(const AudioFormat& input, const AudioFormat& output);

  const AudioFormat& inputFormat() const { return input_; }

  // Writes as many frames as fit into `output` and sets its frame length; frames that did not fit are
  // handed out by the next call. False when either buffer is not in this converter's formats.
  bool convert(const AudioBuffer& input, AudioBuffer& output);

 private:
  float kernel(double distance) const;

  AudioFormat input_;
  AudioFormat output_;
  bool sameRate_;
  double step_;          // input frames per output frame
  double halfWidth_;     // filter half width, in input frames
  double tableScale_;    // table entries per input frame
  std::vector<float> table_;
  std::vector<float> history_;  // channel-0 input from absolute frame historyStart_
  int64_t historyStart_ = 0;
  uint64_t produced_ = 0;       // output frames handed out so far
};

// None when the output does not have exactly one channel or either format is unusable.
std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& input, const AudioFormat& output);

}  // namespace koravo
