/*
 * Derives the joined text and the search segments from the runs on each call.
 */
#include "KoravoCore/speech/speech_result.h"

namespace koravo {

std::string SpeechResult::text() const {
  std::string out;
  for (const SpeechRun& run : runs) out += run.text;
  return out;
}

std::vector<WebSearch::Segment> SpeechResult::segments() const {
  std::vector<WebSearch::Segment> out;
  out.reserve(runs.size());
  for (const SpeechRun& run : runs) {
    WebSearch::Segment segment{run.text, std::nullopt, std::nullopt};
    // Start 1.5 with duration 0.5 gives 1.5 to 2.0; a run with only one of them gets neither.
    if (run.start && run.duration) {
      segment.start = *run.start;
      segment.end = *run.start + *run.duration;
    }
    out.push_back(std::move(segment));
  }
  return out;
}

}  // namespace koravo
