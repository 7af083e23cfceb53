#include "KoravoCore/audio/microphone_level_meter.h"

#include <algorithm>
#include <cmath>

namespace koravo {

float MicrophoneLevelMeter::level(float rms) {
  if (!std::isfinite(rms) || !(rms > 0.0F)) return 0.0F;
  if (!calibratesQuietInput) return std::min(rms, 1.0F);
  // The floor never drops below -90 dB, which caps the gain at about 17.8.
  const float decibels = std::max(20.0F * std::log10(rms), -90.0F);
  noiseFloorDecibels = std::min(noiseFloorDecibels, decibels);
  const float gain = std::pow(10.0F, (-65.0F - noiseFloorDecibels) / 20.0F);
  return std::min(gain * rms, 1.0F);
}

}  // namespace koravo
