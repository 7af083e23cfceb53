/*
 * Posts key strokes through XTest and, on a second connection and thread, answers presses of
 * chosen keys with a stroke of a keycode that has no keysym. The first connection opens at the
 * first post and is guarded by mutex_. maskPressesOf fills the watched set, guarded by
 * maskedMutex_, and starts the thread when first needed; watch reads raw presses there and calls
 * postMaskKey. Each posted event is entered in the ledger before it goes to the server.
 */
#include "platform/linux/x11/x11_key_poster.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace koravo {

X11KeyPoster::X11KeyPoster(x11::PostedKeyLedger& ledger) : ledger_(ledger) {}

X11KeyPoster::~X11KeyPoster() {
  if (watcher_.joinable()) {
    // Set before the wake byte is written: watch sleeps in poll without a timeout and tests
    // stopping_ once it wakes.
    stopping_ = true;
    const char wake = 0;
    [[maybe_unused]] const auto written = ::write(wakePipe_[1], &wake, 1);
    watcher_.join();
  }
  // Closed after the join, since the thread reads both this connection and the pipe.
  if (watchDisplay_ != nullptr) XCloseDisplay(watchDisplay_);
  for (int fd : wakePipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11KeyPoster::connect() {
  // A failed attempt is final: later calls return its result without trying again. Callers hold
  // mutex_.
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
  // Command and Control both become left Control, pressed once even when both flags are set.
  if ((flags & (event_flags::command | event_flags::control)) != 0) modifiers.push_back(keycode::leftControl);
  if ((flags & event_flags::option) != 0) modifiers.push_back(keycode::leftOption);
  if ((flags & event_flags::shift) != 0) modifiers.push_back(keycode::leftShift);

  // All keycodes are resolved before the first event is sent, so an unknown key cannot leave a
  // modifier pressed.
  std::vector<unsigned> held;
  for (KeyCode modifier : modifiers) {
    const auto x = keymap_.xKeycode(modifier);
    if (!x) return KeyPostResult::unsupportedKey;
    held.push_back(*x);
  }
  const auto key = keymap_.xKeycode(keyCode);
  if (!key) return KeyPostResult::unsupportedKey;

  auto send = [&](unsigned x, bool press) {
    // Recorded first, or the monitor could see the event before its entry exists and take it for
    // the user's.
    ledger_.record(x, press);
    XTestFakeKeyEvent(display_, x, press ? True : False, CurrentTime);
  };
  for (unsigned x : held) send(x, true);
  send(*key, true);
  send(*key, false);
  // Released in reverse: Command+Shift+key goes Control down, Shift down, key down and up, Shift
  // up, Control up.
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
    // The map holds perCode keysyms for each keycode from minCode up: with minCode 8 and perCode
    // 7, keycode 10 starts at index 14.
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

// Replaces the watched set; keys without an X keycode are left out. An empty list clears the set
// and leaves a running thread in place.
KeyPostResult X11KeyPoster::maskPressesOf(std::vector<KeyCode> keys) {
  std::set<unsigned> xKeycodes;
  {
    std::lock_guard lock(mutex_);
    if (!connect()) return KeyPostResult::unavailable;
    for (KeyCode key : keys) {
      if (const auto x = keymap_.xKeycode(key)) xKeycodes.insert(*x);
    }
  }
  {
    std::lock_guard lock(maskedMutex_);
    maskedXKeycodes_ = std::move(xKeycodes);
  }
  if (watcher_.joinable() || keys.empty()) return KeyPostResult::posted;
  watchDisplay_ = x11::openDisplay();
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 1;
  if (watchDisplay_ == nullptr || !XQueryExtension(watchDisplay_, "XInputExtension", &xiOpcode_, &event, &error) ||
      XIQueryVersion(watchDisplay_, &major, &minor) != Success || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    return KeyPostResult::unavailable;
  }
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  XISelectEvents(watchDisplay_, DefaultRootWindow(watchDisplay_), &mask, 1);
  XSync(watchDisplay_, False);
  // Started last, because watch uses the event selection and the pipe at once.
  watcher_ = std::thread([this] { watch(); });
  return KeyPostResult::posted;
}

void X11KeyPoster::watch() {
  while (!stopping_) {
    // Xlib's queue is emptied before poll, which sees the socket but not events already read.
    while (XPending(watchDisplay_) > 0) {
      XEvent event;
      XNextEvent(watchDisplay_, &event);
      if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_ ||
          !XGetEventData(watchDisplay_, &event.xcookie)) {
        continue;
      }
      const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
      const auto xKeycode = static_cast<unsigned>(raw->detail);
      // Frees what raw points to, so the keycode is copied out above.
      XFreeEventData(watchDisplay_, &event.xcookie);
      bool masked = false;
      {
        std::lock_guard lock(maskedMutex_);
        masked = maskedXKeycodes_.count(xKeycode) != 0;
      }
      // Called without maskedMutex_, so the two locks are not held together.
      if (masked) postMaskKey();
    }
    std::array<pollfd, 2> fds{pollfd{ConnectionNumber(watchDisplay_), POLLIN, 0}, pollfd{wakePipe_[0], POLLIN, 0}};
    ::poll(fds.data(), fds.size(), -1);
  }
}

}  // namespace koravo
