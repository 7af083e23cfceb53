/*
 * Carries data from an old set of storage places to a new one, once, under a file lock. run takes
 * the lock, looks for the marker, gathers folder entries, preference keys and secret accounts from
 * both sides, and hands them to plan, which decides without touching storage. It then copies the
 * support folder, the preferences and the secrets in turn; a reported failure in one does not stop
 * the next. The marker comes last, so a run that is cut short is tried again, and plan then leaves
 * out what has already arrived.
 */
#include "KoravoCore/settings/storage_migration.h"

#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/private_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <source_location>

namespace koravo {

namespace fs = std::filesystem;

namespace MigratedPreferences {

namespace {
// Tested before the list and the prefix, so a later addition to either cannot carry it over.
constexpr std::string_view kNeverMigrated = "onboarding.v2.completed";
// The array size has to match the number of names: with fewer names the rest would be empty
// strings, and an empty key would count as migrated.
constexpr std::array<std::string_view, 20> kMigratedKeys = {
    "transcriptionMode", "localeIdentifier",    "dictionary",          "pressSendKeyAfterInsert", "sendKey",
    "sendOnVoiceCommand", "editSelectionByVoice", "useWorkspaceVocabulary", "playSounds",          "duckAudioWhileRecording",
    "useScreenContext",  "keepHistoryAudio",    "showRecordingHUD",    "launchAtLogin",           "detailedLogging",
    "ai.preference",     "ai.provider",         "ai.models",           "ai.customBaseURL",        "settings.selectedTab",
};
constexpr std::string_view kMigratedPrefix = "connectors.";
}  // namespace

bool isMigrated(std::string_view key) {
  if (key == kNeverMigrated) return false;
  if (std::find(kMigratedKeys.begin(), kMigratedKeys.end(), key) != kMigratedKeys.end()) return true;
  return key.starts_with(kMigratedPrefix);
}

}  // namespace MigratedPreferences

namespace StorageMigration {

namespace {

bool existsAt(const fs::path& path) {
  std::error_code error;
  // Looks at the path itself without following a symbolic link, so a link whose target is gone
  // still counts as something in the way.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  // The text takes 20 characters for a four-digit year, so 32 bytes also hold the terminator.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::set<std::string> keysOf(const DefaultsValue::Dictionary& values) {
  std::set<std::string> keys;
  for (const auto& entry : values) keys.insert(entry.first);
  return keys;
}

std::set<std::string> accountsWithSecret(SecretStore& store, const std::vector<std::string>& accounts) {
  std::set<std::string> found;
  for (const auto& account : accounts) {
    if (store.read(account)) found.insert(account);
  }
  return found;
}

// An exclusive lock held until the object ends; a process that dies lets go of it.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) {
    // An empty path means no lock was asked for: the object holds nothing and reports no error.
    if (path.empty()) return;
    if (!makePrivateFolders(path.parent_path())) {
      // ENOENT stands in when errno is 0, because an error code of 0 reads as success and run
      // would go on without the lock.
      error_ = {errno != 0 ? errno : ENOENT, std::generic_category()};
      return;
    }
    // Close-on-exec keeps a started program from inheriting the descriptor, which would hold the
    // lock after this process had let go.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = {errno, std::generic_category()};
      return;
    }
    // Waits until the other holder is done; a signal that interrupts the wait only starts it
    // again.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved before the close, which may change errno.
      error_ = {errno, std::generic_category()};
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FileLock() {
    // Closing the descriptor releases the lock; the lock file itself stays on disk.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice and release the lock early.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  const std::error_code& error() const { return error_; }

 private:
  int fd_ = -1;
  std::error_code error_;
};

// The line names the place in this file that wrote it.
void log(const Environment& environment, const std::string& line,
         std::source_location where = std::source_location::current()) {
  environment.log(line, where);
}

}  // namespace

fs::path stagingFolder(const fs::path& newSupport) {
  // Sharing the parent folder lets the finished copy move into place with one rename. A new folder
  // "Data" is staged as "Data.migrating".
  return newSupport.parent_path() / (newSupport.filename().string() + ".migrating");
}

fs::path replacedFolder(const fs::path& newSupport) {
  const std::string base = newSupport.filename().string() + ".before-migration";
  fs::path candidate = newSupport.parent_path() / base;
  // Takes the first free name: "Data.before-migration", then "Data.before-migration.2", and so on,
  // so an earlier kept folder is not replaced.
  for (int n = 2; existsAt(candidate); ++n) candidate = newSupport.parent_path() / (base + "." + std::to_string(n));
  return candidate;
}

std::optional<std::vector<std::string>> visibleEntries(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  std::vector<std::string> names;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::vector<std::string>{};
    const std::string name = it->path().filename().string();
    // Hidden names are left out so that a folder holding only such files counts as empty.
    if (!name.starts_with(".")) names.push_back(name);
  }
  // A failed increment turns the iterator into the end and stops the loop, so the error is checked
  // again here; a partial list is not returned.
  if (error) return std::vector<std::string>{};
  return names;
}

Plan plan(const std::optional<std::vector<std::string>>& oldEntries,
          const std::optional<std::vector<std::string>>& newEntries, const std::set<std::string>& oldKeys,
          const std::set<std::string>& newKeys, const std::set<std::string>& oldSecretAccounts,
          const std::set<std::string>& newSecretAccounts) {
  // The order of the tests matters: the old side is checked first, and a new folder that is
  // missing or has no visible entries leads to a copy.
  Plan result;
  if (!oldEntries) {
    result.support = SupportDecision::skipNoOld;
  } else if (oldEntries->empty()) {
    result.support = SupportDecision::skipOldEmpty;
  } else if (newEntries && !newEntries->empty()) {
    result.support = SupportDecision::skipNewHasContent;
  } else {
    result.support = SupportDecision::copy;
  }
  // Sets iterate in ascending order already.
  for (const auto& key : oldKeys) {
    // With old keys "playSounds", "sendKey" and "onboarding.v2.completed" and new key
    // "playSounds", only "sendKey" is planned: one already exists and one is refused by
    // isMigrated.
    if (MigratedPreferences::isMigrated(key) && !newKeys.count(key)) result.preferenceKeys.push_back(key);
  }
  for (const auto& account : oldSecretAccounts) {
    if (!newSecretAccounts.count(account)) result.secretAccounts.push_back(account);
  }
  return result;
}

int copySupport(const Environment& environment, std::error_code& error) {
  error.clear();
  const fs::path staging = stagingFolder(environment.newSupport);
  std::error_code ignored;
  // Clears what an interrupted run may have left; otherwise the copy would stop at the first file
  // already there.
  fs::remove_all(staging, ignored);
  if (!makePrivateFolders(staging.parent_path())) {
    error = {errno != 0 ? errno : ENOENT, std::generic_category()};
    return 0;
  }
  // Symbolic links are copied as links rather than followed. The old folder is only read.
  fs::copy(environment.oldSupport, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) {
    fs::remove_all(staging, ignored);
    return 0;
  }
  // What is there holds at most hidden entries (the plan saw to that). An empty folder goes; anything
  // else is kept beside it rather than deleted.
  std::optional<fs::path> keptAside;
  if (existsAt(environment.newSupport)) {
    std::error_code emptyError;
    const bool empty = fs::is_directory(environment.newSupport, emptyError) && fs::is_empty(environment.newSupport, emptyError);
    // If emptiness cannot be determined, the folder counts as not empty and is moved aside, not
    // removed.
    if (empty && !emptyError) {
      fs::remove(environment.newSupport, error);
    } else {
      keptAside = replacedFolder(environment.newSupport);
      fs::rename(environment.newSupport, *keptAside, error);
    }
    if (error) {
      fs::remove_all(staging, ignored);
      return 0;
    }
  }
  // The target path is free by now, so the complete copy appears under its final name in one step.
  fs::rename(staging, environment.newSupport, error);
  if (error) {
    fs::remove_all(staging, ignored);
    // Puts the user's own folder back under its name; an empty folder that was removed is not
    // recreated.
    if (keptAside) fs::rename(*keptAside, environment.newSupport, ignored);
    return 0;
  }
  if (keptAside) log(environment, "[Migration] 保存先: 元の中身は " + keptAside->string() + " に残した");
  const auto entries = visibleEntries(environment.newSupport);
  return entries ? static_cast<int>(entries->size()) : 0;
}

Outcome run(const Environment& environment) {
  const FileLock lock(environment.lockFile);
  if (lock.error()) {
    // Returns before the marker is written, with no support decision in the outcome, so the next
    // start begins afresh.
    log(environment, "[Migration] 移行のロックを取れなかった（" + lock.error().message() + "）。次の起動でもう一度確かめる");
    return Outcome{};
  }
  // 1. Once only; a second process that waited for the lock finds the marker here.
  if (existsAt(environment.marker)) return Outcome{true, std::nullopt, false, 0, 0};

  // 2.-5. What there is on both sides.
  const auto oldEntries = visibleEntries(environment.oldSupport);
  auto newEntries = visibleEntries(environment.newSupport);
  if (newEntries) {
    const std::string markerName = environment.marker.filename().string();
    // An entry with the marker's name is not user content and must not by itself block the copy.
    std::erase(*newEntries, markerName);
  }
  const auto oldKeys = keysOf(environment.oldPreferences.values());
  const auto newKeys = keysOf(environment.newPreferences.values());
  const auto oldSecrets = accountsWithSecret(environment.oldSecrets, environment.secretAccounts);
  const auto newSecrets = accountsWithSecret(environment.newSecrets, environment.secretAccounts);
  // Everything is decided before the first write, so the steps below cannot influence one
  // another's choices.
  const Plan decided = plan(oldEntries, newEntries, oldKeys, newKeys, oldSecrets, newSecrets);

  Outcome outcome;
  outcome.support = decided.support;
  // 6. The support folder.
  switch (decided.support) {
    case SupportDecision::skipNoOld:
      log(environment, "[Migration] 保存先: 古いフォルダが無いので何もしない");
      break;
    case SupportDecision::skipOldEmpty:
      log(environment, "[Migration] 保存先: 古いフォルダが空なので何もしない");
      break;
    case SupportDecision::skipNewHasContent:
      log(environment, "[Migration] 保存先: 新しいフォルダに中身があるので上書きしない");
      break;
    case SupportDecision::copy: {
      std::error_code error;
      const int count = copySupport(environment, error);
      if (error) {
        // The run goes on to the preferences and secrets after a failed copy, and supportCopied
        // stays false.
        log(environment, "[Migration] 保存先: 写せなかった（" + error.message() + "）");
      } else {
        log(environment, "[Migration] 保存先: 写した（" + std::to_string(count) + " 項目。古いフォルダは残してある）");
        outcome.supportCopied = true;
      }
      break;
    }
  }

  // 7. Preferences the current product does not have yet.
  if (decided.preferenceKeys.empty()) {
    log(environment, "[Migration] 設定: 写すものが無い");
  } else {
    const auto oldValues = environment.oldPreferences.values();
    for (const auto& key : decided.preferenceKeys) {
      const auto it = oldValues.find(key);
      // The values were read again after the decision, so a key that has since vanished is
      // skipped; only successful writes are counted.
      if (it != oldValues.end() && environment.newPreferences.set(it->second, key)) ++outcome.preferencesCopied;
    }
    log(environment, "[Migration] 設定: " + std::to_string(outcome.preferencesCopied) + " 件を写した");
  }

  // 8. API keys the current product does not have yet.
  if (decided.secretAccounts.empty()) {
    log(environment, "[Migration] API キー: 写すものが無い");
  } else {
    for (const auto& account : decided.secretAccounts) {
      const auto secret = environment.oldSecrets.read(account);
      if (!secret) continue;
      try {
        environment.newSecrets.write(*secret, account);
        ++outcome.secretsCopied;
      } catch (const std::exception& error) {
        // Caught for each account, so one that cannot be written does not keep the others from
        // being copied.
        log(environment, "[Migration] API キー: " + account + " を書けなかった（" + error.what() + "）");
      }
    }
    log(environment, "[Migration] API キー: " + std::to_string(outcome.secretsCopied) + " 件を写した");
  }

  // 9. The marker, whatever happened above.
  std::error_code error;
  if (!makePrivateFolders(environment.marker.parent_path())) {
    error = {errno != 0 ? errno : ENOENT, std::generic_category()};
  } else {
    // Only the marker's existence is tested; the time inside is not read back here.
    error = AtomicFile::write(environment.marker, utcNow());
  }
  if (error) {
    // Running again without the marker does not duplicate anything: copied keys and accounts are
    // then found on the new side, and a filled folder gives skipNewHasContent.
    log(environment, "[Migration] 済みの印を書けなかった（" + error.message() + "）。次の起動でもう一度確かめる");
  } else {
    log(environment, "[Migration] 済みの印を書いた");
  }
  return outcome;
}

}  // namespace StorageMigration
}  // namespace koravo
