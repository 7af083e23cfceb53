// An accessibility switch the test reads back; turning it on makes the fake accessibility ports trusted
// when they are handed to it.
#pragma once

#include "platform/ports/accessibility_switch.h"

#include <functional>

namespace koravo::fake {

class FakeAccessibilitySwitch final : public AccessibilitySwitch {
 public:
  bool available = true;
  int turnOns = 0;
  bool on = false;
  // What turning it on changes in the test's desktop.
  std::function<void()> onTurnOn;

  bool turnOn() override {
    ++turnOns;
    if (!available) return false;
    on = true;
    if (onTurnOn) onTurnOn();
    return true;
  }
  bool turnedOnHere() const override { return on; }
};

}  // namespace koravo::fake
