// A cue player that records what was played.
#pragma once

#include "platform/ports/sound_cue_player.h"

#include <vector>

namespace koravo::fake {

class FakeSoundCuePlayer final : public SoundCuePlayer {
 public:
  std::vector<SoundCue> played;
  void play(SoundCue cue) override { played.push_back(cue); }
};

}  // namespace koravo::fake
