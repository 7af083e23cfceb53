// Reads the focused text field of the front application through the desktop's accessibility service:
// the application, the field's text, selection and caret. Positions are UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace koravo {

struct AccessibleApplication {
  std::string name;  // the application's name as the accessibility service reports it
  std::int64_t pid = 0;
  bool operator==(const AccessibleApplication&) const = default;
};

struct Utf16Range {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const Utf16Range&) const = default;
};

struct FocusedTextField {
  // The whole text; absent when the element has no text, and always for a password field.
  std::optional<std::string> text;
  // The selected text: empty for a caret without selection; absent when the element exposes no text
  // (and for password fields).
  std::optional<std::string> selectedText;
  std::optional<Utf16Range> selection;
  std::optional<std::size_t> caret;
  bool isPassword = false;
  bool operator==(const FocusedTextField&) const = default;
};

class AccessibilityReader {
 public:
  virtual ~AccessibilityReader() = default;

  // Whether the desktop's accessibility service is enabled, so applications expose their fields.
  virtual bool isTrusted() = 0;
  // The application owning the active window, if any.
  virtual std::optional<AccessibleApplication> frontApplication() = 0;
  // The focused element of that application (never one of another process), or nothing.
  virtual std::optional<FocusedTextField> focusedField(const AccessibleApplication& app) = 0;
  // Asks the application to switch its accessibility support on; a backend that cannot does nothing.
  virtual void requestAccessibility(const AccessibleApplication& app) = 0;
};

}  // namespace koravo
