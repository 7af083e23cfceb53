#pragma once
// One result of a speech recognizer: its text as runs, each with the audio time it covers when known, and
// whether it is final or may still be replaced by a newer one.

#include <optional>
#include <string>
#include <vector>

#include "KoravoCore/links/web_search.h"

namespace koravo {

struct SpeechRun {
  std::string text;
  std::optional<double> start;     // seconds on the recognizer's audio timeline
  std::optional<double> duration;  // present exactly when start is

  bool operator==(const SpeechRun&) const = default;
};

struct SpeechResult {
  std::vector<SpeechRun> runs;
  bool isFinal = false;

  // The plain characters of all runs.
  std::string text() const;
  // One segment per run; a run without a time range gives a segment without start and end.
  std::vector<WebSearch::Segment> segments() const;
};

}  // namespace koravo
