#include "KoravoCore/links/search_pause_detector.h"

#include <cmath>

namespace koravo {

namespace {
// Time is a running sum of window durations; without a little slack a silence of exactly the minimum
// (0.5 + 0.45 - 0.5 = 0.44999999999999996) would not count.
constexpr double kTimeTolerance = 1e-9;
}  // namespace

void SearchPauseDetector::feed(float level, double duration) {
  if (!std::isfinite(level) || !std::isfinite(duration) || !(duration > 0)) return;
  if (level >= speechLevel) {
    // A silence only counts once speech resumes, so trailing quiet never makes a pause.
    if (heardSpeech && silenceStart && time - *silenceStart + kTimeTolerance >= WebSearch::minimumPause) {
      pauses.push_back({*silenceStart, time});
    }
    silenceStart.reset();
    heardSpeech = true;
  } else if (heardSpeech && !silenceStart) {
    silenceStart = time;
  }
  time += duration;
}

}  // namespace koravo
