/*
 * Lowers a sample rate by index arithmetic alone, so content above the new Nyquist limit folds
 * back as aliasing.
 */
#include "KoravoCore/audio/sample_decimation.h"

#include <cmath>

namespace koravo {

std::vector<float> decimateSamples(const float* samples, size_t count, double sourceRate, double targetRate) {
  if (!(sourceRate > 0) || !(targetRate > 0) || !std::isfinite(sourceRate) || !std::isfinite(targetRate)) return {};
  const double ratio = sourceRate / targetRate;
  // From 48000 to 16000 the ratio is 3: 1024 samples give 341, the last read from index 1020.
  const auto outputCount = static_cast<size_t>(static_cast<double>(count) / ratio);
  std::vector<float> out(outputCount, 0.0F);
  for (size_t i = 0; i < outputCount; ++i) {
    const auto index = static_cast<size_t>(static_cast<double>(i) * ratio);
    if (index < count) out[i] = samples[index];
  }
  return out;
}

}  // namespace koravo
