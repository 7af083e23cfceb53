// The application's secret store: keyring items under one service name, with a cache so that the
// checks for a key on every dictation do not ask the keyring each time.
#pragma once

#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/secrets/secret_store.h"
#include "platform/ports/keychain_port.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace koravo {

class KeychainSecretStore final : public SecretStore {
 public:
  using LogFn = LogSink;

  static constexpr std::string_view kReleaseService = "com.brenwick.koravovoice.api-key";
  static constexpr std::string_view kPreviewService = "com.brenwick.koravovoice.preview.api-key";
  // The former product's items, read by the storage migration only.
  static constexpr std::string_view kFormerService = "com.brenwick.tandel.api-key";

  // `log` receives the "[Keychain]" lines; no secret ever goes into one.
  KeychainSecretStore(std::string service, KeychainPort& keychain, LogFn log);

  // The one store of the application: the release service in a release build, the preview service
  // in every other build, over the desktop's Secret Service. Created on first use.
  static KeychainSecretStore& shared();
  static std::string_view serviceName(bool previewBuild) { return previewBuild ? kPreviewService : kReleaseService; }

  const std::string& service() const { return service_; }

  // Never fails: an unexpected keyring status is logged, reads as no key and is asked again next time.
  std::optional<std::string> read(std::string_view account) override;
  // Throws KeychainError; the cached value then stays as it was.
  void write(std::string_view value, std::string_view account) override;
  // True when the item is gone (deleted, or there was none). A refused delete is logged and forgets
  // the cached value, so the next read asks the keyring instead of showing the key as gone.
  bool remove(std::string_view account) override;
  // The keyring's status when the last read of the account could not tell whether it holds a key (no
  // keyring service, a locked keyring); none once a read could tell.
  std::optional<std::int32_t> readFailure(std::string_view account) const;

 private:
  std::string service_;
  KeychainPort& keychain_;
  LogFn log_;
  mutable std::mutex mutex_;
  // Account -> secret; an entry without a value is an account known to have none.
  std::map<std::string, std::optional<std::string>, std::less<>> cache_;
  std::map<std::string, std::int32_t, std::less<>> readFailures_;
};

}  // namespace koravo
