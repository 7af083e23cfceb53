// Every file the application writes, with something it cannot write standing in its place (a folder, a
// FIFO, a dangling link): the write returns instead of waiting on a reader or dying, and either reports
// the writer's own failure with the thing left as it was, or puts a regular file there.
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/secrets/in_memory_secret_store.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/storage_migration.h"
#include "app/mcp/dictionary_socket_listener.h"
#include "app/shell/crash_reports.h"
#include "app/shell/legacy_migration.h"
#include "app/shell/login_item.h"
#include "app/shell/single_instance_guard.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/returns_within.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::Unreadable;

// The failure the writer reported, in its own words, or none when it says it wrote.
using Outcome = std::optional<std::string>;

struct Writer {
  const char* name;
  // Where the bad thing is planted, under the test's folder.
  std::function<fs::path(const fs::path& root)> target;
  std::function<Outcome(const fs::path& root, const Clock& clock)> write;
  // The target is a folder the writer makes, so a folder there is no fault.
  bool targetIsFolder = false;
  // The writer only locks the file and never writes into it: whatever stands there may stay.
  bool lockOnly = false;
};

Outcome failedIf(bool failed, const std::string& what) { return failed ? Outcome(what) : std::nullopt; }
Outcome failedIf(std::error_code error) { return failedIf(bool(error), error.message()); }

const Uuid& audioId() {
  static const Uuid id = Uuid::random();
  return id;
}

// Shared by every row: a write left hanging still has its clock.
test::ManualScheduler& clock() {
  static auto* scheduler = new test::ManualScheduler;
  return *scheduler;
}
fs::path settingsFolder(const fs::path& root) { return root / "config"; }
fs::path audioFile(const fs::path& root) { return HistoryStore(root / "history", clock()).audioPath(audioId()); }

Outcome recordWithAudio(const fs::path& root, const Clock& clock) {
  HistoryStore store(root / "history", clock);
  HistoryEntry entry;
  entry.id = audioId();
  entry.date = std::chrono::floor<std::chrono::seconds>(clock.wallNow());
  entry.text = "聞いた";
  const std::vector<std::uint8_t> samples(64, 1);
  store.record(entry, samples);
  return failedIf(store.entries().empty() || !store.entries().front().hasAudio, "failed to save audio");
}

Outcome logOneLine(const fs::path& root, const Clock& clock) {
  DebugLog log(root / "logs", clock);
  testing::internal::CaptureStderr();
  log.log("[Test] 一行", "a.cpp", 1);
  const std::string said = testing::internal::GetCapturedStderr();
  return failedIf(!said.empty(), said);
}

Outcome writeReport(const fs::path& root, const Clock& clock) {
  CrashReports reports(root, clock, {});
  return failedIf(reports.write("{}", "diagnostic"));
}

Outcome registerAutostart(const fs::path& root, const Clock&) {
  const LoginItem::Target target{root / "autostart", "koravo-voice", "/usr/bin/koravo-voice", "Koravo Voice"};
  return failedIf(LoginItem::apply(true, target, {}));
}

Outcome openLinks(const fs::path& root, const Clock&) {
  LinkStore links(root / "links" / "links.sqlite");
  return failedIf(!links.isOpen(), "the link database cannot be opened");
}

Outcome listenForMCP(const fs::path& root, const Clock& clock) {
  DictionarySocketListener listener((root / "mcp" / "koravo.sock").string(), clock);
  try {
    listener.start([](std::string, DictionarySocketListener::Reply) {});
  } catch (const std::exception& error) {
    return error.what();
  }
  listener.stop();
  return std::nullopt;
}

Outcome migrate(const fs::path& root, const Clock&) {
  DomainPreferences oldPreferences("old.domain", root / "config", false);
  DomainPreferences newPreferences("new.domain", root / "config", true);
  InMemorySecretStore oldSecrets;
  InMemorySecretStore newSecrets;
  std::string said;
  StorageMigration::run({root / "Tandel", root / "support", root / "support" / ".migrated", root / "migration.lock",
                         oldPreferences, newPreferences, oldSecrets, newSecrets, {},
                         [&](const std::string& line) { said += line + "\n"; }});
  return failedIf(said.find("ロックを取れなかった") != std::string::npos, said);
}

const Writer kWriters[] = {
    {"the debug log", [](const fs::path& root) { return root / "logs" / "debug.log"; }, logOneLine},
    {"the debug log's folder", [](const fs::path& root) { return root / "logs"; }, logOneLine, true},
    {"a setting", [](const fs::path& root) { return settingsFolder(root) / "unwritable.settings.json"; },
     [](const fs::path& root, const Clock&) {
       return failedIf(!DefaultsStore::forDomain("unwritable.settings", settingsFolder(root))->set("k", 1),
                       "the setting was not saved");
     }},
    {"the history's audio file",
     audioFile, recordWithAudio},
    {"the history's audio folder",
     [](const fs::path& root) { return audioFile(root).parent_path(); },
     recordWithAudio, true},
    {"the link database", [](const fs::path& root) { return root / "links" / "links.sqlite"; }, openLinks},
    {"the link database's folder", [](const fs::path& root) { return root / "links"; }, openLinks, true},
    {"the autostart entry", [](const fs::path& root) { return root / "autostart" / "koravo-voice.desktop"; },
     registerAutostart},
    {"the autostart folder", [](const fs::path& root) { return root / "autostart"; }, registerAutostart, true},
    {"a diagnostic report",
     [](const fs::path& root) { return root / "metrics" / CrashReports::fileName("diagnostic", clock().wallNow()); },
     writeReport},
    {"the diagnostic reports' folder", [](const fs::path& root) { return root / "metrics"; }, writeReport, true},
    {"the MCP socket", [](const fs::path& root) { return root / "mcp" / "koravo.sock"; }, listenForMCP},
    {"the MCP socket's folder", [](const fs::path& root) { return root / "mcp"; }, listenForMCP, true},
    {"the dictation lock", [](const fs::path& root) { return root / "support" / "dictation.lock"; },
     [](const fs::path& root, const Clock&) -> Outcome {
       SingleInstanceGuard guard;
       try {
         return failedIf(!guard.acquire(root / "support"), "the lock is held");
       } catch (const std::system_error& error) {
         return error.code().message();
       }
     },
     false, true},
    {"the migration lock", [](const fs::path& root) { return root / "migration.lock"; }, migrate, false, true},
};

constexpr test::UnreadableCase kBadThings[] = {
    {"a folder", Unreadable::directory},
    {"a FIFO", Unreadable::fifo},
    {"a dangling link", Unreadable::danglingLink},
};

TEST(UnwritableFiles, EveryWriterReturnsAndNeverWritesThroughWhatStandsInThePlace) {
  for (const Writer& writer : kWriters) {
    for (const auto& bad : kBadThings) {
      if (writer.targetIsFolder && bad.kind == Unreadable::directory) continue;
      SCOPED_TRACE(std::string(writer.name) + " as " + bad.name);
      // Held by the worker, so that a write left hanging has a folder to hang on.
      auto dir = std::make_shared<test::TempDir>("kvw");
      const fs::path root = dir->path();
      const fs::path target = writer.target(root);
      if (const auto skip = test::plantUnreadable(target, bad.kind)) {
        std::cout << "skipped " << writer.name << " as " << bad.name << ": " << *skip << "\n";
        continue;
      }
      auto outcome = std::make_shared<Outcome>();
      const bool returned = test::returnsWithin([dir, root, outcome, &writer] { *outcome = writer.write(root, clock()); });
      ASSERT_TRUE(returned) << writer.name << " waited on " << bad.name;
      std::error_code ec;
      if (*outcome) {
        EXPECT_FALSE(outcome->value().empty());
        EXPECT_TRUE(test::holdsPlanted(target, bad.kind)) << "failed with: " << **outcome;
      } else if (!writer.lockOnly) {
        // Only a file the writer itself replaced whole may stand there now.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target, ec)) ||
                    (writer.targetIsFolder && fs::is_directory(fs::symlink_status(target, ec))));
      }
    }
  }
}

}  // namespace
}  // namespace koravo
