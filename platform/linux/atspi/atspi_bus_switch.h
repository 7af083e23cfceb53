// The accessibility bus switch of the desktop session: org.a11y.Status IsEnabled on the session bus,
// which the bus launcher and the toolkits of applications started from now on follow, and the GNOME
// toolkit-accessibility key where that settings schema is installed.
#pragma once

#include "platform/ports/accessibility_switch.h"

#include <chrono>
#include <optional>

namespace koravo {

// The switch's state on the session bus; none when the bus launcher did not answer within `timeout`.
std::optional<bool> accessibilityBusEnabled(std::chrono::milliseconds timeout);

class AtspiBusSwitch final : public AccessibilitySwitch {
 public:
  bool turnOn() override;
  bool turnedOnHere() const override { return turnedOnHere_; }

 private:
  bool turnedOnHere_ = false;
};

}  // namespace koravo
