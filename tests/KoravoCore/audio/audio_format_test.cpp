/*
 * Checks the arithmetic around audio formats: how much room a converted buffer needs, which
 * formats count as usable or discrete, how a rate is printed, and which samples plain decimation
 * picks. Each test is a table or a few direct calls with no state shared between them.
 */
#include "KoravoCore/audio/audio_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "KoravoCore/audio/sample_decimation.h"

namespace koravo {
namespace {

// The capacity is frames * 16000 / rate rounded up, plus 32 frames of head room, which remain even
// for an empty buffer.
TEST(AudioFormat, outputCapacityIsTheExactCountPlusHeadRoom) {
  struct Case {
    uint32_t frames;
    double rate;
    uint32_t capacity;
  };
  const std::vector<Case> cases = {
      {1024, 48000, 374},  // 341.33 → 342, + 32
      {1024, 44100, 404},  // 371.5 → 372
      {1024, 16000, 1056},
      {480, 48000, 192},
      {0, 48000, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(captureOutputCapacity(c.frames, c.rate), c.capacity);
  }
}

TEST(AudioFormat, usableAndDiscreteLayout) {
  struct Case {
    AudioFormat format;
    bool usable;
    bool discrete;
  };
  // A usable format needs a finite rate above zero and at least one channel. The discrete layout
  // further needs more than one channel and a tag whose low part equals the channel count, so tag
  // 2 on four channels does not qualify.
  const std::vector<Case> cases = {
      {{48000, 2, SampleFormat::float32, false, kDiscreteInOrderLayoutTag | 2}, true, true},
      {{48000, 4, SampleFormat::float32, false, kDiscreteInOrderLayoutTag | 2}, true, false},  // count mismatch
      {{48000, 1, SampleFormat::float32, false, kDiscreteInOrderLayoutTag | 1}, true, false},  // mono
      {{48000, 2, SampleFormat::int16, true, 0}, true, false},
      {{0, 2, SampleFormat::float32, false, 0}, false, false},
      {{-8000, 1, SampleFormat::float32, false, 0}, false, false},
      {{std::numeric_limits<double>::infinity(), 1, SampleFormat::float32, false, 0}, false, false},
      {{std::numeric_limits<double>::quiet_NaN(), 1, SampleFormat::float32, false, 0}, false, false},
      {{48000, 0, SampleFormat::float32, false, 0}, false, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].format.isUsable(), cases[i].usable);
    EXPECT_EQ(cases[i].format.hasDiscreteLayout(), cases[i].discrete);
  }
}

// Whole rates keep one decimal, so 48000 prints as "48000.0".
TEST(AudioFormat, sampleRateText) {
  EXPECT_EQ(formatSampleRate(48000.0), "48000.0");
  EXPECT_EQ(formatSampleRate(16000.0), "16000.0");
  EXPECT_EQ(formatSampleRate(44100.5), "44100.5");
}

TEST(SampleDecimation, picksSamplesWithoutFiltering) {
  struct Case {
    size_t count;
    double rate;
    size_t expectedCount;
    double ratio;
  };
  const std::vector<Case> cases = {{1024, 48000, 341, 3.0}, {441, 44100, 160, 2.75625}, {16, 16000, 16, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    std::vector<float> input(c.count);
    for (size_t i = 0; i < c.count; ++i) input[i] = static_cast<float>(i);
    const auto out = decimateSamples(input.data(), input.size(), c.rate, 16000);
    ASSERT_EQ(out.size(), c.expectedCount);
    for (size_t i = 0; i < out.size(); ++i) {
      // Output i is the input at i * ratio, rounded down, with no averaging. At 44100 Hz the ratio
      // is 2.75625, so output 4 comes from 11.025, that is input 11.
      EXPECT_EQ(out[i], static_cast<float>(static_cast<size_t>(static_cast<double>(i) * c.ratio)));
    }
  }
  // No input, or a rate of zero that would give no meaningful ratio, yields an empty result.
  EXPECT_TRUE(decimateSamples(nullptr, 0, 48000, 16000).empty());
  const float one = 1.0F;
  EXPECT_TRUE(decimateSamples(&one, 1, 0, 16000).empty());
}

}  // namespace
}  // namespace koravo
