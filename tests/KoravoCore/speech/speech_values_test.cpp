#include <gtest/gtest.h>

#include <vector>

#include "KoravoCore/speech/locale_tag.h"
#include "KoravoCore/speech/pause_metering.h"
#include "KoravoCore/speech/speech_result.h"

namespace koravo {
namespace {

TEST(PauseMetering, cutsChannelZeroIntoTwentyMillisecondWindows) {
  struct Case {
    AudioFormat format;
    uint32_t frames;
    std::vector<uint32_t> windows;
  };
  const std::vector<Case> cases = {
      {{48000, 2, SampleFormat::float32, true, 0}, 2000, {960, 960, 80}},
      {{16000, 1, SampleFormat::int16, true, 0}, 1000, {320, 320, 320, 40}},
      {{44100, 1, SampleFormat::float32, false, 0}, 882, {882}},
      {{20, 1, SampleFormat::float32, false, 0}, 3, {1, 1, 1}},  // at least one frame per window
      {{48000, 1, SampleFormat::float32, false, 0}, 0, {}},
      {{0, 1, SampleFormat::float32, false, 0}, 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format.sampleRate << " Hz, " << c.frames << " frames");
    AudioBuffer buffer(c.format, c.frames);
    buffer.setFrameLength(c.frames);
    // Channel 0 at half scale, any other channel silent: the level must be 0.5.
    for (uint32_t i = 0; i < c.frames; ++i) {
      if (float* f = buffer.floatChannel(0)) f[i * buffer.stride()] = (i % 2 == 0) ? 0.5F : -0.5F;
      if (int16_t* s = buffer.int16Channel(0)) s[i * buffer.stride()] = (i % 2 == 0) ? 16384 : -16384;
    }
    std::vector<uint32_t> windows;
    forEachPauseWindow(buffer, [&](float level, double duration) {
      EXPECT_NEAR(level, 0.5F, 1e-6F);
      windows.push_back(static_cast<uint32_t>(std::lround(duration * c.format.sampleRate)));
    });
    EXPECT_EQ(windows, c.windows);
  }
}

TEST(PauseMetering, feedsTheDetector) {
  const AudioFormat format{16000, 1, SampleFormat::float32, false, 0};
  SearchPauseDetector detector;
  auto feed = [&](float value, uint32_t frames) {
    AudioBuffer buffer(format, frames);
    buffer.setFrameLength(frames);
    for (uint32_t i = 0; i < frames; ++i) buffer.floatChannel(0)[i] = value;
    meterPauses(buffer, detector);
  };
  feed(0.1F, 8000);  // 0.5 s speech
  feed(0.0F, 8000);  // 0.5 s quiet
  feed(0.1F, 1600);
  ASSERT_EQ(detector.pauses.size(), 1U);
  EXPECT_NEAR(detector.pauses[0].start, 0.5, 1e-9);
  EXPECT_NEAR(detector.pauses[0].end, 1.0, 1e-9);
}

TEST(SpeechResult, textAndSegmentsFollowTheRuns) {
  const SpeechResult result{{{"Hello", 0.5, 0.25}, {" world", std::nullopt, std::nullopt}, {"!", 1.0, 0.0}}, true};
  EXPECT_EQ(result.text(), "Hello world!");
  const std::vector<WebSearch::Segment> expected = {
      {"Hello", 0.5, 0.75}, {" world", std::nullopt, std::nullopt}, {"!", 1.0, 1.0}};
  EXPECT_EQ(result.segments(), expected);
  EXPECT_EQ(SpeechResult{}.text(), "");
}

TEST(LocaleTag, identifiersAndLanguageCodes) {
  struct Case {
    const char* locale;
    const char* tag;
    const char* language;
  };
  const std::vector<Case> cases = {
      {"en_US", "en-US", "en"}, {"en-US", "en-US", "en"}, {"ja_JP", "ja-JP", "ja"},
      {"ja", "ja", "ja"},       {"", "und", ""},          {"zh_Hant_TW", "zh-Hant-TW", "zh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(bcp47Identifier(c.locale), c.tag);
    EXPECT_EQ(languageCode(c.locale), c.language);
  }
}

}  // namespace
}  // namespace koravo
