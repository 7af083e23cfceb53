// The Linux desktop's on-device language model: there is none, so it is always unavailable because the
// device is not eligible, and a session fails every answer with that reason.
#pragma once

#include "platform/ports/system_language_model.h"

#include <stdexcept>

namespace koravo {

// What a session of a model that is not there throws.
class SystemModelUnavailable : public std::runtime_error {
 public:
  explicit SystemModelUnavailable(SystemModelAvailability availability);
  SystemModelAvailability availability() const { return availability_; }

 private:
  SystemModelAvailability availability_;
};

class UnavailableSystemLanguageModel final : public SystemLanguageModel {
 public:
  SystemModelAvailability availability() const override { return SystemModelAvailability::deviceNotEligible; }
  std::unique_ptr<LanguageModelSession> makeSession(std::string instructions) override;
};

}  // namespace koravo
