/*
 * Walks channel 0 in consecutive windows and hands each one's level and length to the callback.
 */
#include "KoravoCore/speech/pause_metering.h"

#include <algorithm>
#include <cmath>

namespace koravo {

void forEachPauseWindow(const AudioBuffer& buffer, const std::function<void(float, double)>& window) {
  const double rate = buffer.format().sampleRate;
  const uint32_t frames = buffer.frameLength();
  // Written as a negation so that a NaN rate is refused too.
  if (!(rate > 0) || frames == 0) return;
  if (buffer.floatChannel(0) == nullptr && buffer.int16Channel(0) == nullptr) return;
  // At 16000 Hz a window is 320 frames; the minimum of 1 keeps the loop advancing at rates below
  // 50 Hz.
  const auto size = std::max<uint32_t>(1, static_cast<uint32_t>(0.02 * rate));
  for (uint32_t first = 0; first < frames; first += size) {
    const uint32_t count = std::min(size, frames - first);
    double sum = 0;
    for (uint32_t i = first; i < first + count; ++i) {
      const double s = buffer.sample(0, i);
      sum += s * s;
    }
    window(static_cast<float>(std::sqrt(sum / count)), count / rate);
  }
}

}  // namespace koravo
