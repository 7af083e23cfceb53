// The failure of a keyring write, with the text users see: what happened (no keyring service, the prompt
// closed, the keyring left locked) and what to do, or the status with what is worth trying.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace koravo {

class KeychainError : public std::runtime_error {
 public:
  explicit KeychainError(std::int32_t status);

  std::int32_t status() const { return status_; }
  // In the display language of this run.
  std::string description() const;

 private:
  std::int32_t status_;
};

}  // namespace koravo
