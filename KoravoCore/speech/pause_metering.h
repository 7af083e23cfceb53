#pragma once
// Cuts channel 0 of a buffer into 20 ms windows and measures each one's level, for the pause detector of
// the voiced web search.

#include <functional>

#include "KoravoCore/audio/audio_buffer.h"
#include "KoravoCore/links/search_pause_detector.h"

namespace koravo {

// Calls `window` with the root mean square and the duration in seconds of each window in order; the last
// window may be shorter. Nothing for a buffer without frames or with a non-positive rate.
void forEachPauseWindow(const AudioBuffer& buffer, const std::function<void(float level, double duration)>& window);

inline void meterPauses(const AudioBuffer& buffer, SearchPauseDetector& detector) {
  forEachPauseWindow(buffer, [&detector](float level, double duration) { detector.feed(level, duration); });
}

}  // namespace koravo
