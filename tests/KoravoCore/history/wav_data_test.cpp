/*
 * Pins the bytes wavData produces: a 44-byte RIFF header for one channel of 32-bit float, then the
 * sample bytes unchanged. One test compares a complete small file, the next reads the size and
 * rate fields back over several lengths, and the last finds the highest sample rate accepted.
 */
#include "KoravoCore/history/wav_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace koravo {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up
  // 24 places in a signed int would reach the sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(WavData, WritesTheFloatHeaderByteForByte) {
  const std::vector<std::uint8_t> samples = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF};  // 1.0, -1.0
  const std::vector<std::uint8_t> expected = {
      'R', 'I', 'F', 'F', 44, 0, 0, 0,                     // sample bytes + 36
      'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,  // format chunk of 16 bytes
      3, 0, 1, 0,                                          // IEEE float, one channel
      0x80, 0x3E, 0, 0,                                    // 16,000 samples per second
      0x00, 0xFA, 0, 0,                                    // 64,000 bytes per second
      4, 0, 32, 0,                                         // frame of 4 bytes, 32 bits per sample
      'd', 'a', 't', 'a', 8, 0, 0, 0,                      // sample bytes
      0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF};
  EXPECT_EQ(wavData(samples, 16000), expected);
}

struct SizeCase {
  const char* name;
  std::size_t sampleBytes;
  std::uint32_t rate;
};

TEST(WavData, SizesFollowTheSampleCount) {
  const SizeCase cases[] = {
      {"no samples", 0, 16000},
      {"one second at 16 kHz", 64000, 16000},
      {"partial frame kept as given", 7, 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> samples(c.sampleBytes);
    // Since 7 is odd, the pattern runs through all 256 byte values before repeating, so a shifted
    // or dropped sample shows up.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
    const auto wav = wavData(samples, c.rate);
    // Stops the case here on a wrong size, since the reads below use fixed offsets.
    ASSERT_EQ(wav.size(), 44 + c.sampleBytes);
    EXPECT_EQ(le32(wav, 4), c.sampleBytes + 36);
    EXPECT_EQ(le32(wav, 24), c.rate);
    EXPECT_EQ(le32(wav, 28), c.rate * 4);
    EXPECT_EQ(le32(wav, 40), c.sampleBytes);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), wav.begin() + 44));
  }
}

TEST(WavData, RefusesRatesTheHeaderCannotHold) {
  // The byte rate is four times the sample rate in a 32-bit field: 1073741823 * 4 = 4294967292
  // still fits, and one more would need 2^32.
  EXPECT_NO_THROW(wavData({}, 1073741823));
  EXPECT_THROW(wavData({}, 1073741824), std::length_error);
}

}  // namespace
}  // namespace koravo
