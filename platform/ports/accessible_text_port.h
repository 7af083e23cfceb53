// The focused text field of another application through the accessibility bus: reading its value and
// selection and replacing the selection. Offsets and lengths are UTF-16 code units.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace koravo {

class AccessibleTextPort {
 public:
  // An element of another application; only the backend that made it can use it.
  class Element {
   public:
    virtual ~Element() = default;
  };
  using ElementPtr = std::shared_ptr<Element>;

  enum class Attribute { Value, SelectedText };

  struct Range {
    long location = 0;
    long length = 0;
    bool operator==(const Range&) const = default;
  };

  // 0 means the request succeeded; any other value is the backend's error code. The negative codes
  // below mean the same for every backend.
  using ErrorCode = int;
  static constexpr ErrorCode kErrorNoElement = -1;      // not an element of this backend, or no text
  static constexpr ErrorCode kErrorFailed = -2;         // the application refused or did not answer
  static constexpr ErrorCode kErrorUnsupported = -3;    // the element offers no such write
  static constexpr ErrorCode kErrorNotImplemented = -4; // the toolkit does not implement the request
  static constexpr ErrorCode kErrorOutOfRange = -5;     // offsets outside the element's text
  struct Settable {
    ErrorCode error = 0;
    bool settable = false;
  };

  virtual ~AccessibleTextPort() = default;
  // Whether the accessibility bus is enabled, so other applications expose their fields.
  virtual bool isTrusted() = 0;
  // The focused element of that process; never an element of another process.
  virtual ElementPtr focusedElement(pid_t pid) = 0;
  virtual std::optional<std::string> copyStringAttribute(Attribute attribute, const ElementPtr& element) = 0;
  virtual std::optional<Range> selectedRange(const ElementPtr& element) = 0;
  virtual Settable isSelectedTextSettable(const ElementPtr& element) = 0;
  // Replaces the selection (or inserts at the caret) with `text`.
  virtual ErrorCode setSelectedText(const ElementPtr& element, std::string_view text) = 0;
  // Selects the range; a length of 0 places the caret. Offsets outside the text are refused.
  virtual ErrorCode setSelectedRange(const ElementPtr& element, Range range) = 0;
  // Whether both name the same interface element of the same application.
  virtual bool isSameElement(const ElementPtr& a, const ElementPtr& b) = 0;
  // Whether the process has joined the bus at all; one started before the bus was switched on may never.
  // True when that cannot be told (no bus, no answer in time).
  virtual bool hasJoinedBus(pid_t pid) = 0;
};

}  // namespace koravo
