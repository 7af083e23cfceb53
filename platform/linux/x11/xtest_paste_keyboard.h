// Synthetic keys for paste delivery on X11. The paste chord and single keys go through the shared
// XTest key poster; text is typed on its own serial queue by binding each character's Unicode keysym
// to a spare keycode, so what arrives never depends on the user's keyboard layout (Japanese included).
#pragma once

#include "KoravoCore/support/serial_queue.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/ports/key_poster.h"
#include "platform/ports/paste_keyboard_port.h"

#include <vector>

typedef struct _XDisplay Display;

namespace koravo {

class XTestPasteKeyboard final : public PasteKeyboardPort {
 public:
  // Pause after each character, as the typist has always done.
  static constexpr std::chrono::milliseconds kCharacterPause{3};
  // Before spare keycodes are rebound, time for clients to read the keymap of the keys already sent.
  static constexpr std::chrono::milliseconds kRebindPause{100};
  // Pause after each press of a repeated key.
  static constexpr std::chrono::milliseconds kRepeatPause{4};

  explicit XTestPasteKeyboard(KeyPoster& poster, x11::PostedKeyLedger& ledger = x11::PostedKeyLedger::shared());
  ~XTestPasteKeyboard() override;

  bool postChord(Chord chord, const FrontCheck& stillInFront) override;
  bool pressKey(Key key, const FrontCheck& stillInFront) override;
  void typeText(std::string text, FrontCheck stillInFront, std::function<void(TypingReport)> done) override;
  void pressKeys(Key key, std::size_t count, FrontCheck stillInFront, std::function<void(TypingReport)> done) override;

 private:
  // On the queue only.
  TypingReport type(const std::string& text, const FrontCheck& stillInFront);
  bool connect();

  KeyPoster& poster_;
  x11::PostedKeyLedger& ledger_;
  Display* display_ = nullptr;  // used on the queue only
  bool triedToConnect_ = false;
  std::vector<unsigned> spare_;  // keycodes without any keysym
  SerialQueue queue_{"com.brenwick.koravovoice.paste.keyboard"};
};

}  // namespace koravo
