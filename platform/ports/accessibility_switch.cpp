/*
 * Answers false to both calls and keeps no state, so one shared instance, built on first use,
 * serves every caller.
 */
#include "platform/ports/accessibility_switch.h"

namespace koravo {
namespace {

class MissingSwitch final : public AccessibilitySwitch {
 public:
  bool turnOn() override { return false; }
  bool turnedOnHere() const override { return false; }
};

}  // namespace

AccessibilitySwitch& missingAccessibilitySwitch() {
  static MissingSwitch missing;
  return missing;
}

}  // namespace koravo
