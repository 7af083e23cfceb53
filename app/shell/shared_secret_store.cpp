// The application's one secret store over the desktop's Secret Service.
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/build_variant.h"
#include "app/shell/keychain_secret_store.h"
#include "platform/linux/keychain/qt_keychain_backend.h"

namespace koravo {

KeychainSecretStore& KeychainSecretStore::shared() {
  legacyMigrationResult();
  static QtKeychainBackend backend;
  static KeychainSecretStore store(std::string(serviceName(isPreviewBuild())), backend,
                                   [](std::string_view line) { debugLog(line); });
  return store;
}

}  // namespace koravo
