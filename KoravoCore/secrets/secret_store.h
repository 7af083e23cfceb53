// Where the user's keys for outside services live: read, write and delete a secret by account name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret, or none when the account has none (or it cannot be read).
  virtual std::optional<std::string> read(std::string_view account) = 0;
  // Throws the store's error when the secret could not be saved; the previous secret then stays.
  virtual void write(std::string_view value, std::string_view account) = 0;
  // Deletes the account's secret. False when the store refused: the secret may still be there and
  // must not be shown as gone.
  virtual bool remove(std::string_view account) = 0;
};

}  // namespace koravo
