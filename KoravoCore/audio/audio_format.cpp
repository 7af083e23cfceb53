/*
 * Sizes the output buffer for a conversion to 16 kHz and turns sample rates into text.
 */
#include "KoravoCore/audio/audio_format.h"

#include <charconv>
#include <cmath>

namespace koravo {

uint32_t captureOutputCapacity(uint32_t inputFrames, double inputSampleRate) {
  // 1024 frames at 48000 Hz give ceil(341.33) = 342, so 374 are returned.
  const double exact = std::ceil(static_cast<double>(inputFrames) * 16000.0 / inputSampleRate);
  return static_cast<uint32_t>(exact) + 32;
}

std::string formatSampleRate(double rate) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, rate);
  std::string out(text, result.ptr);
  if (std::isfinite(rate) && out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace koravo
