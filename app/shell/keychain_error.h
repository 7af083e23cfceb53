// The failure of a keyring write, with the text users see: what happened (no keyring service, the prompt
// closed, the keyring left locked) and what to do, or the status with what is worth trying.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace koravo {

// What the status means, for the debug log: in the log's Japanese, whatever the display language.
std::string keychainStatusWords(std::int32_t status);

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
