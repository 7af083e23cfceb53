/*
 * Checks the one-time move of support files, preferences and API keys from the folder Tandel to
 * Koravo Voice. plan is tested on its own with lists of names; run is tested against a temporary
 * folder with in-memory preferences and secrets, and its log lines are collected in order. A run
 * reports on the folder, the preferences and the keys, then writes a marker, and once that marker
 * exists a later run does nothing. The old side is left as it was, values already on the new side
 * win, and a lock keeps two processes from migrating at once.
 */
#include "KoravoCore/settings/storage_migration.h"

#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_child.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
namespace SM = StorageMigration;
using Decision = SM::SupportDecision;
using test::TempDir;

// Preferences held in a dictionary. The reads counter lets a test show that a run with the marker
// in place does not even look at them.
struct MemoryPreferences final : MigrationPreferences {
  DefaultsValue::Dictionary stored;
  int reads = 0;
  int writes = 0;
  DefaultsValue::Dictionary values() override {
    ++reads;
    return stored;
  }
  bool set(const DefaultsValue& value, std::string_view key) override {
    ++writes;
    stored.insert_or_assign(std::string(key), value);
    return true;
  }
};

// Secrets that count reads and can refuse writes to one account.
struct CountingSecrets final : SecretStore {
  // Tests seed and inspect through inner, which bypasses both the call count and the refusal.
  InMemorySecretStore inner;
  std::string refused;
  int calls = 0;
  std::optional<std::string> read(std::string_view account) override {
    ++calls;
    return inner.read(account);
  }
  void write(std::string_view value, std::string_view account) override {
    ++calls;
    // The log puts this text in brackets after the account name, where
    // aSecretThatCannotBeWrittenIsLoggedAndNotCounted looks for it.
    if (account == refused) throw std::runtime_error("the keyring is locked");
    inner.write(value, account);
  }
  bool remove(std::string_view account) override { return inner.remove(account); }
};

// Every file under `root` with its content, by relative path.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // A missing root and one without files both give an empty map, so comparing with an empty map
  // covers either.
  if (!fs::exists(root, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_regular_file follows links and fs::relative resolves them, so the link latest lands under
    // history/entries.json, the path of its target. A link therefore needs an is_symlink check of
    // its own.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
  }
  return files;
}

class StorageMigrationTest : public testing::Test {
 public:
  // Built anew for each run but tied to the same members, so calling it twice acts like two
  // launches on one machine: files, preferences, secrets and log lines carry over. The lock file
  // sits beside the new folder, not in it, so taking the lock does not require that folder.
  SM::Environment environment() {
    return SM::Environment{dir / "Tandel",
                           dir / "Koravo Voice",
                           dir / "Koravo Voice" / ".migrated-from-tandel",
                           dir / ".Koravo Voice.migration-lock",
                           oldPreferences,
                           newPreferences,
                           oldSecrets,
                           newSecrets,
                           {"openAI", "openRouter", "custom"},
                           [this](const std::string& line) { lines.push_back(line); }};
  }
  fs::path oldSupport() const { return dir / "Tandel"; }
  fs::path newSupport() const { return dir / "Koravo Voice"; }

  TempDir dir;
  MemoryPreferences oldPreferences;
  MemoryPreferences newPreferences;
  CountingSecrets oldSecrets;
  CountingSecrets newSecrets;
  // Tests index into this: in the runs they do that for, 0 is the folder, 1 the preferences, and
  // the API key lines begin at 2.
  std::vector<std::string> lines;
};

TEST(StorageMigrationPlan, decidesTheFolderAndKeepsWhatTheCurrentProductHas) {
  using Entries = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    // nullopt stands for a folder that does not exist, an empty vector for one without entries. On
    // the old side these are two different decisions; on the new side both lead to a copy.
    Entries oldEntries;
    Entries newEntries;
    Decision decision;
  };
  const std::vector<std::string> some = {"links.sqlite"};
  for (const auto& c : {Case{"no old folder", std::nullopt, std::nullopt, Decision::skipNoOld},
                        Case{"old folder empty", std::vector<std::string>{}, std::nullopt, Decision::skipOldEmpty},
                        Case{"new folder with content", some, std::vector<std::string>{"dictation.lock"}, Decision::skipNewHasContent},
                        Case{"new folder empty", some, std::vector<std::string>{}, Decision::copy},
                        Case{"no new folder", some, std::nullopt, Decision::copy}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SM::plan(c.oldEntries, c.newEntries, {}, {}, {}, {}).support, c.decision);
  }
  // After the folder entries come old keys, new keys, old accounts and new accounts. Of the six
  // old keys, onboarding.v2.completed and speech.provider are not carried over and launchAtLogin
  // is already present, which leaves three, in sorted order.
  const auto plan = SM::plan(std::nullopt, std::nullopt,
                             {"playSounds", "onboarding.v2.completed", "connectors.github.token", "speech.provider", "ai.models", "launchAtLogin"},
                             {"launchAtLogin"}, {"openAI", "custom"}, {"custom"});
  EXPECT_EQ(plan.preferenceKeys, (std::vector<std::string>{"ai.models", "connectors.github.token", "playSounds"}));
  EXPECT_EQ(plan.secretAccounts, std::vector<std::string>{"openAI"});
}

TEST(StorageMigrationPlan, carriesOverOnlyTheSharedKeys) {
  // Either a known whole name or the prefix connectors. with its dot qualifies, in exact case. So
  // connectors. alone passes, while connectors and Connectors.x do not.
  for (const auto* key : {"transcriptionMode", "dictionary", "settings.selectedTab", "connectors.", "connectors.line.enabled"}) {
    EXPECT_TRUE(MigratedPreferences::isMigrated(key)) << key;
  }
  for (const auto* key : {"onboarding.v2.completed", "speech.provider", "hotkeys.v1", "links.mcp.enabled", "connectors", "Connectors.x"}) {
    EXPECT_FALSE(MigratedPreferences::isMigrated(key)) << key;
  }
}

TEST_F(StorageMigrationTest, aFirstLaunchWithoutTheFormerProductOnlyLeavesItsMarker) {
  const auto outcome = SM::run(environment());
  // The fields are alreadyDone, support, supportCopied, then the counts of copied preferences and
  // secrets.
  EXPECT_EQ(outcome, (SM::Outcome{false, Decision::skipNoOld, false, 0, 0}));
  EXPECT_EQ(lines, (std::vector<std::string>{"[Migration] 保存先: 古いフォルダが無いので何もしない",
                                             "[Migration] 設定: 写すものが無い", "[Migration] API キー: 写すものが無い",
                                             "[Migration] 済みの印を書いた"}));
  const std::string stamp = readFile(newSupport() / ".migrated-from-tandel");
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << stamp;
  // The marker's leading dot keeps it out of visibleEntries, so a folder holding nothing else
  // still shows no content.
  EXPECT_EQ(SM::visibleEntries(newSupport()), std::vector<std::string>{});

  // With the marker there nothing is read, written or logged again.
  lines.clear();
  // Old and new side are summed before the second run, so a single extra access on either would
  // show.
  const int reads = oldPreferences.reads + newPreferences.reads;
  const int secretCalls = oldSecrets.calls + newSecrets.calls;
  // No decision about the folder is taken once the marker is found, hence nullopt and not one of
  // the skip values.
  EXPECT_EQ(SM::run(environment()), (SM::Outcome{true, std::nullopt, false, 0, 0}));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(oldPreferences.reads + newPreferences.reads, reads);
  EXPECT_EQ(oldSecrets.calls + newSecrets.calls, secretCalls);
}

TEST_F(StorageMigrationTest, aCompleteFormerProductIsCopiedAndLeftAsItWas) {
  writeFile(oldSupport() / "links.sqlite", "links");
  writeFile(oldSupport() / "history" / "entries.json", "[]");
  writeFile(oldSupport() / "history" / "audio" / "a.wav", "RIFF");
  writeFile(oldSupport() / ".hidden", "kept too");
  fs::create_symlink("history/entries.json", oldSupport() / "latest");
  const auto before = tree(oldSupport());
  oldPreferences.stored = {{"playSounds", false}, {"onboarding.v2.completed", true}, {"connectors.x", std::string("y")},
                           {"launchAtLogin", true}, {"unknownKey", 1}};
  newPreferences.stored = {{"launchAtLogin", false}};
  // speech.avalon is not among the accounts named in environment(), so it stays behind.
  for (const auto* account : {"openAI", "openRouter", "custom", "speech.avalon"}) oldSecrets.inner.write(std::string("old-") + account, account);
  newSecrets.inner.write("mine", "custom");
  // A staging folder left by a migration that was cut short is replaced.
  writeFile(dir / "Koravo Voice.migrating" / "half", "x");

  const auto outcome = SM::run(environment());
  // Two preferences: playSounds and connectors.x, since launchAtLogin is already set and the other
  // two are not migrated keys. Two secrets: openAI and openRouter, since custom has a value on the
  // new side.
  EXPECT_EQ(outcome, (SM::Outcome{false, Decision::copy, true, 2, 2}));
  auto after = tree(newSupport());
  after.erase(".migrated-from-tandel");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::is_symlink(newSupport() / "latest"));
  EXPECT_EQ(tree(oldSupport()), before);
  EXPECT_FALSE(fs::exists(dir / "Koravo Voice.migrating"));
  EXPECT_EQ(newPreferences.stored,
            (DefaultsValue::Dictionary{{"playSounds", false}, {"connectors.x", std::string("y")}, {"launchAtLogin", false}}));
  EXPECT_EQ(newSecrets.inner.read("openAI"), "old-openAI");
  EXPECT_EQ(newSecrets.inner.read("openRouter"), "old-openRouter");
  EXPECT_EQ(newSecrets.inner.read("custom"), "mine");
  EXPECT_EQ(newSecrets.inner.read("speech.avalon"), std::nullopt);
  // The three are the visible entries at the top: links.sqlite, history and latest. .hidden is
  // copied too but not counted, and history counts once however much it holds.
  EXPECT_EQ(lines[0], "[Migration] 保存先: 写した（3 項目。古いフォルダは残してある）");
  EXPECT_EQ(lines[1], "[Migration] 設定: 2 件を写した");
  EXPECT_EQ(lines[2], "[Migration] API キー: 2 件を写した");
}

TEST_F(StorageMigrationTest, whatIsAlreadyThereIsNeverOverwrittenOrLost) {
  struct Case {
    const char* name;
    std::function<void(StorageMigrationTest&)> setUp;
    Decision decision;
    bool copied;
    std::map<std::string, std::string> newFolder;  // visible and hidden files afterwards, marker aside
    std::map<std::string, std::string> keptAside;
  };
  // Hidden files do not make a folder count as filled. An old folder with just .DS_Store is
  // therefore not copied, and a new folder with just .notes gives way to the copy, with .notes
  // kept in Koravo Voice.before-migration.
  const std::vector<Case> cases = {
      {"old folder with only hidden files",
       [](StorageMigrationTest& t) { writeFile(t.oldSupport() / ".DS_Store", "x"); },
       Decision::skipOldEmpty, false, {}, {}},
      {"new folder with a visible file",
       [](StorageMigrationTest& t) {
         writeFile(t.oldSupport() / "links.sqlite", "old");
         writeFile(t.newSupport() / "links.sqlite", "new");
         writeFile(t.newSupport() / "dictation.lock", "");
       },
       Decision::skipNewHasContent, false, {{"links.sqlite", "new"}, {"dictation.lock", ""}}, {}},
      {"new folder with hidden files only",
       [](StorageMigrationTest& t) {
         writeFile(t.oldSupport() / "links.sqlite", "old");
         writeFile(t.newSupport() / ".notes", "user's");
       },
       Decision::copy, true, {{"links.sqlite", "old"}}, {{".notes", "user's"}}},
      {"new folder empty",
       [](StorageMigrationTest& t) {
         writeFile(t.oldSupport() / "links.sqlite", "old");
         fs::create_directories(t.newSupport());
       },
       Decision::copy, true, {{"links.sqlite", "old"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(oldSupport());
    // This removes the marker as well; with it in place the run for the next row would stop at
    // once.
    fs::remove_all(newSupport());
    fs::remove_all(dir / "Koravo Voice.before-migration");
    lines.clear();
    c.setUp(*this);
    const auto outcome = SM::run(environment());
    EXPECT_EQ(outcome.support, c.decision);
    EXPECT_EQ(outcome.supportCopied, c.copied);
    auto now = tree(newSupport());
    now.erase(".migrated-from-tandel");
    EXPECT_EQ(now, c.newFolder);
    EXPECT_EQ(tree(dir / "Koravo Voice.before-migration"), c.keptAside);
    EXPECT_EQ(lines.back(), "[Migration] 済みの印を書いた");
  }
}

TEST_F(StorageMigrationTest, anUnreadableFormerFolderFailsWithoutAHalfCopy) {
  writeFile(oldSupport() / "links.sqlite", "links");
  writeFile(oldSupport() / "history" / "secret.json", "unreadable");
  ::chmod((oldSupport() / "history" / "secret.json").c_str(), 0);
  // Root can read a file whatever its mode, so the run needs to happen without that privilege for
  // mode 0 to have an effect. Each check returns a number of its own to tell the failures apart.
  const int status = test::runUnprivileged([&] {
    lines.clear();
    const auto outcome = SM::run(environment());
    // copy together with supportCopied false means that the attempt was made and failed, unlike a
    // skip.
    if (outcome != SM::Outcome{false, Decision::copy, false, 0, 0}) return 1;
    if (fs::exists(dir / "Koravo Voice.migrating")) return 2;
    if (SM::visibleEntries(newSupport()) != std::vector<std::string>{}) return 3;
    // Four lines show that preferences and API keys still had their turn after the folder failed.
    if (lines.size() != 4 || !lines[0].starts_with("[Migration] 保存先: 写せなかった（")) return 4;
    // The marker is still written: a later launch does not try again.
    if (lines[3] != "[Migration] 済みの印を書いた" || !fs::exists(newSupport() / ".migrated-from-tandel")) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(oldSupport() / "links.sqlite"), "links");
}

TEST_F(StorageMigrationTest, aMarkerThatCannotBeWrittenLetsTheNextLaunchTryAgain) {
  oldPreferences.stored = {{"playSounds", false}};
  // A file where the new support folder should be: neither the marker nor the copy can go there.
  writeFile(newSupport(), "a file, not a folder");
  const auto outcome = SM::run(environment());
  // Preferences do not depend on the support folder, so this one is copied although the marker
  // cannot be written.
  EXPECT_EQ(outcome.preferencesCopied, 1);
  EXPECT_TRUE(lines.back().starts_with("[Migration] 済みの印を書けなかった（"));
  EXPECT_TRUE(lines.back().ends_with("）。次の起動でもう一度確かめる"));
  EXPECT_EQ(readFile(newSupport()), "a file, not a folder");
  // Next time the key is there, so nothing is copied twice.
  lines.clear();
  EXPECT_EQ(SM::run(environment()).preferencesCopied, 0);
  EXPECT_EQ(lines[1], "[Migration] 設定: 写すものが無い");
}

TEST_F(StorageMigrationTest, aSecretThatCannotBeWrittenIsLoggedAndNotCounted) {
  oldSecrets.inner.write("a", "openAI");
  oldSecrets.inner.write("b", "openRouter");
  // openAI comes first in the account list, so the copy of openRouter shows that the run goes on
  // after a refused write.
  newSecrets.refused = "openAI";
  EXPECT_EQ(SM::run(environment()).secretsCopied, 1);
  EXPECT_EQ(lines[2], "[Migration] API キー: openAI を書けなかった（the keyring is locked）");
  EXPECT_EQ(lines[3], "[Migration] API キー: 1 件を写した");
}

TEST_F(StorageMigrationTest, aSecondProcessWaitsForTheFirstAndFindsItDone) {
  writeFile(oldSupport() / "links.sqlite", "links");
  // This process plays the first one: it holds the lock while it "migrates".
  const int fd = ::open((dir / ".Koravo Voice.migration-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // An flock lock belongs to the open file description, which fork shares with the child. The
  // child has to close its copy of fd: if it stayed open, the parent's close would not release the
  // lock and the child would wait on itself.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The child answers over this pipe with one byte, d for already done or m for a run of its own,
  // because a gtest failure recorded in the child would not reach the parent.
  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A separate process: it has no share in the first one's lock.
    ::close(fd);
    const auto outcome = SM::run(environment());
    const char answer = outcome.alreadyDone ? 'd' : 'm';
    (void)::write(result[1], &answer, 1);
    ::_exit(0);
  }
  ::close(result[1]);
  // The second process must still be waiting: nothing of its own work has appeared.
  pollfd waiting{result[0], POLLIN, 0};
  // 0 means that 300 ms passed with neither a byte nor a hang-up. The parent has closed its write
  // end, so a child that died early would cause a hang-up and poll would return 1.
  EXPECT_EQ(::poll(&waiting, 1, 300), 0);
  EXPECT_FALSE(fs::exists(newSupport()));
  // Plays the first process finishing its work. The marker has to exist before fd is closed,
  // because closing it releases the lock and the second process then goes on to look for the
  // marker.
  writeFile(newSupport() / "links.sqlite", "links");
  writeFile(newSupport() / ".migrated-from-tandel", "2026-12-16T00:00:00Z");
  ::close(fd);
  char answer = 0;
  // Blocks until the child has its answer; a child that ends without one gives end of file, so
  // read returns 0 and the check fails instead of hanging.
  EXPECT_EQ(::read(result[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'd');
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(result[0]);
}

}  // namespace
}  // namespace koravo
