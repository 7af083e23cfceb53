// The desktop's keyring as the secret store sees it: generic passwords identified by service and
// account, every call answered with a status code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace koravo {

// Status codes of keyring calls. They keep the numbers the secret store has always shown users
// ("…（-25300）"), whatever keyring answers underneath.
namespace keychain_status {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kItemNotFound = -25300;
// No Secret Service on the session bus: nothing is stored anywhere else instead.
inline constexpr std::int32_t kNotAvailable = -25291;
// The keyring refused (for example a locked collection that was not unlocked).
inline constexpr std::int32_t kAuthFailed = -25293;
// The user closed the keyring's prompt.
inline constexpr std::int32_t kUserCanceled = -128;
inline constexpr std::int32_t kDeleteRefused = -25244;
inline constexpr std::int32_t kUnimplemented = -4;
inline constexpr std::int32_t kInternal = -2070;
}  // namespace keychain_status

class KeychainPort {
 public:
  struct ReadResult {
    std::int32_t status = keychain_status::kItemNotFound;
    std::string data;  // the stored bytes when status is kSuccess
  };

  virtual ~KeychainPort() = default;
  virtual ReadResult read(const std::string& service, const std::string& account) = 0;
  // Replaces the item's data, adding the item when there is none.
  virtual std::int32_t write(const std::string& service, const std::string& account, std::string_view data) = 0;
  virtual std::int32_t remove(const std::string& service, const std::string& account) = 0;
  // Whether the item is there, asked without any prompt: kSuccess (there and readable), kAuthFailed (there,
  // locked), kItemNotFound or kNotAvailable; another status when the keyring does not say.
  virtual std::int32_t peek(const std::string& service, const std::string& account) = 0;
  // Reads the item, asking the keyring to unlock it with the desktop's prompt even where an earlier read saw
  // that prompt closed.
  virtual ReadResult unlockAndRead(const std::string& service, const std::string& account) = 0;
};

}  // namespace koravo
