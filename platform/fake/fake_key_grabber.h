// A key grabber driven by the test: it remembers which keys are taken and delivers the presses the test makes, but only
// of keys that are taken, as a desktop grab would.
#pragma once

#include "platform/ports/key_grabber.h"

#include <algorithm>

namespace koravo::fake {

class FakeKeyGrabber final : public KeyGrabber {
 public:
  // The desktop refuses every grab while this is false.
  bool canGrab = true;
  int grabCount = 0;

  bool grab(const std::vector<KeyCode>& keys, Handler handler) override {
    release();
    if (!canGrab) return false;
    ++grabCount;
    grabbed_ = keys;
    handler_ = std::move(handler);
    return true;
  }
  void release() override {
    grabbed_.clear();
    handler_ = nullptr;
  }

  const std::vector<KeyCode>& grabbed() const { return grabbed_; }
  bool isGrabbing() const { return !grabbed_.empty(); }
  // A press of `code`; false when the key is not taken (it would have gone to the application in front).
  bool press(KeyCode code) {
    if (std::find(grabbed_.begin(), grabbed_.end(), code) == grabbed_.end() || !handler_) return false;
    Handler handler = handler_;  // the handler may release the grab
    handler(code);
    return true;
  }

 private:
  std::vector<KeyCode> grabbed_;
  Handler handler_;
};

}  // namespace koravo::fake
