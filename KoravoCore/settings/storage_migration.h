// The one-time copy of the former product's (Tandel's) data into the current one: its support folder,
// the preference keys that still mean the same, and its language-model API keys. Nothing of the former
// product is changed, and nothing the user already has in the current product is replaced. Everything
// it touches comes in through an Environment, so the procedure runs against test folders and stores.
#pragma once

#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/settings/defaults_value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace koravo {

// One preferences domain as the migration reads and writes it.
class MigrationPreferences {
 public:
  virtual ~MigrationPreferences() = default;
  // The whole domain; empty when it does not exist or cannot be read.
  virtual DefaultsValue::Dictionary values() = 0;
  // False when the value could not be stored.
  virtual bool set(const DefaultsValue& value, std::string_view key) = 0;
};

namespace MigratedPreferences {
// Whether the former product's key is carried over: the settings both products share and every
// "connectors." key, never the onboarding state.
bool isMigrated(std::string_view key);
}  // namespace MigratedPreferences

namespace StorageMigration {

enum class SupportDecision { copy, skipNoOld, skipOldEmpty, skipNewHasContent };

struct Environment {
  std::filesystem::path oldSupport;
  std::filesystem::path newSupport;
  // Its existence means the migration has run.
  std::filesystem::path marker;
  // Held (flock) for the whole run, so that two processes starting at once never migrate together;
  // empty for no lock.
  std::filesystem::path lockFile;
  MigrationPreferences& oldPreferences;
  MigrationPreferences& newPreferences;
  SecretStore& oldSecrets;
  SecretStore& newSecrets;
  std::vector<std::string> secretAccounts;
  LogSink log;
};

struct Plan {
  SupportDecision support = SupportDecision::skipNoOld;
  std::vector<std::string> preferenceKeys;  // ascending
  std::vector<std::string> secretAccounts;  // ascending
  bool operator==(const Plan&) const = default;
};

struct Outcome {
  bool alreadyDone = false;
  std::optional<SupportDecision> support;
  bool supportCopied = false;
  int preferencesCopied = 0;
  int secretsCopied = 0;
  bool operator==(const Outcome&) const = default;
};

// The whole procedure; never fails outward: every problem becomes one "[Migration]" line.
Outcome run(const Environment& environment);

// The decision step of run. An entry list is none when its folder is missing.
Plan plan(const std::optional<std::vector<std::string>>& oldEntries,
          const std::optional<std::vector<std::string>>& newEntries, const std::set<std::string>& oldKeys,
          const std::set<std::string>& newKeys, const std::set<std::string>& oldSecretAccounts,
          const std::set<std::string>& newSecretAccounts);

// None when nothing is at the path or it is no folder; empty when it cannot be listed; else the names
// of its entries that do not begin with ".".
std::optional<std::vector<std::string>> visibleEntries(const std::filesystem::path& folder);

// Copies the old support folder into place through a staging folder beside the new one, so the new
// folder never holds half a copy. Returns the number of visible entries then in the new folder.
int copySupport(const Environment& environment, std::error_code& error);

// Where copySupport stages the copy, and where it keeps a replaced new folder that still held (hidden)
// entries, so that nothing in it is lost.
std::filesystem::path stagingFolder(const std::filesystem::path& newSupport);
std::filesystem::path replacedFolder(const std::filesystem::path& newSupport);

}  // namespace StorageMigration
}  // namespace koravo
