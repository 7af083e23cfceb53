/*
 * Runs the move of a former product's files, settings and keys to the current one inside a
 * temporary home, and checks what is copied, skipped and left alone. The fixture sets the home and
 * the bundle identifier before a test calls runLegacyMigration with its fake keychain, and the
 * returned Outcome tells what was carried over. Further tests plant former settings that cannot be
 * used, or group log lines by the place that wrote them. The last one forks a process per case to
 * watch the hook that triggers the migration.
 */
#include "app/shell/legacy_migration.h"

#include "KoravoCore/history/history_store.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/shell/keychain_secret_store.h"
#include "platform/fake/fake_keychain.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

class LegacyMigrationTest : public testing::Test {
 protected:
  void SetUp() override { env.useHome(home.path()); }
  // These two spell out where useHome puts the data and config roots, and have to follow it if
  // that layout changes.
  fs::path data() const { return home / "data"; }
  fs::path config() const { return home / "config" / "koravo-voice"; }

  test::TempDir home;
  test::ScopedEnv env;
  // Makes the process pass for the release build, whose folder, settings domain and keyring
  // service the tests expect.
  BundleIdentifierOverride bundle{std::string(kReleaseBundleIdentifier)};
  fake::FakeKeychain keychain;
};

TEST_F(LegacyMigrationTest, usuallyFindsNothingAndMarksTheCurrentSupportFolder) {
  const auto outcome = runLegacyMigration(keychain);
  // skipNoOld is the decision when no former folder exists. The marker is written even then, while
  // no settings file is made for the current product.
  EXPECT_EQ(outcome, (StorageMigration::Outcome{false, StorageMigration::SupportDecision::skipNoOld, false, 0, 0}));
  EXPECT_EQ(appSupportDirectory(), data() / "Koravo Voice");
  EXPECT_TRUE(fs::exists(data() / "Koravo Voice" / ".migrated-from-tandel"));
  EXPECT_FALSE(fs::exists(config() / "com.brenwick.koravovoice.json"));
}

TEST_F(LegacyMigrationTest, carriesTheFormerProductsFolderSettingsAndKeysOver) {
  writeFile(data() / "Tandel" / "links.sqlite", "links");
  writeFile(data() / "Tandel" / "history" / "entries.json", "[]");
  // Three settings, three outcomes: playSounds exists only here and is copied, launchAtLogin is
  // already set in the current file and keeps its value there, and onboarding.v2.completed is not
  // carried over. That makes the count of copied preferences 1.
  const std::string formerSettings = R"({"playSounds": {"bool": false}, "onboarding.v2.completed": {"bool": true}, "launchAtLogin": {"bool": true}})";
  writeFile(config() / "com.brenwick.tandel.json", formerSettings);
  writeFile(config() / "com.brenwick.koravovoice.json", R"({"launchAtLogin": {"bool": false}})");
  keychain.put(std::string(KeychainSecretStore::kFormerService), "openAI", "sk-old");
  keychain.put(std::string(KeychainSecretStore::kFormerService), "speech.avalon", "av-old");

  const auto outcome = runLegacyMigration(keychain);
  EXPECT_TRUE(outcome.supportCopied);
  EXPECT_EQ(outcome.preferencesCopied, 1);
  // Two keys are stored under the former service, but only openAI is carried over; speech.avalon
  // stays behind.
  EXPECT_EQ(outcome.secretsCopied, 1);
  EXPECT_EQ(readFile(data() / "Koravo Voice" / "links.sqlite"), "links");
  EXPECT_EQ(readFile(data() / "Koravo Voice" / "history" / "entries.json"), "[]");
  const auto current = DefaultsStore::forDomain("com.brenwick.koravovoice", config());
  EXPECT_FALSE(current->boolValue("playSounds"));
  // Rules out that the false above merely stands for a missing key.
  EXPECT_TRUE(current->contains("playSounds"));
  EXPECT_FALSE(current->boolValue("launchAtLogin"));
  EXPECT_FALSE(current->contains("onboarding.v2.completed"));
  EXPECT_TRUE(keychain.contains(std::string(KeychainSecretStore::kReleaseService), "openAI"));
  EXPECT_FALSE(keychain.contains(std::string(KeychainSecretStore::kReleaseService), "speech.avalon"));
  // The former product's files are as they were.
  EXPECT_EQ(readFile(config() / "com.brenwick.tandel.json"), formerSettings);
  EXPECT_TRUE(fs::exists(data() / "Tandel" / "links.sqlite"));
}

TEST_F(LegacyMigrationTest, aBrokenFormerSettingsFileOffersNothingAndStaysUntouched) {
  writeFile(config() / "com.brenwick.tandel.json", "{not json");
  DomainPreferences former("com.brenwick.tandel", config(), false);
  EXPECT_TRUE(former.values().empty());
  // A file that does not parse refuses changes too, since saving over it would destroy whatever
  // the user could still rescue by hand.
  EXPECT_FALSE(former.set(true, "playSounds"));
  EXPECT_EQ(runLegacyMigration(keychain).preferencesCopied, 0);
  EXPECT_EQ(readFile(config() / "com.brenwick.tandel.json"), "{not json");
  // The broken file is still alone in the folder: no backup, no repaired copy and no settings file
  // of the current product.
  EXPECT_EQ(std::distance(fs::directory_iterator(config()), {}), 1);
}

TEST_F(LegacyMigrationTest, anUnreadableFormerSettingsFileOffersNothingAndStaysInPlace) {
  for (const auto& bad : test::kUnreadableCases) {
    SCOPED_TRACE(bad.name);
    // A home of its own for each case keeps the marker and files of one run from deciding the
    // next.
    test::TempDir otherHome;
    test::ScopedEnv otherEnv;
    test::PermissionBitsHold bits;
    otherEnv.useHome(otherHome.path());
    const fs::path former = otherHome / "config" / "koravo-voice" / "com.brenwick.tandel.json";
    // Some kinds of unreadable file cannot be set up on every machine. The returned reason is
    // printed and the case skipped instead of failing.
    if (const auto skip = test::plantUnreadable(former, bad.kind)) {
      std::cout << "skipped " << bad.name << ": " << *skip << "\n";
      continue;
    }
    // Asks the settings reader alone first, then the whole migration, so a failure shows which of
    // the two went wrong.
    EXPECT_TRUE(DomainPreferences("com.brenwick.tandel", former.parent_path(), false).values().empty());
    EXPECT_EQ(runLegacyMigration(keychain).preferencesCopied, 0);
    EXPECT_TRUE(test::holdsPlanted(former, bad.kind));
  }
}

// A former settings file above the settings' limit is judged by its size, unread, and left where it is.
TEST_F(LegacyMigrationTest, aFormerSettingsFileAboveTheLimitOffersNothingUnread) {
  const fs::path former = config() / "com.brenwick.tandel.json";
  writeFile(former, "");
  // Extending the file sets its size to 8 GiB without writing that much data, so the test stays
  // quick unless something reads it. The cast matters: 8 << 30 does not fit in an int.
  fs::resize_file(former, std::uintmax_t{8} << 30);
  EXPECT_TRUE(DomainPreferences("com.brenwick.tandel", config(), false).values().empty());
  EXPECT_EQ(runLegacyMigration(keychain).preferencesCopied, 0);
  EXPECT_EQ(fs::file_size(former), std::uintmax_t{8} << 30);
}

// Each line of the migration and of its two keyring stores names the file and line that wrote it.
TEST_F(LegacyMigrationTest, itsLogLinesNameThePlaceThatWroteThem) {
  test::DebugLogLines log(home / "logs");
  writeFile(data() / "Tandel" / "links.sqlite", "links");
  // Failing reads are what make the keyring stores log at all.
  keychain.failReads(-25293);
  runLegacyMigration(keychain);

  std::map<std::string, std::set<std::string>> placesOf;
  for (const auto& line : log.lines()) {
    const bool migration = line.find("] [Migration] ") != std::string::npos;
    const bool keyring = line.find("] [Keychain] ") != std::string::npos;
    if (!migration && !keyring) continue;
    // Cuts off everything before the tag, then the map key stops at the first colon: "[Migration]
    // 保存先: ..." is filed under "[Migration] 保存先", so varying details do not split a message into
    // several entries.
    const std::string message = line.substr(line.find(migration ? "[Migration]" : "[Keychain]"));
    EXPECT_EQ(test::loggedSource(line), migration ? "storage_migration" : "keychain_secret_store") << line;
    placesOf[message.substr(0, message.find(':'))].insert(test::loggedPlace(line));
  }
  // Folder, settings, keys, marker: written from four places; the failed reads of both keyrings.
  ASSERT_TRUE(placesOf.contains("[Migration] 保存先"));
  ASSERT_TRUE(placesOf.contains("[Migration] 設定"));
  ASSERT_TRUE(placesOf.contains("[Keychain] 読めなかった（status -25293）"));
  std::set<std::string> migrationPlaces;
  for (const auto& [message, places] : placesOf) {
    if (message.starts_with("[Migration]")) migrationPlaces.insert(places.begin(), places.end());
  }
  // The places of all migration messages are merged first. Were the lines written through one
  // shared spot, the set would hold a single place however many messages there are.
  EXPECT_GE(migrationPlaces.size(), 4u);
}

// The process's trigger runs once, before the first of its users makes anything; each case runs in a
// fresh process, since the trigger is once per process.
TEST_F(LegacyMigrationTest, theFirstUserOfTheCurrentProductsFilesRunsItOnceInTheReleaseBuild) {
  struct Case {
    const char* name;
    std::optional<std::string> bundle;
    // The call that touches the current product's files first in the new process.
    std::function<void()> firstUse;
    int runs;
  };
  const std::vector<Case> cases = {
      {"defaults store", std::string(kReleaseBundleIdentifier), [] { appDefaults(); }, 1},
      {"history folder", std::string(kReleaseBundleIdentifier), [] { HistoryStore::defaultDirectory(); }, 1},
      {"links database", std::string(kReleaseBundleIdentifier), [] { LinkStore::defaultPath(); }, 1},
      {"preview build", std::string(kPreviewBundleIdentifier), [] { appDefaults(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The child has its own memory, so the hook reports through this pipe with one byte per run,
    // and the parent counts the bytes.
    int counter[2];
    ASSERT_EQ(::pipe(counter), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit, or it would carry on with the remaining cases and
    // tests as a second copy of the test program.
    if (child == 0) {
      BundleIdentifierOverride build(c.bundle);
      // Stands in for the real migration. It writes 'r' when run in time and 'x' when the current
      // product's folder or the config folder already exists.
      setLegacyMigrationHook([&] {
        // Nothing of the current product exists yet when it runs.
        const char ran = fs::exists(data() / "Koravo Voice") || fs::exists(config()) ? 'x' : 'r';
        (void)::write(counter[1], &ran, 1);
      });
      c.firstUse();
      // The other users follow the first one; a second run would turn "r" into "rr".
      appDefaults();
      HistoryStore::defaultDirectory();
      LinkStore::defaultPath();
      legacyMigrationResult();
      ::_exit(0);
    }
    ::close(counter[1]);
    // With the parent's write end closed, read returns 0 once the child has exited; left open, it
    // would keep this loop waiting forever.
    std::string runs;
    char c1 = 0;
    while (::read(counter[0], &c1, 1) == 1) runs += c1;
    ::close(counter[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // One run expects "r" and none expects an empty string, so a late run, marked 'x', fails as
    // well.
    EXPECT_EQ(runs, std::string(static_cast<std::size_t>(c.runs), 'r'));
  }
}

}  // namespace
}  // namespace koravo
