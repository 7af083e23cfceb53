// Synthetic keys for paste delivery on X11. The paste chord and single keys go through the shared
// XTest key poster; text is typed on its own serial queue. A character that a key of the user's keymap
// types in the keyboard's present state goes out as that key (with Shift where needed); any other has
// its keysym bound to a spare keycode, so what arrives never depends on the layout (Japanese included).
#pragma once

#include "KoravoCore/support/serial_queue.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/spare_keycode_pool.h"
#include "platform/ports/key_poster.h"
#include "platform/ports/paste_keyboard_port.h"

#include <optional>
#include <unordered_map>
#include <vector>

typedef struct _XDisplay Display;

namespace koravo {

class XTestPasteKeyboard final : public PasteKeyboardPort {
 public:
  // Pause after each character, as the typist has always done.
  static constexpr std::chrono::milliseconds kCharacterPause{3};
  // Before spare keycodes are rebound, time for clients to read the keymap of the keys already sent,
  // when the window in front cannot tell us that it has caught up.
  static constexpr std::chrono::milliseconds kRebindPause{100};
  // How long the window in front may take to answer that it has caught up.
  static constexpr std::chrono::milliseconds kCatchUpLimit{1000};
  // Pause after each press of a repeated key.
  static constexpr std::chrono::milliseconds kRepeatPause{4};
  // How long a key waits for the user to let go of Alt, Ctrl or Super before the typing gives up.
  static constexpr std::chrono::seconds kModifierReleaseLimit{10};

  explicit XTestPasteKeyboard(KeyPoster& poster, x11::PostedKeyLedger& ledger = x11::PostedKeyLedger::shared());
  ~XTestPasteKeyboard() override;

  bool postChord(Chord chord, const FrontCheck& stillInFront) override;
  bool pressKey(Key key, const FrontCheck& stillInFront) override;
  void typeText(std::string text, FrontCheck stillInFront, std::function<void(TypingReport)> done) override;
  void pressKeys(Key key, std::size_t count, FrontCheck stillInFront, std::function<void(TypingReport)> done) override;

 private:
  using Keysym = x11::SpareKeycodePool::Keysym;
  struct KeyboardState {
    unsigned group = 0;
    unsigned mods = 0;
    bool operator==(const KeyboardState&) const = default;
  };
  struct Stroke {
    unsigned code = 0;
    bool shift = false;
    bool spare = false;
  };

  // On the queue only.
  TypingReport type(const std::string& text, const FrontCheck& stillInFront);
  bool connect();
  std::optional<KeyboardState> readState();
  void readKeymap(const std::optional<KeyboardState>& state);
  bool typedByKeymap(Keysym keysym) const { return keymap_.count(keysym) > 0; }
  // Binds spare keycodes to the keysyms of the character that the keymap lacks; false when they cannot be.
  bool bindFor(const std::vector<Keysym>& character);
  void bind(const x11::SpareKeycodePool::Plan& plan);
  void post(const std::vector<Keysym>& character);
  // Pings the window in front and waits for its answer, which it sends only after every event queued
  // for it before the ping (our keys and keymap changes included). False when it cannot answer.
  bool waitForFrontWindow();
  // Waits while the user holds a modifier that would turn our keys into shortcuts (Alt+Space opens
  // the window menu); false when it is still held at the limit.
  bool waitForShortcutModifiersUp();
  bool shortcutModifiersHeld();
  void drainEvents();

  KeyPoster& poster_;
  x11::PostedKeyLedger& ledger_;
  Display* display_ = nullptr;  // used on the queue only
  bool triedToConnect_ = false;
  unsigned shiftCode_ = 0;  // 0: no Shift key to press
  unsigned shortcutMods_ = 0;  // the modifier bits of Ctrl, Alt, Meta, Super and Hyper keys
  long pings_ = 0;
  bool pingUnanswered_ = false;  // in this typing job: fall back to the fixed pause
  std::optional<x11::SpareKeycodePool> spare_;  // keycodes without any keysym, and what we bound there
  std::unordered_map<Keysym, Stroke> keymap_;   // what the keymap's own keys type in the present state
  SerialQueue queue_{"com.brenwick.koravovoice.paste.keyboard"};
};

}  // namespace koravo
