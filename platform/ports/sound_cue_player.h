// Plays the short sounds that mark the moments of a dictation. Playing never fails: a cue whose sound
// could not be prepared is silent.
#pragma once

#include <optional>
#include <string_view>

namespace koravo {

// In load order; the raw value names the sound file (raw value + ".wav").
enum class SoundCue { start, startEdit, inserted, sent, failure };

inline constexpr SoundCue kAllSoundCues[] = {SoundCue::start, SoundCue::startEdit, SoundCue::inserted,
                                            SoundCue::sent, SoundCue::failure};

constexpr std::string_view soundCueRawValue(SoundCue cue) {
  switch (cue) {
    case SoundCue::start: return "tandel-start";
    case SoundCue::startEdit: return "tandel-start-edit";
    case SoundCue::inserted: return "tandel-inserted";
    case SoundCue::sent: return "tandel-sent";
    case SoundCue::failure: return "tandel-failure";
  }
  return {};
}

class SoundCuePlayer {
 public:
  virtual ~SoundCuePlayer() = default;
  // Restarts the cue from its beginning when it is still sounding; different cues may overlap.
  virtual void play(SoundCue cue) = 0;
};

}  // namespace koravo
