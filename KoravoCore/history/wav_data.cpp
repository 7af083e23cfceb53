/*
 * Builds a WAV file in memory by writing a fixed header field by field and copying the sample
 * bytes behind it. Both range checks run before the first byte is written, so each 32-bit field
 * holds its true value.
 */
#include "KoravoCore/history/wav_data.h"

#include <limits>
#include <stdexcept>

namespace koravo {
namespace {

void append(std::vector<std::uint8_t>& out, const char (&ascii)[5]) { out.insert(out.end(), ascii, ascii + 4); }

// Least significant byte first, whatever the host's byte order: 16000 in 4 bytes gives 80 3E 00
// 00. Bits above `bytes` are dropped silently.
void appendLE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> wavData(std::span<const std::uint8_t> samples, std::uint32_t sampleRate) {
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (samples.size() + 36 > kMax32) throw std::length_error("audio too long for a WAV header");
  if (static_cast<std::uint64_t>(sampleRate) * 4 > kMax32) throw std::length_error("sample rate too high for a WAV header");

  std::vector<std::uint8_t> out;
  out.reserve(44 + samples.size());
  append(out, "RIFF");
  // The RIFF size counts what follows this field: 44 header bytes less the first 8, plus the
  // samples.
  appendLE(out, samples.size() + 36, 4);
  append(out, "WAVE");
  append(out, "fmt ");
  appendLE(out, 16, 4);
  appendLE(out, 3, 2);  // IEEE float
  appendLE(out, 1, 2);  // one channel
  appendLE(out, sampleRate, 4);
  appendLE(out, static_cast<std::uint64_t>(sampleRate) * 4, 4);
  appendLE(out, 4, 2);
  appendLE(out, 32, 2);
  append(out, "data");
  appendLE(out, samples.size(), 4);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

}  // namespace koravo
