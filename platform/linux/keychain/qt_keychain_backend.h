// The keyring through QtKeychain over the Secret Service. Each call waits for its job in a nested
// event loop, so it must not be used on a hot path (the secret store's cache keeps it off one).
#pragma once

#include "platform/ports/keychain_port.h"

#include <QString>

namespace koravo {

class QtKeychainBackend final : public KeychainPort {
 public:
  // `busConnectionName` names the D-Bus connection on which the Secret Service is looked for; empty
  // means the session bus.
  explicit QtKeychainBackend(QString busConnectionName = {});

  ReadResult read(const std::string& service, const std::string& account) override;
  std::int32_t write(const std::string& service, const std::string& account, std::string_view data) override;
  std::int32_t remove(const std::string& service, const std::string& account) override;

  // Whether a Secret Service answers (or can be started) on the bus.
  bool secretServiceAvailable() const;

 private:
  QString busConnectionName_;
};

}  // namespace koravo
