// AccessibilityReader over AT-SPI2: the application whose window is active, its focused element, and the
// element's text, selection and caret, with positions converted to UTF-16 units (AtspiTextOffsets).
// Password fields are never read. The requests run on the accessibility thread (AtspiThread); each is
// waited for at most the given time-out.
#pragma once

#include "platform/ports/accessibility_reader.h"

#include <chrono>

namespace koravo {

class AtspiAccessibilityReader final : public AccessibilityReader {
 public:
  explicit AtspiAccessibilityReader(std::chrono::milliseconds timeout = std::chrono::milliseconds(300));

  // "Trusted" is the desktop's accessibility switch (org.a11y.Status IsEnabled on the session bus).
  bool isTrusted() override;
  // Our own process is never asked: its accessibility answers come from the GUI thread, which is waiting.
  std::optional<AccessibleApplication> frontApplication() override;
  std::optional<FocusedTextField> focusedField(const AccessibleApplication& app) override;
  // AT-SPI has no per-application switch; applications follow the desktop's switch.
  void requestAccessibility(const AccessibleApplication& app) override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace koravo
