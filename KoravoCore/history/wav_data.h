// Wraps raw 32-bit float mono samples into a complete RIFF WAVE file in memory (format 3, IEEE float,
// one 16-byte format chunk, no other chunks), as history audio and uploads use it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace koravo {

// The sample bytes follow the 44-byte header unchanged (a length that is not a multiple of 4 is written
// as it is). Throws std::length_error instead of writing a wrapped header: more than 4,294,967,259 sample
// bytes, or a sample rate above 1,073,741,823.
std::vector<std::uint8_t> wavData(std::span<const std::uint8_t> samples, std::uint32_t sampleRate);

}  // namespace koravo
