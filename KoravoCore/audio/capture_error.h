#pragma once
// Why a microphone capture could not start or could not go on, with the text shown to the user.

#include <cstdint>
#include <exception>
#include <string>

#include "KoravoCore/i18n/strings.h"

namespace koravo {

class CaptureError : public std::exception {
 public:
  enum class Code {
    deviceSelection,
    permissionDenied,
    noDevice,
    selectedDeviceMissing,
    invalidFormat,
    configurationChanged,
    noBuffers,
    conversionFailed,
    busy,
  };

  explicit CaptureError(Code code, int32_t status = 0) : code_(code), status_(status), text_(description()) {}
  static CaptureError deviceSelection(int32_t status) { return CaptureError(Code::deviceSelection, status); }

  Code code() const { return code_; }
  // The result code of a failed device selection; 0 for the other cases.
  int32_t status() const { return status_; }

  std::string description(DisplayLanguage language = DisplayLanguage::Japanese) const;
  const char* what() const noexcept override { return text_.c_str(); }

  bool operator==(const CaptureError& other) const { return code_ == other.code_ && status_ == other.status_; }

 private:
  Code code_;
  int32_t status_;
  std::string text_;
};

}  // namespace koravo
