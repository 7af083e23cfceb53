/*
 * Chooses the settings domain for this build and opens the process-wide store, running a migration
 * hook first for the release domain. setLegacyMigrationHook must be called before the first
 * appDefaults(), because the hook gets one chance to run.
 */
#include "KoravoCore/settings/app_defaults.h"

#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"

#include <mutex>

namespace koravo {
namespace {

// Function-local statics exist from first use, so a hook can be set during static initialisation
// elsewhere.
std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& migrationHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

std::string_view appDefaultsDomain(const std::optional<std::string>& bundleIdentifier) {
  // A missing or unknown identifier falls to the preview domain, which keeps it off the release
  // settings.
  if (bundleIdentifier && *bundleIdentifier == kReleaseBundleIdentifier) return kReleaseBundleIdentifier;
  return kPreviewBundleIdentifier;
}

std::shared_ptr<DefaultsStore> makeAppDefaults(const std::optional<std::string>& bundleIdentifier,
                                               const std::filesystem::path& directory,
                                               const std::function<void()>& legacyMigration) {
  const auto domain = appDefaultsDomain(bundleIdentifier);
  if (domain == kReleaseBundleIdentifier && legacyMigration) legacyMigration();
  // The bundle's standard domain and a suite of the same name are one file here, so both rules of the
  // original platform land on the domain's document.
  return DefaultsStore::forDomain(domain, directory);
}

DefaultsStore& appDefaults() {
  static const std::shared_ptr<DefaultsStore> store =
      makeAppDefaults(bundleIdentifier(), defaultsDirectory(), [] { legacyMigrationResult(); });
  return *store;
}

void legacyMigrationResult() {
  static std::once_flag once;
  // With no hook set, the flag is still spent and a later hook never runs.
  std::call_once(once, [] {
    if (isPreviewBuild()) return;
    std::function<void()> hook;
    {
      std::lock_guard lock(hookMutex());
      // Copied so the hook runs without the lock and may itself call setLegacyMigrationHook.
      hook = migrationHook();
    }
    if (hook) hook();
  });
}

void setLegacyMigrationHook(std::function<void()> hook) {
  std::lock_guard lock(hookMutex());
  migrationHook() = std::move(hook);
}

}  // namespace koravo
