// Where the hotkey controller's key traffic comes from: the desktop's key monitor in the app, a
// scripted source in tests. Also answers whether a key is physically down right now.
#pragma once

#include "KoravoCore/shortcuts/key_event.h"

#include <functional>
#include <optional>

namespace koravo {

class KeyEventSource {
 public:
  using Sink = std::function<void(const KeyEvent&)>;

  virtual ~KeyEventSource() = default;

  // Starts handing every key event to the sink (on the owner's thread). False when it cannot.
  virtual bool install(Sink sink) = 0;
  virtual void remove() = 0;

  // Whether this modifier key is down; none for a code that is not a modifier or cannot be asked.
  virtual std::optional<bool> modifierIsPressed(KeyCode code) = 0;
  // Whether this key is down; none when it cannot be asked.
  virtual std::optional<bool> keyIsPressed(KeyCode code) = 0;
  // Whether events the desktop reported before the last of those answers still wait to reach the sink.
  // While they do, a key that reads as up may have its release among them, not lost.
  virtual bool hasUndeliveredEvents() = 0;
};

}  // namespace koravo
