// The application's side of the one-time storage migration from the former product: the real folders,
// preference domains and keyring services, and the process's trigger that runs it in the release build
// before the first use of the defaults store, the secret store, the history or the links database.
#pragma once

#include "KoravoCore/settings/storage_migration.h"
#include "platform/ports/keychain_port.h"

#include <filesystem>
#include <string>

namespace koravo {

// One preferences domain: the JSON document of the defaults store. A read-only domain is read as it is
// on disk and never written or moved, whatever it holds; a writable one goes through its defaults store.
class DomainPreferences final : public MigrationPreferences {
 public:
  DomainPreferences(std::string domain, std::filesystem::path directory, bool writable);

  DefaultsValue::Dictionary values() override;
  bool set(const DefaultsValue& value, std::string_view key) override;

 private:
  std::string domain_;
  std::filesystem::path directory_;
  bool writable_;
};

inline constexpr std::string_view kFormerSupportFolderName = "Tandel";
inline constexpr std::string_view kFormerDefaultsDomain = "com.brenwick.tandel";
inline constexpr std::string_view kMigrationMarkerName = ".migrated-from-tandel";

// Builds the environment for this user's folders, domains and `keychain` and runs the migration.
StorageMigration::Outcome runLegacyMigration(KeychainPort& keychain);

// Makes runLegacyMigration the process's one-time migration; call first thing in main().
void installLegacyMigration();

}  // namespace koravo
