// The focused text field of another application over AT-SPI2: value, selection and replacing the
// selection through the editable-text interface. Offsets are handed out in UTF-16 units whatever unit
// the toolkit uses on the bus. Main thread only (libatspi is not thread-safe).
#pragma once

#include "platform/ports/accessible_text_port.h"

#include <sys/types.h>

namespace koravo {

class AtspiTextFieldAccess final : public AccessibleTextPort {
 public:
  // How far the search for the focused element goes into an application's tree.
  static constexpr int kMaxVisitedElements = 4000;

  bool isTrusted() override;
  ElementPtr focusedElement(pid_t pid) override;
  std::optional<std::string> copyStringAttribute(Attribute attribute, const ElementPtr& element) override;
  std::optional<Range> selectedRange(const ElementPtr& element) override;
  Settable isSelectedTextSettable(const ElementPtr& element) override;
  ErrorCode setSelectedText(const ElementPtr& element, std::string_view text) override;
  ErrorCode setSelectedRange(const ElementPtr& element, Range range) override;
  bool isSameElement(const ElementPtr& a, const ElementPtr& b) override;

  // Turns the accessibility bus on for the session (what a user does in the desktop's settings).
  static bool enableAccessibilityBus();

 private:
  // The element the last search found: while it still reports the focus, the application's tree is
  // not walked again (most dictations go into the field the one before went into).
  pid_t lastFocusedPid_ = 0;
  ElementPtr lastFocused_;
};

}  // namespace koravo
