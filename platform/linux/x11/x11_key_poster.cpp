#include "platform/linux/x11/x11_key_poster.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace koravo {

X11KeyPoster::X11KeyPoster(x11::PostedKeyLedger& ledger) : ledger_(ledger) {}

X11KeyPoster::~X11KeyPoster() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11KeyPoster::connect() {
  if (triedToConnect_) return display_ != nullptr;
  triedToConnect_ = true;
  display_ = x11::openDisplay();
  if (display_ == nullptr) return false;
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  keymap_ = x11::X11KeyboardMap::load(display_);
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor) || keymap_.empty()) {
    XCloseDisplay(display_);
    display_ = nullptr;
    return false;
  }
  return true;
}

KeyPostResult X11KeyPoster::postKeyStroke(KeyCode keyCode, std::uint64_t flags) {
  std::lock_guard lock(mutex_);
  if (!connect()) return KeyPostResult::unavailable;
  if ((flags & event_flags::function) != 0) return KeyPostResult::unsupportedKey;

  std::vector<KeyCode> modifiers;
  if ((flags & (event_flags::command | event_flags::control)) != 0) modifiers.push_back(keycode::leftControl);
  if ((flags & event_flags::option) != 0) modifiers.push_back(keycode::leftOption);
  if ((flags & event_flags::shift) != 0) modifiers.push_back(keycode::leftShift);

  std::vector<unsigned> held;
  for (KeyCode modifier : modifiers) {
    const auto x = keymap_.xKeycode(modifier);
    if (!x) return KeyPostResult::unsupportedKey;
    held.push_back(*x);
  }
  const auto key = keymap_.xKeycode(keyCode);
  if (!key) return KeyPostResult::unsupportedKey;

  auto send = [&](unsigned x, bool press) {
    ledger_.record(x, press);
    XTestFakeKeyEvent(display_, x, press ? True : False, CurrentTime);
  };
  for (unsigned x : held) send(x, true);
  send(*key, true);
  send(*key, false);
  for (auto it = held.rbegin(); it != held.rend(); ++it) send(*it, false);
  XSync(display_, False);
  return KeyPostResult::posted;
}

KeyPostResult X11KeyPoster::postMaskKey() {
  std::lock_guard lock(mutex_);
  if (!connect()) return KeyPostResult::unavailable;
  // Read afresh: the paste keyboard binds keysyms to spare keycodes for a while. The highest free one
  // is the last it would take.
  int minCode = 0;
  int maxCode = 0;
  XDisplayKeycodes(display_, &minCode, &maxCode);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(display_, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &perCode);
  if (map == nullptr) return KeyPostResult::unsupportedKey;
  std::optional<unsigned> spare;
  for (int code = maxCode; code >= minCode && !spare; --code) {
    const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - minCode) * perCode;
    if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; })) spare = static_cast<unsigned>(code);
  }
  XFree(map);
  if (!spare) return KeyPostResult::unsupportedKey;
  for (bool press : {true, false}) {
    ledger_.record(*spare, press);
    XTestFakeKeyEvent(display_, *spare, press ? True : False, CurrentTime);
  }
  XSync(display_, False);
  return KeyPostResult::posted;
}

}  // namespace koravo
