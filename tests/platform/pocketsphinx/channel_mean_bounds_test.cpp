// Channel estimates measured after real dictations are told apart: those that speech left through
// different voices, levels and microphones are kept, those of silence, noise, hum or damage are not; and
// whether two of them are the same microphone and voice.
#include "platform/linux/pocketsphinx/channel_mean_bounds.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace koravo {
namespace {

TEST(ChannelMeanBounds, SpeechIsPlausibleAndWhatIsNoSpeechIsNot) {
  const struct {
    const char* heard;
    std::vector<float> mean;
    bool plausible;
  } cases[] = {
      {"the model's own default",
       {41.00F, -5.29F, -0.12F, 5.09F, 2.48F, -4.07F, -1.37F, -1.78F, -5.08F, -2.05F, -6.45F, -1.42F, 1.17F},
       true},
      {"speech at full level",
       {47.81F, 9.97F, -2.73F, 21.07F, -2.15F, -0.43F, -6.18F, -9.82F, -1.22F, -5.55F, 2.74F, 0.11F, 1.87F},
       true},
      {"speech at a twentieth of the level",
       {26.43F, 6.92F, 3.56F, 34.53F, -6.28F, -1.83F, 9.12F, -8.44F, -3.34F, -8.49F, 5.81F, -1.64F, -5.85F},
       true},
      {"speech through a telephone-band microphone, clipping",
       {59.70F, 28.51F, -19.86F, 33.24F, -13.19F, -3.40F, 9.39F, -23.78F, 10.75F, -5.59F, 1.09F, 10.45F, -11.24F},
       true},
      {"quiet speech without treble",
       {29.32F, 16.25F, -3.70F, 37.42F, 9.96F, 7.46F, -0.18F, -7.54F, -14.33F, -10.60F, 8.74F, 1.55F, 1.85F},
       true},
      {"clean speech of a bright voice",
       {51.20F, -1.19F, 18.06F, 19.34F, -2.69F, 0.49F, -1.89F, -1.46F, -2.87F, 6.13F, 2.58F, 7.47F, 7.75F},
       true},
      {"speech under loud white noise",
       {57.25F, -8.09F, 3.19F, -1.83F, -2.83F, -3.06F, -2.89F, -2.32F, -1.02F, 0.05F, -0.02F, -0.02F, 0.92F},
       true},
      {"a muted microphone",
       {0.73F, -7.07F, -2.53F, -9.24F, -5.05F, -3.93F, -2.83F, -2.91F, -0.70F, -2.27F, -2.56F, -2.10F, -1.26F},
       false},
      {"loud white noise",
       {86.55F, -23.15F, -6.26F, -6.37F, -3.18F, -4.88F, -2.42F, -2.22F, -1.69F, -1.38F, -0.25F, -1.70F, -1.93F},
       false},
      {"quiet white noise",
       {34.85F, -23.93F, -6.76F, -7.78F, -3.97F, -4.38F, -2.61F, -3.15F, -3.60F, -1.99F, -1.39F, -1.85F, -0.99F},
       false},
      {"loud pink noise",
       {74.10F, -11.74F, -4.67F, -3.78F, -2.63F, -2.72F, -1.49F, 0.95F, -0.63F, -0.41F, 0.58F, 0.21F, 0.60F},
       false},
      {"loud square-wave hum",
       {89.83F, 1.58F, -0.92F, 1.16F, -0.42F, 0.78F, -0.23F, 0.49F, -0.27F, 0.27F, 0.02F, 0.53F, 0.17F},
       false},
      {"60 Hz hum and its harmonics",
       {16.95F, 26.75F, 26.23F, 21.06F, 23.71F, 23.84F, 24.58F, 24.62F, 25.34F, 24.35F, 23.62F, 21.85F, 19.78F},
       false},
      {"hum under noise, heard as a word",
       {39.58F, 3.62F, 12.81F, 1.43F, -0.45F, -2.12F, -3.64F, -14.12F, -17.53F, -13.47F, -3.49F, 5.54F, 12.19F},
       false},
      {"hum under noise through a microphone boosting 1 kHz, heard as a word",
       {36.46F, -0.85F, 21.59F, 17.68F, 8.97F, -5.92F, -14.49F, -19.27F, -15.49F, -7.62F, 2.41F, 9.59F, 9.90F},
       false},
      {"999 in every field", std::vector<float>(13, 999.0F), false},
      {"zero in every field", std::vector<float>(13, 0.0F), false},
      {"a NaN",
       {std::numeric_limits<float>::quiet_NaN(), -5.29F, -0.12F, 5.09F, 2.48F, -4.07F, -1.37F, -1.78F, -5.08F, -2.05F,
        -6.45F, -1.42F, 1.17F},
       false},
      {"twelve cepstra",
       {41.00F, -5.29F, -0.12F, 5.09F, 2.48F, -4.07F, -1.37F, -1.78F, -5.08F, -2.05F, -6.45F, -1.42F},
       false},
      {"nothing", {}, false},
  };
  for (const auto& given : cases) {
    SCOPED_TRACE(given.heard);
    EXPECT_EQ(ChannelMeanBounds::plausible(given.mean), given.plausible);
  }
}

// An utterance is heard once through the stored estimate when that came from the same microphone and voice
// at about the same level; measured means of other sentences, levels and voices.
TEST(ChannelMeanBounds, TheSameChannelIsTheSameShapeAtAboutTheSameLevel) {
  const std::vector<float> stored = {48.71F, 0.05F,  1.91F,  6.07F, -10.25F, -2.09F, -2.89F,
                                     -4.14F, -2.72F, -2.51F, 0.76F, -3.11F,  0.13F};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* heard;
    std::vector<float> mean;
    bool same;
  } cases[] = {
      {"the same mean", stored, true},
      {"the same voice, another sentence",
       {47.37F, 4.34F, -4.38F, 8.42F, -6.01F, -3.21F, 0.24F, -7.76F, -1.22F, 2.88F, 5.28F, -0.74F, 2.01F},
       true},
      {"the same voice 6 dB quieter",
       {43.26F, 6.87F, -3.76F, 7.25F, -6.66F, -4.19F, -0.29F, -7.50F, -2.67F, 3.10F, 4.15F, 0.38F, 0.86F},
       true},
      {"the same voice 12 dB quieter",
       {38.00F, 4.99F, -2.15F, 5.15F, -5.32F, -4.54F, -0.78F, -7.66F, -2.49F, 3.29F, 4.02F, 1.38F, 0.31F},
       false},
      {"another voice",
       {52.71F, 3.90F, 10.30F, 14.20F, -1.75F, 0.23F, 5.34F, 4.87F, 2.05F, 3.05F, 2.21F, 5.50F, 6.56F},
       false},
      {"another voice further off",
       {54.86F, 10.71F, -2.74F, 35.27F, -1.71F, -3.67F, 9.74F, -9.44F, -1.33F, -8.27F, 2.82F, 1.08F, -5.93F},
       false},
      {"a NaN in the shape",
       {47.37F, nan, -4.38F, 8.42F, -6.01F, -3.21F, 0.24F, -7.76F, -1.22F, 2.88F, 5.28F, -0.74F, 2.01F},
       false},
      {"a NaN for the level",
       {nan, 4.34F, -4.38F, 8.42F, -6.01F, -3.21F, 0.24F, -7.76F, -1.22F, 2.88F, 5.28F, -0.74F, 2.01F},
       false},
      {"twelve cepstra",
       {47.37F, 4.34F, -4.38F, 8.42F, -6.01F, -3.21F, 0.24F, -7.76F, -1.22F, 2.88F, 5.28F, -0.74F},
       false},
      {"nothing", {}, false},
  };
  for (const auto& given : cases) {
    SCOPED_TRACE(given.heard);
    EXPECT_EQ(ChannelMeanBounds::sameChannel(stored, given.mean), given.same);
    EXPECT_EQ(ChannelMeanBounds::sameChannel(given.mean, stored), given.same) << "either way";
  }
}

// Where the full-level bounds alone would take two channels for one, each pair of measured means is
// told apart and the same voice's sentences still pass. 20 dB down two voices' means lie closer
// together than at full level (awb and slt 20 dB quieter, heard through a stored estimate of awb 20 dB
// quieter); a microphone whose band ends at 4 kHz leaves the same voice's mean near enough in shape and
// level to pass for the full-band one it followed, but not its top (awb through a full-band microphone,
// then through a narrow-band one named as the same device).
TEST(ChannelMeanBounds, QuietVoicesAndANarrowerBandAreToldApart) {
  const struct {
    const char* heard;
    std::vector<float> stored;
    std::vector<float> mean;
    bool same;
  } cases[] = {
      {"another voice, quietly",
       {37.29F, 1.90F, 8.00F, 15.33F, -5.04F, -4.46F, 1.62F, -1.10F, 0.85F, 3.61F, 2.05F, 5.96F, 6.89F},
       {35.98F, -4.46F, 2.27F, 21.26F, -3.57F, 1.12F, 4.53F, -5.68F, -2.42F, -2.40F, 1.48F, -0.69F, -1.78F},
       false},
      {"the same voice, quietly, the furthest of its sentences",
       {33.97F, 1.03F, 1.13F, 25.12F, 5.18F, -3.71F, 5.25F, -3.55F, -8.15F, -6.77F, 0.84F, 0.95F, -3.58F},
       {32.08F, -7.13F, 4.69F, 20.73F, -1.15F, 2.17F, 4.42F, 0.13F, -1.39F, -3.86F, 1.51F, 0.22F, -1.65F},
       true},
      {"the same voice through a narrow band after a full one",
       {54.13F, 6.94F, -4.14F, 33.42F, -3.31F, -4.28F, 8.76F, -6.90F, -1.77F, -5.58F, 2.58F, 0.10F, -4.96F},
       {49.42F, 17.24F, -16.19F, 35.72F, 0.82F, -6.59F, 13.31F, -14.55F, -2.34F, -2.12F, 1.76F, 6.63F, -9.59F},
       false},
      {"the same voice through the narrow band, two sentences far apart",
       {50.84F, 19.85F, -16.86F, 34.30F, -2.78F, -8.47F, 16.38F, -13.62F, -2.44F, -3.83F, -2.10F, 6.03F, -9.22F},
       {47.43F, 13.52F, -11.28F, 35.30F, -7.00F, -2.88F, 15.47F, -15.32F, 0.21F, -5.58F, 0.65F, 6.44F, -9.12F},
       true},
  };
  for (const auto& given : cases) {
    SCOPED_TRACE(given.heard);
    EXPECT_EQ(ChannelMeanBounds::sameChannel(given.stored, given.mean), given.same);
    EXPECT_EQ(ChannelMeanBounds::sameChannel(given.mean, given.stored), given.same) << "either way";
  }
}

}  // namespace
}  // namespace koravo
