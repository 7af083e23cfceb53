// Posts synthetic key strokes on X11 through XTest, on its own X connection. Command in the flags
// becomes Control (Command-Return is Control-Return here), Option is Alt; fn has no X11 key.
#pragma once

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/ports/key_poster.h"

#include <mutex>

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

 private:
  bool connect();

  x11::PostedKeyLedger& ledger_;
  std::mutex mutex_;
  Display* display_ = nullptr;
  bool triedToConnect_ = false;
  x11::X11KeyboardMap keymap_;
};

}  // namespace koravo
