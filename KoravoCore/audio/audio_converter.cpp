/*
 * Resamples a mono stream block by block with a windowed sinc filter, or copies samples when both
 * rates are equal. The constructor tabulates the filter; `convert` then appends input to
 * `history_`, writes as many output frames as input and capacity allow, and drops input no later
 * frame needs. `historyStart_` and `produced_` count frames from the start of the stream, so block
 * borders leave no seam. Blocks must therefore arrive in order, with one converter per stream.
 */
#include "KoravoCore/audio/audio_converter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace koravo {

namespace {

constexpr double kZeroCrossings = 16;   // per side of the filter
constexpr double kTableResolution = 128;  // kernel entries per input frame
constexpr double kPassband = 0.95;        // fraction of the lower Nyquist frequency kept

// Falls from 1 at the centre to 0 at both ends, so the cut-off sinc ends without a jump.
double blackman(double x) {  // x in [-1, 1]
  return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
}

}  // namespace

AudioConverter::AudioConverter(const AudioFormat& input, const AudioFormat& output)
    : input_(input), output_(output), sameRate_(input.sampleRate == output.sampleRate) {
  // Input frames per output frame. From 48000 to 16000 Hz the step is 3, the cut-off 0.158 and the
  // half width about 50.5 input frames, which makes 6470 table entries.
  step_ = input.sampleRate / output.sampleRate;
  // Cut-off in cycles per input frame, below the Nyquist frequency of the slower side.
  const double cutoff = 0.5 * std::min(1.0, output.sampleRate / input.sampleRate) * kPassband;
  halfWidth_ = sameRate_ ? 0 : kZeroCrossings / (2 * cutoff);
  tableScale_ = kTableResolution;
  if (!sameRate_) {
    // The two extra entries give `kernel` a right-hand neighbour to interpolate with at the
    // filter's edge. Entries from the half width on stay zero.
    const auto entries = static_cast<size_t>(std::ceil(halfWidth_ * tableScale_)) + 2;
    table_.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
      const double d = static_cast<double>(i) / tableScale_;
      if (d >= halfWidth_) continue;
      const double x = 2 * cutoff * d;
      // At x = 0 the quotient would be 0/0, so its limit 1 is used.
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      table_[i] = static_cast<float>(2 * cutoff * sinc * blackman(d / halfWidth_));
    }
  }
}

// The filter is symmetric, so the table holds one side and the distance loses its sign. Values
// between entries are interpolated linearly; beyond the table the result is 0.
float AudioConverter::kernel(double distance) const {
  const double position = std::abs(distance) * tableScale_;
  const auto index = static_cast<size_t>(position);
  if (index + 1 >= table_.size()) return 0.0F;
  const auto fraction = static_cast<float>(position - static_cast<double>(index));
  return table_[index] + (table_[index + 1] - table_[index]) * fraction;
}

// Reads channel 0 only. Input that does not fit into `output` stays in the history, so a call with
// an empty input block can fetch more. A format mismatch returns before any state changes.
bool AudioConverter::convert(const AudioBuffer& input, AudioBuffer& output) {
  if (input.format() != input_ || output.format() != output_) return false;

  const uint32_t frames = input.frameLength();
  history_.reserve(history_.size() + frames);
  const size_t stride = input.stride();
  if (frames == 0) {
    // Nothing new; pending output may still be handed out.
  } else if (const float* samples = input.floatChannel(0)) {
    for (uint32_t i = 0; i < frames; ++i) history_.push_back(samples[i * stride]);
  } else if (const int16_t* samples = input.int16Channel(0)) {
    for (uint32_t i = 0; i < frames; ++i) history_.push_back(static_cast<float>(samples[i * stride]) / 32768.0F);
  } else {
    return false;
  }

  float* floatOut = output.floatChannel(0);
  int16_t* intOut = output.int16Channel(0);
  const size_t outStride = output.stride();
  const uint32_t capacity = output.frameCapacity();
  // Stream position just past the newest input frame.
  const int64_t available = historyStart_ + static_cast<int64_t>(history_.size());
  uint32_t written = 0;

  auto put = [&](float value) {
    if (floatOut != nullptr) {
      floatOut[written * outStride] = value;
    } else {
      // Clamping comes before the cast so that loud samples, or filter overshoot, cannot leave the
      // 16-bit range: 1.5 becomes 32767.
      const float scaled = std::round(std::clamp(value, -1.0F, 1.0F) * 32767.0F);
      intOut[written * outStride] = static_cast<int16_t>(scaled);
    }
    ++written;
  };

  if (sameRate_) {
    while (written < capacity && static_cast<int64_t>(produced_) < available) {
      put(history_[static_cast<size_t>(static_cast<int64_t>(produced_) - historyStart_)]);
      ++produced_;
    }
  } else {
    while (written < capacity) {
      // Multiplying afresh for each frame avoids the rounding error that repeated adding would
      // build up.
      const double center = static_cast<double>(produced_) * step_;
      const auto last = static_cast<int64_t>(std::floor(center + halfWidth_));
      // With the 48000 to 16000 Hz example, output frame 10 is centred on input frame 30 and
      // reaches frame 80, so it waits until 81 frames have arrived.
      if (last >= available) break;  // the filter still needs later input
      // At the start of the stream the filter would reach before frame 0; the missing part is left
      // out, and the division by the weights makes up for it.
      const int64_t first = std::max<int64_t>(historyStart_, static_cast<int64_t>(std::ceil(center - halfWidth_)));
      float sum = 0.0F;
      float weights = 0.0F;
      for (int64_t j = first; j <= last; ++j) {
        const float w = kernel(static_cast<double>(j) - center);
        sum += w * history_[static_cast<size_t>(j - historyStart_)];
        weights += w;
      }
      // Normalising by the weights keeps the gain at exactly 1 for every phase.
      put(weights != 0.0F ? sum / weights : 0.0F);
      ++produced_;
    }
  }
  output.setFrameLength(written);

  // Keep only the input that later outputs still reach.
  const double nextCenter = static_cast<double>(produced_) * step_;
  // The earliest input the next output frame can reach. At equal rates that is simply the next
  // frame to copy.
  const int64_t keepFrom = sameRate_ ? static_cast<int64_t>(produced_)
                                     : static_cast<int64_t>(std::ceil(nextCenter - halfWidth_));
  if (keepFrom > historyStart_) {
    const auto drop = static_cast<size_t>(std::min<int64_t>(keepFrom - historyStart_, static_cast<int64_t>(history_.size())));
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
    // Must advance by exactly the number of erased samples, or stream positions would point at the
    // wrong history entries.
    historyStart_ += static_cast<int64_t>(drop);
  }
  return true;
}

// Returns null for formats it cannot serve. The constructor divides by both sample rates without
// checking them, so construction should go through here.
std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& input, const AudioFormat& output) {
  if (!input.isUsable() || !output.isUsable() || output.channels != 1) return nullptr;
  return std::make_unique<AudioConverter>(input, output);
}

}  // namespace koravo
