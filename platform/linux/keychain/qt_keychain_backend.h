// The keyring through QtKeychain over the Secret Service. Each call waits for its job in a nested
// event loop, so it must not be used on a hot path (the secret store's cache keeps it off one).
#pragma once

#include "platform/ports/keychain_port.h"

#include <qt6keychain/keychain.h>

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace koravo {

class QtKeychainBackend final : public KeychainPort {
 public:
  enum class Call { read, write, remove };

  // What the Secret Service shows after a call, asked directly and without a prompt. Each is asked only
  // where the call's own answer leaves it open.
  struct KeyringFacts {
    // An item of the account is still there, locked (its unlock prompt was closed or failed).
    std::function<bool()> lockedItemRemains;
    // There is a keyring to save into: none until the first save's prompt has made one.
    std::function<bool()> defaultKeyringExists;
  };

  // `busConnectionName` names the D-Bus connection on which the Secret Service is looked for; empty
  // means the session bus.
  explicit QtKeychainBackend(QString busConnectionName = {});

  ReadResult read(const std::string& service, const std::string& account) override;
  std::int32_t write(const std::string& service, const std::string& account, std::string_view data) override;
  std::int32_t remove(const std::string& service, const std::string& account) override;
  std::int32_t peek(const std::string& service, const std::string& account) override;
  ReadResult unlockAndRead(const std::string& service, const std::string& account) override;

  // Whether a Secret Service answers (or can be started) on the bus.
  bool secretServiceAvailable() const;

  // The status of a finished call from QtKeychain's error and, where that cannot tell, what the keyring
  // shows afterwards.
  static std::int32_t statusFor(Call call, QKeychain::Error error, const KeyringFacts& facts);

 private:
  KeyringFacts factsAbout(const std::string& service, const std::string& account) const;
  // How many items of the account the Secret Service lists, unlocked and locked; none when it does not answer.
  // `startService`: a keyring the bus can start is started for the question.
  std::optional<std::pair<int, int>> countItems(const std::string& service, const std::string& account,
                                                bool startService) const;

  QString busConnectionName_;
  std::mutex mutex_;
  // Items (service, account) whose unlock prompt a read saw closed: while they stay locked, reads answer so
  // without a prompt (every dictation reads its key), and only a save or a delete, which the user asks for,
  // asks again.
  std::set<std::pair<std::string, std::string>> unlockClosed_;
};

}  // namespace koravo
