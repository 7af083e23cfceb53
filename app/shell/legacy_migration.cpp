/*
 * Connects the storage migration to this user's real folders, preference files and keyring
 * services. installLegacyMigration() registers a hook; when it fires, a keyring backend is created
 * and runLegacyMigration() assembles the old and new sides and passes them to
 * StorageMigration::run(). DomainPreferences serves both sides: the old one reads its JSON file
 * directly, the new one goes through DefaultsStore.
 */
#include "app/shell/legacy_migration.h"

#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/bounded_json.h"
#include "KoravoCore/support/regular_file.h"
#include "app/shell/keychain_secret_store.h"
#include "platform/linux/keychain/qt_keychain_backend.h"

#include <nlohmann/json.hpp>


namespace koravo {

namespace {

std::filesystem::path dataHome() { return appSupportDirectory().parent_path(); }

}  // namespace

DomainPreferences::DomainPreferences(std::string domain, std::filesystem::path directory, bool writable)
    : domain_(std::move(domain)), directory_(std::move(directory)), writable_(writable) {}

DefaultsValue::Dictionary DomainPreferences::values() {
  if (writable_) {
    const auto store = DefaultsStore::forDomain(domain_, directory_);
    // A store that could not be had looks like an empty domain here, while set() reports it as
    // false.
    return store ? store->values() : DefaultsValue::Dictionary{};
  }
  // The former product's file is only read: a broken or unreadable one simply offers nothing.
  const FileContents text = readRegularFile(directory_ / (domain_ + ".json"), DefaultsStore::kMaxFileBytes);
  if (!text.ok()) return {};
  DefaultsValue::Dictionary values;
  try {
    const auto json = parseBoundedJson(text.bytes);
    if (!json.is_object()) return {};
    for (const auto& [key, stored] : json.items()) {
      // A value with no DefaultsValue form is skipped and the remaining keys are kept.
      if (auto value = DefaultsValue::fromJson(stored)) values.emplace(key, std::move(*value));
    }
  } catch (...) {
    // The keys gathered before the exception are dropped with the local dictionary, so a half-read
    // file offers nothing.
    return {};
  }
  return values;
}

bool DomainPreferences::set(const DefaultsValue& value, std::string_view key) {
  if (!writable_) return false;
  const auto store = DefaultsStore::forDomain(domain_, directory_);
  return store && store->set(key, value);
}

StorageMigration::Outcome runLegacyMigration(KeychainPort& keychain) {
  const auto newSupport = appSupportDirectory();
  DomainPreferences oldPreferences(std::string(kFormerDefaultsDomain), defaultsDirectory(), false);
  DomainPreferences newPreferences(std::string(kReleaseBundleIdentifier), defaultsDirectory(), true);
  KeychainSecretStore oldSecrets(std::string(KeychainSecretStore::kFormerService), keychain, debugLogSink());
  // Passing false picks the release service whatever build is running, matching the release domain
  // used for newPreferences.
  KeychainSecretStore newSecrets(std::string(KeychainSecretStore::serviceName(false)), keychain, debugLogSink());
  // The former folder and the lock sit beside the new folder, the marker inside it: for /d/New the
  // lock is /d/.New.migration-lock and the marker /d/New/.migrated-from-tandel.
  const StorageMigration::Environment environment{
      dataHome() / std::string(kFormerSupportFolderName),
      newSupport,
      newSupport / std::string(kMigrationMarkerName),
      dataHome() / ("." + newSupport.filename().string() + ".migration-lock"),
      oldPreferences,
      newPreferences,
      oldSecrets,
      newSecrets,
      {"openAI", "openRouter", "custom"},
      debugLogSink(),
  };
  return StorageMigration::run(environment);
}

void installLegacyMigration() {
  setLegacyMigrationHook([] {
    QtKeychainBackend keychain;
    runLegacyMigration(keychain);
  });
}

}  // namespace koravo
