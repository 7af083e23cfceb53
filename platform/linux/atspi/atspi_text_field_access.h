// The focused text field of another application over AT-SPI2: value, selection and replacing the
// selection through the editable-text interface. Offsets are handed out in UTF-16 units whatever unit
// the toolkit uses on the bus. Every request runs on the accessibility thread (AtspiThread) and is waited
// for at most 0.5 s; one that does not answer in time is reported as this port's own failure.
#pragma once

#include "platform/ports/accessible_text_port.h"

#include <sys/types.h>

namespace koravo {

class AtspiTextFieldAccess final : public AccessibleTextPort {
 public:
  // How far the search for the focused element goes into an application's tree.
  static constexpr int kMaxVisitedElements = 4000;

  AtspiTextFieldAccess();

  bool isTrusted() override;
  ElementPtr focusedElement(pid_t pid) override;
  std::optional<std::string> copyStringAttribute(Attribute attribute, const ElementPtr& element) override;
  std::optional<Range> selectedRange(const ElementPtr& element) override;
  Settable isSelectedTextSettable(const ElementPtr& element) override;
  ErrorCode setSelectedText(const ElementPtr& element, std::string_view text) override;
  ErrorCode setSelectedRange(const ElementPtr& element, Range range) override;
  bool isSameElement(const ElementPtr& a, const ElementPtr& b) override;
  bool hasJoinedBus(pid_t pid) override;

  // The element the last search found, touched only on the accessibility thread.
  struct FocusMemory {
    pid_t pid = 0;
    std::shared_ptr<Element> element;
  };

 private:
  // Shared with requests still running after their caller gave up.
  std::shared_ptr<FocusMemory> memory_;
};

}  // namespace koravo
