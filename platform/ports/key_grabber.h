// Swallows a few keys desktop-wide while the agent's card waits for a decision, handing their presses to the agent
// instead of the application in front. Only the keys asked for are taken, and only until release().
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"

#include <functional>
#include <vector>

namespace koravo {

class KeyGrabber {
 public:
  using Handler = std::function<void(KeyCode)>;

  virtual ~KeyGrabber() = default;

  // Takes exactly these keys and hands each press to `handler` on the main thread, replacing an earlier grab. False,
  // with nothing taken, when the desktop cannot grab one of them (no display, a key this keyboard lacks, a key another
  // program already holds).
  virtual bool grab(const std::vector<KeyCode>& keys, Handler handler) = 0;
  // Gives every key back; safe to call when nothing is grabbed.
  virtual void release() = 0;
};

// A grabber that refuses every grab, for a desktop that has no way to take keys.
KeyGrabber& unavailableKeyGrabber();

}  // namespace koravo
