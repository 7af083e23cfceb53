// Posts synthetic key strokes on X11 through XTest, on its own X connection. Command in the flags
// becomes Control (Command-Return is Control-Return here), Option is Alt; fn has no X11 key.
#pragma once

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/ports/key_poster.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace koravo {

class X11KeyPoster final : public KeyPoster {
 public:
  explicit X11KeyPoster(x11::PostedKeyLedger& ledger = x11::PostedKeyLedger::shared());
  ~X11KeyPoster() override;
  X11KeyPoster(const X11KeyPoster&) = delete;
  X11KeyPoster& operator=(const X11KeyPoster&) = delete;

  KeyPostResult postKeyStroke(KeyCode keyCode, std::uint64_t flags) override;
  // Through a keycode without any keysym.
  KeyPostResult postMaskKey() override;
  // Watches XInput2 raw key presses on a connection and thread of its own.
  KeyPostResult maskPressesOf(std::vector<KeyCode> keys) override;

 private:
  bool connect();
  void watch();

  x11::PostedKeyLedger& ledger_;
  std::mutex mutex_;
  Display* display_ = nullptr;
  bool triedToConnect_ = false;
  x11::X11KeyboardMap keymap_;

  std::mutex maskedMutex_;
  std::set<unsigned> maskedXKeycodes_;  // under maskedMutex_
  Display* watchDisplay_ = nullptr;     // the watcher's; set up before it starts
  int xiOpcode_ = 0;
  int wakePipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace koravo
