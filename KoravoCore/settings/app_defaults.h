// The application's defaults store: the build's own domain (the release identifier in the release
// build, the preview identifier in every other build), created once on first use.
#pragma once

#include "KoravoCore/settings/defaults_store.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

// The release identifier for the release bundle; the preview identifier for the preview bundle and for
// any other bundle (a development build, a test host, none), never the release build's domain.
std::string_view appDefaultsDomain(const std::optional<std::string>& bundleIdentifier);

// The store of that domain in `directory`. In the release build `legacyMigration` runs first, so what it
// copies is in place before anything reads the store; no other build runs it.
std::shared_ptr<DefaultsStore> makeAppDefaults(const std::optional<std::string>& bundleIdentifier,
                                               const std::filesystem::path& directory,
                                               const std::function<void()>& legacyMigration);

// The process-wide store: makeAppDefaults for the running bundle and defaultsDirectory(); thread-safe.
DefaultsStore& appDefaults();

// The one-time legacy migration of the release build; must be set before the first appDefaults(), and
// must not itself use appDefaults(), the history folder, the links database or the shared secret store
// (it runs while the first of them is being made).
void setLegacyMigrationHook(std::function<void()> hook);

// Runs the hook once per process in the release build, before anything reads or makes the current
// product's files; every later or concurrent caller waits for that run. The first users of the
// defaults store, the secret store, the history folder and the links database call it.
void legacyMigrationResult();

}  // namespace koravo
