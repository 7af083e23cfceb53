// One keyboard event of the desktop as the hotkey controller sees it: the stored key code, the
// device flags of the modifiers held after the event, and when it happened on the scheduler's clock.
#pragma once

#include "KoravoCore/shortcuts/key_codes.h"
#include "KoravoCore/support/clock.h"

namespace koravo {

struct KeyEvent {
  // Modifier keys (and caps lock) report flag changes, every other key goes down and up.
  enum class Type { keyDown, keyUp, flagsChanged };

  Type type = Type::keyDown;
  KeyCode keyCode = 0;
  ModifierFlags modifierFlags = 0;
  TimePoint timestamp{};
  bool isRepeat = false;
};

}  // namespace koravo
