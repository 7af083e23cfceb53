// Synthetic keyboard input for paste delivery: the paste chord, single keys and typing text. Keys go to
// whatever window has the keyboard focus, so every call takes a check that the target is still in
// front and posts nothing when it is not.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace koravo {

class PasteKeyboardPort {
 public:
  // Asked right before keys are posted; may be called on the typing thread.
  using FrontCheck = std::function<bool()>;

  enum class Chord {
    Paste,       // Ctrl+V
    ShiftPaste,  // Ctrl+Shift+V, for terminals
  };
  enum class Key { Backspace };

  struct TypingReport {
    bool sourceAvailable = true;  // false: no keyboard connection, nothing typed
    bool interrupted = false;     // the target left the front before every character was sent
    std::size_t charactersSent = 0;
  };

  virtual ~PasteKeyboardPort() = default;
  // True when the chord was posted.
  virtual bool postChord(Chord chord, const FrontCheck& stillInFront) = 0;
  virtual bool pressKey(Key key, const FrontCheck& stillInFront) = 0;
  // Types the text one character (grapheme cluster) at a time, in a way that does not depend on the
  // keyboard layout. Runs on the port's own serial queue and returns at once; `done` runs on that
  // queue. Two calls never interleave their characters.
  virtual void typeText(std::string text, FrontCheck stillInFront, std::function<void(TypingReport)> done) = 0;
  // Presses the key `count` times, a short pause apart, on the same queue as typeText (so it never
  // interleaves with typing); stops at the first press the front check refuses. `charactersSent` of the
  // report counts the presses; `done` runs on that queue.
  virtual void pressKeys(Key key, std::size_t count, FrontCheck stillInFront, std::function<void(TypingReport)> done) = 0;
};

}  // namespace koravo
