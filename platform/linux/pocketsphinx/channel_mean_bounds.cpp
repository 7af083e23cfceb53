#include "platform/linux/pocketsphinx/channel_mean_bounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace koravo::ChannelMeanBounds {
namespace {

struct Range {
  float lowest;
  float highest;
};

// The means that dictations left the model's front end (25 filters over 130-6800 Hz) with: five voices,
// from a twentieth of full level to clipping, through microphones cutting treble, bass or everything
// above 2.5 kHz, boosting bass or 1 kHz, and under white noise, pink noise and hum up to where words
// are lost; the model's default (41, -5.3, -0.1, 5.1, ...) lies within them. Each range is those
// means' with 5 to spare, but c2's: a bright voice's clean sentences reach 20 there, and hum under
// noise through a microphone boosting 1 kHz, heard as a word, 21.6. What they keep out: a muted
// microphone (c0 near 1), loud noise or hum (c0 above 74), quiet white noise (c1 near -24), hum's flat
// high cepstra (20 and more from c2 on).
constexpr std::array<Range, 13> kSpeech{{
    {10, 72},
    {-12, 45},
    {-40, 21},
    {-9, 60},
    {-37, 21},
    {-19, 13},
    {-15, 27},
    {-40, 11},
    {-19, 21},
    {-26, 8},
    {-14, 17},
    {-11, 19},
    {-24, 11},
}};

// Within both, a first utterance heard through the stored mean stands as heard. Measured over 48 everyday
// sentences in five flite voices and a quiet level (bench/everyday_dictations.h), each against the means
// that starts on the other sentences stored: the same voice's shapes lay 11 away (median; 95th percentile
// 19), another voice's 31 (5th percentile 21); the same voice's levels lay within 4 (95th percentile),
// and 6 dB of level is about 6 in c0. Heard once through a mean within both, the sentences made no more
// errors than heard again through their own (315 against 325 over 2,600 words); heard once through
// another voice's, twice as many, and through the same voice's 20 dB away, nearly three times as many.
constexpr float kSameShape = 21;
constexpr float kSameLevel = 8;
// Quieter speech leaves more of the frames to the room, which draws every voice's mean towards the
// room's: 20 dB down (c0 near 34) two voices lay as close as 16.4 (slt and awb), the same voice's
// sentences within 15.7. So the shape's bound narrows from 21 at c0 40 to 16 at c0 34 and below, over
// the lower of the two levels (measured over 6 sentences of every voice and microphone of the bench).
constexpr float kQuietSameShape = 16;
constexpr float kQuietLevel = 34;
constexpr float kLoudLevel = 40;

// The band: how far the spectrum above 4.2 kHz (the top five of the front end's 25 filters) lies below
// that of 1.1-2.8 kHz, from the mean's own cepstra (the front end's DCT and lifter of 22 undone). A
// microphone whose band ends at 4 kHz, a headset on a narrow-band link, leaves only the room up there:
// its mean's top lies 4 to 20 below the same voice's through a full-band one, while the same voice's
// sentences mostly lie within 5 of each other. Measured apart over the even and the odd sentences of
// every voice and microphone of the bench, both halves agree: past 5.5 go one to three in a hundred of
// the same voice's starts, and nine in ten band changes. The shape distance weighs the top no more
// than any other part of the spectrum, and lets one band change in six pass.
constexpr float kSameBand = 5.5F;
constexpr int kFilters = 25;
constexpr int kFirstMiddleFilter = 8;
constexpr int kLastMiddleFilter = 16;
constexpr int kFirstTopFilter = 20;

float bandTop(const std::vector<float>& mean) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kLifter = 22;
  const auto logEnergy = [&](int filter) {
    double sum = 0;  // c0 is the same for every filter and cancels out
    for (std::size_t k = 1; k < mean.size(); ++k) {
      const double lifter = 1 + kLifter / 2 * std::sin(kPi * static_cast<double>(k) / kLifter);
      sum += mean[k] / lifter * std::cos(kPi * static_cast<double>(k) * (filter + 0.5) / kFilters);
    }
    return sum;
  };
  const auto average = [&](int first, int last) {
    double sum = 0;
    for (int filter = first; filter <= last; ++filter) sum += logEnergy(filter);
    return sum / (last - first + 1);
  };
  return static_cast<float>(average(kFirstTopFilter, kFilters - 1) - average(kFirstMiddleFilter, kLastMiddleFilter));
}

float sameShapeBound(float level) {
  const float loudness = std::clamp((level - kQuietLevel) / (kLoudLevel - kQuietLevel), 0.0F, 1.0F);
  return kQuietSameShape + (kSameShape - kQuietSameShape) * loudness;
}

}  // namespace

bool plausible(const std::vector<float>& mean) {
  if (mean.size() != kSpeech.size()) return false;
  for (std::size_t i = 0; i < kSpeech.size(); ++i) {
    // Written so that NaN fails too.
    if (!(mean[i] >= kSpeech[i].lowest && mean[i] <= kSpeech[i].highest)) return false;
  }
  return true;
}

float shapeDistance(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return std::numeric_limits<float>::infinity();
  double sum = 0;
  for (std::size_t i = 1; i < a.size(); ++i) {
    const double difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += difference * difference;
  }
  return static_cast<float>(std::sqrt(sum));
}

float bandDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return std::numeric_limits<float>::infinity();
  return std::fabs(bandTop(a) - bandTop(b));
}

float levelDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return std::numeric_limits<float>::infinity();
  return std::fabs(a[0] - b[0]);
}

bool sameChannel(const std::vector<float>& stored, const std::vector<float>& heard) {
  if (stored.empty() || heard.empty()) return false;
  // Written so that NaN is far.
  return shapeDistance(stored, heard) <= sameShapeBound(std::min(stored[0], heard[0])) &&
         levelDifference(stored, heard) <= kSameLevel && bandDifference(stored, heard) <= kSameBand;
}

}  // namespace koravo::ChannelMeanBounds
