#include "platform/linux/pocketsphinx/channel_mean_bounds.h"

#include <array>
#include <cstddef>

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
// means' with 5 to spare. What they keep out: a muted microphone (c0 near 1), loud noise or hum (c0
// above 74), quiet white noise (c1 near -24), hum's flat high cepstra (20 and more from c2 on).
constexpr std::array<Range, 13> kSpeech{{
    {10, 72},
    {-12, 45},
    {-40, 18},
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

}  // namespace

bool plausible(const std::vector<float>& mean) {
  if (mean.size() != kSpeech.size()) return false;
  for (std::size_t i = 0; i < kSpeech.size(); ++i) {
    // Written so that NaN fails too.
    if (!(mean[i] >= kSpeech[i].lowest && mean[i] <= kSpeech[i].highest)) return false;
  }
  return true;
}

}  // namespace koravo::ChannelMeanBounds
