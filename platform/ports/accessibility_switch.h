// The desktop's switch for its accessibility bus: only with it on do other applications show their
// text fields to the bus. Turning it on is what the user would do in the desktop's own settings.
#pragma once

namespace koravo {

class AccessibilitySwitch {
 public:
  virtual ~AccessibilitySwitch() = default;

  // Turns the bus on for this session; false when the desktop has no such switch or refused it.
  virtual bool turnOn() = 0;
  // Whether this process turned it on: applications started before then must be restarted to show
  // their fields on the bus.
  virtual bool turnedOnHere() const = 0;
};

// A desktop without a switch: nothing is turned on.
AccessibilitySwitch& missingAccessibilitySwitch();

}  // namespace koravo
