// Records synthetic keys instead of sending them. Typing runs synchronously on the calling thread and
// consults the front check before every character, as the real typist does.
#pragma once

#include "KoravoCore/text/utf8.h"
#include "platform/ports/paste_keyboard_port.h"

#include <vector>

namespace koravo::fake {

// Stands in for the keyboard that pastes and types, keeping what would have been sent. Chords and
// single presses answer at once and count refusals, while typing and repeated presses report
// through `done`, called before the method returns. An interrupted run keeps the items already
// recorded, and its report tells how many there were.
class FakePasteKeyboard final : public PasteKeyboardPort {
 public:
  bool available = true;
  std::vector<Chord> chords;
  std::vector<Key> keys;
  std::vector<std::string> typedCharacters;  // one entry per grapheme cluster sent
  int refusedPosts = 0;

  bool postChord(Chord chord, const FrontCheck& stillInFront) override {
    // With `available` false the front check is not run at all.
    if (!available || !stillInFront()) {
      ++refusedPosts;
      return false;
    }
    chords.push_back(chord);
    return true;
  }
  bool pressKey(Key key, const FrontCheck& stillInFront) override {
    if (!available || !stillInFront()) {
      ++refusedPosts;
      return false;
    }
    keys.push_back(key);
    return true;
  }
  void typeText(std::string text, FrontCheck stillInFront, std::function<void(TypingReport)> done) override {
    TypingReport report;
    if (!available) {
      report.sourceAvailable = false;
      done(report);
      return;
    }
    for (const std::string& g : text::graphemes(text)) {
      // If the check fails on its third call, two clusters stay recorded and charactersSent is 2.
      if (!stillInFront()) {
        report.interrupted = true;
        break;
      }
      typedCharacters.push_back(g);
      ++report.charactersSent;
    }
    done(report);
  }

  void pressKeys(Key key, std::size_t count, FrontCheck stillInFront, std::function<void(TypingReport)> done) override {
    TypingReport report;
    if (!available) {
      report.sourceAvailable = false;
      done(report);
      return;
    }
    // charactersSent counts key presses here; a count of 0 reports 0 without running the check.
    for (std::size_t i = 0; i < count; ++i) {
      if (!stillInFront()) {
        report.interrupted = true;
        break;
      }
      keys.push_back(key);
      ++report.charactersSent;
    }
    done(report);
  }

  std::string typed() const {
    std::string s;
    for (const auto& c : typedCharacters) s += c;
    return s;
  }
};

}  // namespace koravo::fake
