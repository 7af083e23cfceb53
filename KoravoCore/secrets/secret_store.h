// Where the user's keys for outside services live: read, write and delete a secret by account name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

// What a store can tell of an account's secret without asking the user anything.
enum class SecretPresence {
  present,
  missing,
  // There, in a keyring that is locked.
  locked,
  // No store to keep secrets in (no keyring service).
  noStore,
};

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
  // Whether the account has a secret, found without a prompt: a view that shows it asks this.
  virtual SecretPresence presence(std::string_view account) {
    return read(account) ? SecretPresence::present : SecretPresence::missing;
  }
  // Asks the user to unlock the store (the keyring's own prompt), then reads the secret again.
  virtual std::optional<std::string> unlockAndRead(std::string_view account) { return read(account); }
};

}  // namespace koravo
