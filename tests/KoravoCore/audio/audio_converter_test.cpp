/*
 * Runs synthetic signals through the capture converter and checks the samples that come out.
 * makeBuffer fills an input buffer from a function of channel and absolute frame number, and
 * convertStream passes such buffers one after another to a single converter and joins what it
 * returns, so filter state carried between calls is part of what is tested. The tone tests then
 * measure the joined output with rms and frequency. The remaining tests call convert directly to
 * pin exact copying, leftover output, refused formats and 16-bit scaling.
 */
#include "KoravoCore/audio/audio_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace koravo {
namespace {

// The tests rely on this being 16 kHz mono float: they read floatChannel(0) and expect about 16000
// samples for a second of input.
const AudioFormat kTarget = AudioFormat::speechTarget();

AudioFormat floatFormat(double rate, uint32_t channels, bool interleaved = true) {
  return {rate, channels, SampleFormat::float32, interleaved, 0};
}

// A buffer whose channel c, frame i holds value(c, i + offset).
AudioBuffer makeBuffer(const AudioFormat& format, uint32_t frames, uint64_t offset,
                       const std::function<float(uint32_t, uint64_t)>& value) {
  // The length is set before any sample is written. The offset is the number of frames already
  // sent, so a signal continues without a jump from one buffer to the next.
  AudioBuffer buffer(format, frames);
  buffer.setFrameLength(frames);
  for (uint32_t c = 0; c < format.channels; ++c) {
    for (uint32_t i = 0; i < frames; ++i) {
      const float v = value(c, offset + i);
      // A null floatChannel is what selects the 16-bit branch. Stepping by stride() lets the same
      // loop fill interleaved and planar buffers.
      if (float* f = buffer.floatChannel(c)) {
        f[i * buffer.stride()] = v;
      } else {
        // Scaling is by 32767 with halves rounded away from zero, so 0.5 becomes 16383.5 and is
        // stored as 16384. There is no clamping here, so value must stay within -1 to 1 for 16-bit
        // formats.
        buffer.int16Channel(c)[i * buffer.stride()] = static_cast<int16_t>(std::lround(v * 32767.0F));
      }
    }
  }
  return buffer;
}

// Feeds `seconds` of input in buffers of `chunk` frames, as a tap would, and collects the output.
std::vector<float> convertStream(const AudioFormat& in, double seconds, uint32_t chunk,
                                 const std::function<float(uint32_t, uint64_t)>& value) {
  // One converter serves the whole stream; a new one per chunk would lose the input history at
  // each boundary.
  auto converter = makeAudioConverter(in, kTarget);
  EXPECT_NE(converter, nullptr);
  std::vector<float> out;
  const auto total = static_cast<uint64_t>(seconds * in.sampleRate);
  for (uint64_t done = 0; done < total; done += chunk) {
    // The last chunk may be short: 48000 frames in chunks of 1024 end with one of 896.
    const auto frames = static_cast<uint32_t>(std::min<uint64_t>(chunk, total - done));
    AudioBuffer input = makeBuffer(in, frames, done, value);
    AudioBuffer output(kTarget, captureOutputCapacity(frames, in.sampleRate));
    EXPECT_TRUE(converter->convert(input, output));
    const float* x = output.floatChannel(0);
    out.insert(out.end(), x, x + output.frameLength());
  }
  // Nothing drains the converter at the end, so the result may be a little shorter than the input
  // duration suggests.
  return out;
}

// Root mean square over [from, to). The range must not be empty, and callers that pass size() -
// 100 need more than 100 samples, or the unsigned subtraction wraps.
double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Frequency from the count of rising zero crossings over a window.
double frequency(const std::vector<float>& x, size_t from, size_t to, double rate) {
  // Needs at least two rising crossings, since the span between the first and last is the divisor.
  // N crossings enclose N - 1 periods: 11 crossings spread over 160 samples at 16000 Hz give 10 *
  // 16000 / 160 = 1000 Hz.
  int crossings = 0;
  size_t first = 0;
  size_t last = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return (crossings - 1) * rate / static_cast<double>(last - first);
}

// The sine has amplitude 0.5, so its expected RMS is 0.5 / sqrt(2), about 0.354. The first 1000
// and last 100 output samples are left out of the measurement to keep the filter's start and the
// end of the stream from skewing it.
TEST(AudioConverter, toneKeepsFrequencyAndLevelAtEveryInputRate) {
  struct Case {
    AudioFormat format;
    double tone;
  };
  const std::vector<Case> cases = {
      {floatFormat(48000, 1), 440},
      {floatFormat(48000, 2), 1000},
      {floatFormat(44100, 1), 1000},
      {floatFormat(96000, 1, false), 3000},
      {floatFormat(16000, 1), 440},
      {floatFormat(8000, 1), 1000},  // upsampling
      {{48000, 1, SampleFormat::int16, true, 0}, 440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format.sampleRate << " Hz, tone " << c.tone);
    const double rate = c.format.sampleRate;
    const auto out = convertStream(c.format, 1.0, 1024, [&](uint32_t, uint64_t i) {
      return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * c.tone * static_cast<double>(i) / rate));
    });
    // One second should give 16000 samples; fewer than 200 may still be held back inside the
    // converter. The ASSERT also protects the size() - 100 arithmetic below.
    ASSERT_GT(out.size(), 15800U);
    EXPECT_LE(out.size(), 16000U);
    EXPECT_NEAR(frequency(out, 1000, out.size() - 100, 16000), c.tone, c.tone * 0.005);
    EXPECT_NEAR(rms(out, 1000, out.size() - 100), 0.5 / std::sqrt(2.0), 0.005);
  }
}

TEST(AudioConverter, toneAboveTheOutputNyquistIsSuppressed) {
  for (double rate : {48000.0, 44100.0}) {
    SCOPED_TRACE(rate);
    const auto out = convertStream(floatFormat(rate, 1), 0.5, 1024, [&](uint32_t, uint64_t i) {
      return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 12000 * static_cast<double>(i) / rate));
    });
    // At least 50 dB below the input level: no alias at 4 kHz.
    EXPECT_LT(rms(out, 500, out.size() - 100), 0.5 / std::sqrt(2.0) * 0.00316);
  }
}

TEST(AudioConverter, onlyChannelZeroContributes) {
  for (bool interleaved : {true, false}) {
    SCOPED_TRACE(interleaved ? "interleaved" : "planar");
    auto left = [](uint32_t, uint64_t i) { return static_cast<float>(0.25 * std::sin(0.05 * static_cast<double>(i))); };
    const auto mono = convertStream(floatFormat(48000, 1, interleaved), 0.2, 1024, left);
    // Channel 1 is loud and would dominate a mix-down.
    const auto stereo = convertStream(floatFormat(48000, 2, interleaved), 0.2, 1024, [&](uint32_t c, uint64_t i) {
      // Alternating between 0.9 and -0.9 puts this channel at the input's Nyquist frequency. The
      // exact comparison below means that even a trace of it in the output fails the test.
      return c == 0 ? left(c, i) : (i % 2 == 0 ? 0.9F : -0.9F);
    });
    EXPECT_EQ(stereo, mono);
  }
}

// With equal rates no filter may touch the samples, hence EXPECT_EQ on floats instead of a
// tolerance.
TEST(AudioConverter, sameRateCopiesChannelZeroExactly) {
  auto converter = makeAudioConverter(floatFormat(16000, 2), kTarget);
  ASSERT_NE(converter, nullptr);
  AudioBuffer input = makeBuffer(floatFormat(16000, 2), 100, 0,
                                 [](uint32_t c, uint64_t i) { return c == 0 ? static_cast<float>(i) / 100 : -1; });
  AudioBuffer output(kTarget, captureOutputCapacity(100, 16000));
  ASSERT_TRUE(converter->convert(input, output));
  ASSERT_EQ(output.frameLength(), 100U);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(output.floatChannel(0)[i], static_cast<float>(i) / 100);
}

TEST(AudioConverter, chunkingDoesNotChangeTheResult) {
  // The remainder makes the phase jump about, so a sample taken from the wrong position at a chunk
  // boundary gives a clearly different value.
  auto signal = [](uint32_t, uint64_t i) { return static_cast<float>(std::sin(0.01 * static_cast<double>(i * i % 9973))); };
  // 0.3 s at 44100 Hz is 13230 frames, so this run is a single buffer and serves as the reference
  // for the chunked ones. Chunks of 7 frames yield only two or three output samples each.
  const auto whole = convertStream(floatFormat(44100, 1), 0.3, 13230, signal);
  const auto pieces = convertStream(floatFormat(44100, 1), 0.3, 1024, signal);
  const auto tiny = convertStream(floatFormat(44100, 1), 0.3, 7, signal);
  ASSERT_EQ(pieces.size(), whole.size());
  ASSERT_EQ(tiny.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_FLOAT_EQ(pieces[i], whole[i]);
    EXPECT_FLOAT_EQ(tiny[i], whole[i]);
  }
}

// Ten frames meet room for four: the call still succeeds, and the other six stay in the converter.
// An input of zero frames then fetches them, starting with the fifth value, 4.0, so nothing is
// lost or repeated.
TEST(AudioConverter, outputThatDoesNotFitComesWithTheNextBuffer) {
  auto converter = makeAudioConverter(floatFormat(16000, 1), kTarget);
  AudioBuffer input = makeBuffer(floatFormat(16000, 1), 10, 0, [](uint32_t, uint64_t i) { return static_cast<float>(i); });
  AudioBuffer small(kTarget, 4);
  ASSERT_TRUE(converter->convert(input, small));
  EXPECT_EQ(small.frameLength(), 4U);
  AudioBuffer empty(floatFormat(16000, 1), 0);
  AudioBuffer rest(kTarget, 20);
  ASSERT_TRUE(converter->convert(empty, rest));
  ASSERT_EQ(rest.frameLength(), 6U);
  EXPECT_EQ(rest.floatChannel(0)[0], 4.0F);
}

TEST(AudioConverter, refusesFormatsItCannotServe) {
  EXPECT_EQ(makeAudioConverter(floatFormat(48000, 2), floatFormat(16000, 2)), nullptr);
  EXPECT_EQ(makeAudioConverter(floatFormat(0, 1), kTarget), nullptr);
  EXPECT_EQ(makeAudioConverter(floatFormat(48000, 0), kTarget), nullptr);

  // A converter is bound to the input format it was made for; a buffer at another rate makes
  // convert return false.
  auto converter = makeAudioConverter(floatFormat(48000, 1), kTarget);
  AudioBuffer other(floatFormat(44100, 1), 16);
  AudioBuffer output(kTarget, 64);
  EXPECT_FALSE(converter->convert(other, output));
}

TEST(AudioConverter, writesSixteenBitOutput) {
  const AudioFormat int16Mono{16000, 1, SampleFormat::int16, true, 0};
  auto converter = makeAudioConverter(floatFormat(16000, 1), int16Mono);
  ASSERT_NE(converter, nullptr);
  const std::vector<float> values = {0.0F, 0.5F, -0.5F, 1.5F, -2.0F};
  AudioBuffer input = makeBuffer(floatFormat(16000, 1), 5, 0, [&](uint32_t, uint64_t i) { return values[i]; });
  AudioBuffer output(int16Mono, 8);
  ASSERT_TRUE(converter->convert(input, output));
  // Out-of-range input is clamped, not wrapped: 1.5 gives 32767 and -2.0 gives -32767. The scale
  // is symmetric, so -32768 does not appear.
  const std::vector<int16_t> expected = {0, 16384, -16384, 32767, -32767};
  ASSERT_EQ(output.frameLength(), 5U);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(output.int16Channel(0)[i], expected[i]);
}

}  // namespace
}  // namespace koravo
