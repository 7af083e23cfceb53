// Channel estimates measured after real dictations are told apart: those that speech left through
// different voices, levels and microphones are kept, those of silence, noise, hum or damage are not.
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

}  // namespace
}  // namespace koravo
