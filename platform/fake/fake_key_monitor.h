// A key monitor driven by the test: it delivers the events the test emits and answers "is the key
// down" from a set the test edits. Events can be held in flight, as on a main thread too busy to take
// them yet.
#pragma once

#include "platform/ports/key_monitor.h"

#include <deque>
#include <set>

namespace koravo::fake {

class FakeKeyMonitor final : public KeyMonitor {
 public:
  Availability availabilityValue = Availability::available;
  // Keys this desktop has no way to report; fn by default, as on X11.
  std::set<KeyCode> unobservable{keycode::function};
  std::set<KeyCode> pressed;
  // Seen by the desktop, not yet handed to the sink; the oldest first.
  std::deque<KeyEvent> inFlight;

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
  bool hasUndeliveredEvents() override { return !inFlight.empty(); }

  bool installed() const { return static_cast<bool>(sink_); }
  void deliver(const KeyEvent& event) {
    if (sink_) sink_(event);
  }
  // Hands over the events in flight one by one; each is out of flight while the sink takes it.
  void deliverInFlight() {
    while (!inFlight.empty()) {
      const KeyEvent event = inFlight.front();
      inFlight.pop_front();
      deliver(event);
    }
  }

 private:
  Sink sink_;
};

}  // namespace koravo::fake
