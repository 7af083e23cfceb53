// An AccessibilityReader whose answers the test sets; counts the requests it receives.
#pragma once

#include "platform/ports/accessibility_reader.h"

namespace koravo {

class FakeAccessibilityReader final : public AccessibilityReader {
 public:
  bool trusted = true;
  std::optional<AccessibleApplication> front = AccessibleApplication{"Editor", 4242};
  std::optional<FocusedTextField> field;
  // The field reported once accessibility was requested (an application that exposes nothing before).
  std::optional<FocusedTextField> fieldAfterRequest;

  int fieldReads = 0;
  int accessibilityRequests = 0;

  bool isTrusted() override { return trusted; }
  std::optional<AccessibleApplication> frontApplication() override { return front; }
  std::optional<FocusedTextField> focusedField(const AccessibleApplication&) override {
    ++fieldReads;
    return (accessibilityRequests > 0 && fieldAfterRequest) ? fieldAfterRequest : field;
  }
  void requestAccessibility(const AccessibleApplication&) override { ++accessibilityRequests; }
};

}  // namespace koravo
