// A key monitor driven by the test: it delivers the events the test emits and answers "is the key
// down" from a set the test edits.
#pragma once

#include "platform/ports/key_monitor.h"

#include <set>

namespace koravo::fake {

class FakeKeyMonitor final : public KeyMonitor {
 public:
  Availability availabilityValue = Availability::available;
  // Keys this desktop has no way to report; fn by default, as on X11.
  std::set<KeyCode> unobservable{keycode::function};
  std::set<KeyCode> pressed;

  Availability availability() const override { return availabilityValue; }
  bool canObserve(KeyCode code) const override {
    return availabilityValue == Availability::available && unobservable.count(code) == 0;
  }
  bool install(Sink sink) override {
    if (availabilityValue != Availability::available) return false;
    sink_ = std::move(sink);
    return true;
  }
  void remove() override { sink_ = nullptr; }
  std::optional<bool> modifierIsPressed(KeyCode code) override {
    if (!isModifierKeyCode(code)) return std::nullopt;
    return pressed.count(code) != 0;
  }
  std::optional<bool> keyIsPressed(KeyCode code) override { return pressed.count(code) != 0; }

  bool installed() const { return static_cast<bool>(sink_); }
  void deliver(const KeyEvent& event) {
    if (sink_) sink_(event);
  }

 private:
  Sink sink_;
};

}  // namespace koravo::fake
