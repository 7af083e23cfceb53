#pragma once
// Finds the pauses between spoken words in a stream of window levels; fed from the audio path while the
// user speaks a web search.

#include <optional>
#include <vector>

#include "KoravoCore/links/web_search.h"

namespace koravo {

struct SearchPauseDetector {
  // Root-mean-square level from which a window counts as speech.
  static constexpr float speechLevel = 0.004F;

  std::vector<WebSearch::Pause> pauses;
  double time = 0;
  std::optional<double> silenceStart;
  bool heardSpeech = false;

  // level: RMS of one window; duration: its length in seconds. Non-finite input is ignored.
  void feed(float level, double duration);
};

}  // namespace koravo
