// The application's one secret store over the desktop's Secret Service.
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/build_variant.h"
#include "app/shell/keychain_secret_store.h"
#include "platform/linux/keychain/qt_keychain_backend.h"

namespace koravo {

KeychainSecretStore& KeychainSecretStore::shared() {
  legacyMigrationResult();
  static QtKeychainBackend backend;
  static KeychainSecretStore store(std::string(serviceName(isPreviewBuild())), backend,
                                   debugLogSink());
  return store;
}

}  // namespace koravo
