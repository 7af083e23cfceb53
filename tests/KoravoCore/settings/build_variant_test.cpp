/*
 * Checks that the bundle identifier decides the variant, the folder names and the defaults file,
 * while HOME and the XDG variables decide where the folders lie. The folder tests put an
 * identifier in force through a scoped override, point the environment at a temporary directory
 * and compare the computed paths. The defaults test instead passes the identifier and directory as
 * arguments, then writes through the store it gets back.
 */
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace koravo {
namespace {

TEST(BuildVariant, CompiledIdentifierFollowsTheBuildVariant) {
  // No override is active here, so bundleIdentifier gives the compiled-in value. Any
  // KORAVO_VARIANT other than release or preview is expected to mean development.
  const std::string variant = KORAVO_VARIANT;
  const auto identifier = bundleIdentifier();
  ASSERT_TRUE(identifier.has_value());
  if (variant == "release") {
    EXPECT_EQ(*identifier, kReleaseBundleIdentifier);
  } else if (variant == "preview") {
    EXPECT_EQ(*identifier, kPreviewBundleIdentifier);
  } else {
    EXPECT_EQ(*identifier, kDevelopmentBundleIdentifier);
  }
}

struct VariantCase {
  const char* name;
  std::optional<std::string> identifier;
  bool preview;
  const char* folderName;
  const char* defaultsDomain;
};

TEST(BuildVariant, IdentifierDecidesVariantFoldersAndDefaultsDomain) {
  // Only an exact match with the release identifier counts as production. Another letter case, a
  // trailing blank, an empty string or no identifier at all falls back to preview, which keeps
  // such builds out of the release folders. Development shares preview's folder and defaults
  // domain.
  const VariantCase cases[] = {
      {"release", "com.brenwick.koravovoice", false, "Koravo Voice", "com.brenwick.koravovoice"},
      {"preview", "com.brenwick.koravovoice.preview", true, "Koravo Voice Preview", "com.brenwick.koravovoice.preview"},
      {"development", "com.brenwick.koravovoice.dev", true, "Koravo Voice Preview", "com.brenwick.koravovoice.preview"},
      {"no identifier", std::nullopt, true, "Koravo Voice Preview", "com.brenwick.koravovoice.preview"},
      {"other letter case", "com.brenwick.KoravoVoice", true, "Koravo Voice Preview",
       "com.brenwick.koravovoice.preview"},
      {"trailing blank", "com.brenwick.koravovoice ", true, "Koravo Voice Preview", "com.brenwick.koravovoice.preview"},
      {"empty", "", true, "Koravo Voice Preview", "com.brenwick.koravovoice.preview"},
  };
  test::TempDir home;
  test::ScopedEnv env;
  env.useHome(home.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The override must be alive while the functions below run, and it ends with the iteration.
    // appDefaultsDomain differs: it takes the identifier as an argument.
    BundleIdentifierOverride bundle(c.identifier);
    EXPECT_EQ(bundleIdentifier(), c.identifier);
    EXPECT_EQ(isPreviewBuild(), c.preview);
    EXPECT_EQ(isProductionBundle(), !c.preview);
    EXPECT_EQ(applicationName(), c.folderName);
    EXPECT_EQ(appSupportDirectory(), home.path() / "data" / c.folderName);
    EXPECT_EQ(logsDirectory(), home.path() / "state" / c.folderName);
    EXPECT_EQ(appDefaultsDomain(c.identifier), c.defaultsDomain);
  }
}

TEST(BuildVariant, OverridesNestAndRestore) {
  const auto compiled = bundleIdentifier();
  {
    BundleIdentifierOverride outer{std::string(kReleaseBundleIdentifier)};
    {
      // Overriding with nullopt is not the same as having no override: the release identifier set
      // outside must not show through.
      BundleIdentifierOverride inner(std::nullopt);
      EXPECT_FALSE(bundleIdentifier().has_value());
    }
    // The inner override has ended, so the outer one is in force again, not the compiled value.
    EXPECT_TRUE(isProductionBundle());
  }
  EXPECT_EQ(bundleIdentifier(), compiled);
}

TEST(AppFolders, ReleaseAndPreviewKeepSeparateFolders) {
  test::TempDir home;
  test::ScopedEnv env;
  env.useHome(home.path());
  std::filesystem::path support[2], logs[2];
  for (int i = 0; i < 2; ++i) {
    BundleIdentifierOverride bundle(std::string(i == 0 ? kReleaseBundleIdentifier : kPreviewBundleIdentifier));
    support[i] = appSupportDirectory();
    logs[i] = logsDirectory();
  }
  EXPECT_NE(support[0], support[1]);
  EXPECT_NE(logs[0], logs[1]);
  EXPECT_NE(support[0], logs[0]);
  // Computing the folders never makes them.
  EXPECT_FALSE(std::filesystem::exists(support[0]));
  EXPECT_FALSE(std::filesystem::exists(logs[1]));
}

struct XdgCase {
  const char* name;
  std::optional<std::string> dataHome, stateHome, configHome;  // relative to the temp root when set
  const char* support;
  const char* logs;
  const char* defaults;
};

TEST(AppFolders, FollowXdgVariablesAndIgnoreRelativeOnes) {
  // An empty or relative XDG value is treated like an unset one, and the folder falls back below
  // HOME. The defaults folder has no variant in its name; there the variants are kept apart by
  // file name, as the AppDefaults test shows.
  const XdgCase cases[] = {
      {"unset", std::nullopt, std::nullopt, std::nullopt, "home/.local/share/Koravo Voice Preview",
       "home/.local/state/Koravo Voice Preview", "home/.config/koravo-voice"},
      {"set", "/d", "/s", "/c", "d/Koravo Voice Preview", "s/Koravo Voice Preview", "c/koravo-voice"},
      {"empty", "", "", "", "home/.local/share/Koravo Voice Preview", "home/.local/state/Koravo Voice Preview",
       "home/.config/koravo-voice"},
      {"relative", "rel/d", "rel/s", "rel/c", "home/.local/share/Koravo Voice Preview",
       "home/.local/state/Koravo Voice Preview", "home/.config/koravo-voice"},
  };
  test::TempDir root;
  BundleIdentifierOverride bundle{std::string(kPreviewBundleIdentifier)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv env;
    env.set("HOME", (root.path() / "home").string());
    // An absolute value gets the temp root put in front, so "/d" becomes d below the root, while
    // empty and relative values are passed on unchanged. A missing value clears the variable, so
    // one set in the surrounding environment cannot change the result.
    auto apply = [&](const char* name, const std::optional<std::string>& value) {
      if (!value) {
        env.unset(name);
      } else if (!value->empty() && value->front() == '/') {
        env.set(name, root.path().string() + *value);
      } else {
        env.set(name, *value);
      }
    };
    apply("XDG_DATA_HOME", c.dataHome);
    apply("XDG_STATE_HOME", c.stateHome);
    apply("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(appSupportDirectory(), root.path() / c.support);
    EXPECT_EQ(logsDirectory(), root.path() / c.logs);
    EXPECT_EQ(defaultsDirectory(), root.path() / c.defaults);
  }
}

struct AppDefaultsCase {
  const char* name;
  std::optional<std::string> identifier;
  const char* expectedFile;
  bool migrationRuns;
};

TEST(AppDefaults, DomainAndMigrationFollowTheBundle) {
  const AppDefaultsCase cases[] = {
      {"release", "com.brenwick.koravovoice", "com.brenwick.koravovoice.json", true},
      {"preview", "com.brenwick.koravovoice.preview", "com.brenwick.koravovoice.preview.json", false},
      {"development", "com.brenwick.koravovoice.dev", "com.brenwick.koravovoice.preview.json", false},
      {"no identifier", std::nullopt, "com.brenwick.koravovoice.preview.json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh directory, because preview and development share a file name and
    // would otherwise see each other's data.
    test::TempDir dir;
    int migrations = 0;
    bool storeExistedDuringMigration = false;
    // The callback must run before makeAppDefaults returns, since the locals it captures by
    // reference are checked right after. It runs once for the release identifier and not at all
    // for the others.
    auto store = makeAppDefaults(c.identifier, dir.path(), [&] {
      ++migrations;
      // What the migration writes is in the file before the store first reads it.
      auto domain = DefaultsStore::forDomain(kReleaseBundleIdentifier, dir.path());
      storeExistedDuringMigration = domain != nullptr;
      domain->set("transcriptionMode", "Fast");
    });
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->filePath(), dir.path() / c.expectedFile);
    EXPECT_EQ(migrations, c.migrationRuns ? 1 : 0);
    if (c.migrationRuns) {
      EXPECT_TRUE(storeExistedDuringMigration);
      EXPECT_EQ(store->stringValue("transcriptionMode"), "Fast");
    }
    // The write must reach the file during set, as no separate save call follows.
    store->set("playSounds", false);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / c.expectedFile));
  }
}

}  // namespace
}  // namespace koravo
