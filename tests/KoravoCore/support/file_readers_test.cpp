// Each reader of a file the program does not control, given something it cannot read in the file's
// place: it neither throws past its edge nor waits, and what stores user data keeps the bad file aside.
#include "KoravoCore/agent/people_directory.h"
#include "KoravoCore/audio/wav_file.h"
#include "KoravoCore/formatting/aqua_voice_importer.h"
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/launch/desktop_entry.h"
#include "KoravoCore/links/chrome_profiles.h"
#include "KoravoCore/settings/defaults_store.h"
#include "tests/KoravoCore/links/captured_debug_log.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <vector>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::kUnreadableCases;
using test::Unreadable;

// The files in `folder` whose names start with `prefix`.
std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) found.push_back(it->path());
  }
  return found;
}

HistoryEntry entry(const std::string& text, WallTime date) {
  HistoryEntry e;
  e.id = Uuid::random();
  e.date = std::chrono::floor<std::chrono::seconds>(date);
  e.kind = HistoryEntry::Kind::dictation;
  e.heard = text;
  e.text = text;
  return e;
}

TEST(UnreadableFiles, TheHistoryListIsKeptAsideBeforeTheFirstSave) {
  for (const auto& c : kUnreadableCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir{"rh"};
    test::PermissionBitsHold bits;
    const fs::path folder = dir / "history";
    if (const auto skip = test::plantUnreadable(folder / "entries.json", c.kind)) {
      std::cout << "skipped " << c.name << ": " << *skip << "\n";
      continue;
    }
    test::CapturedDebugLog log;
    test::ManualScheduler clock;
    HistoryStore store(folder, clock);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(test::holdsPlanted(folder / "entries.json", c.kind)) << "loading leaves it alone";
    EXPECT_NE(log.text().find("[History] failed to read history"), std::string::npos);

    store.add(entry("new", clock.wallNow()));
    const auto aside = filesStartingWith(folder, "entries.json.unreadable");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(test::holdsPlanted(aside[0], c.kind));
    EXPECT_EQ(log.count("[History] unreadable history kept aside as " + aside[0].filename().string()), 1);
    HistoryStore reloaded(folder, clock);
    ASSERT_EQ(reloaded.entries().size(), 1u);
    EXPECT_EQ(reloaded.entries()[0].text, "new");
  }
}

TEST(UnreadableFiles, TheSettingsAreKeptAsideAndTheStoreStillSaves) {
  static int domains = 0;
  for (const auto& c : kUnreadableCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir{"rs"};
    test::PermissionBitsHold bits;
    const std::string domain = "unreadable.test" + std::to_string(++domains);
    const fs::path file = dir / (domain + ".json");
    if (const auto skip = test::plantUnreadable(file, c.kind)) {
      std::cout << "skipped " << c.name << ": " << *skip << "\n";
      continue;
    }
    test::CapturedDebugLog log;
    {
      auto store = DefaultsStore::forDomain(domain, dir.path());
      ASSERT_NE(store, nullptr);
      EXPECT_TRUE(store->values().empty());
      EXPECT_TRUE(test::holdsPlanted(fs::path(file) += ".unreadable", c.kind));
      // Garbage is copied aside, since the store may still hold part of it; what cannot be opened is moved.
      const std::string logged = c.kind == Unreadable::garbage
                                     ? "[Settings] 設定ファイルの一部を読めなかった。元のファイルを残した: "
                                     : "[Settings] 設定ファイルを読めなかったので退避した: ";
      EXPECT_EQ(log.count(logged + file.string() + ".unreadable"), 1) << log.text();
      EXPECT_TRUE(store->set("new", 1));
    }
    EXPECT_TRUE(test::holdsPlanted(fs::path(file) += ".unreadable", c.kind));
    auto reloaded = DefaultsStore::forDomain(domain, dir.path());
    EXPECT_EQ(reloaded->integerValue("new"), 1);
    EXPECT_EQ(reloaded->values().size(), 1u);
  }
}

// Readers of files that are only read.
struct Reader {
  const char* name;
  fs::path relativePath;
  // True when the reader gave what it gives for a file it cannot use.
  std::function<bool(const fs::path& root, const fs::path& file)> givesNothing;
  bool garbageIsReadable = false;
};

std::vector<Reader> readOnlyReaders() {
  return {
      {"browser profiles", "google-chrome/Local State",
       [](const fs::path&, const fs::path& file) { return ChromeProfiles::list(file).empty(); }},
      {"the other application's dictionary", fs::path(std::string(AquaVoiceImporter::kRelativePath)),
       [](const fs::path& root, const fs::path&) {
         std::vector<std::string> lines;
         const auto terms =
             AquaVoiceImporter::importDictionaryTerms(root, [&](std::string_view line) { lines.emplace_back(line); });
         return terms.empty() && lines == std::vector<std::string>{"Aqua Voice settings not found"};
       }},
      {"a WAV file", "audio/take.wav",
       [](const fs::path&, const fs::path& file) {
         try {
           readWavFile(file);
         } catch (const AudioFileError&) {
           return true;
         }
         return false;
       }},
      {"a desktop entry", "applications/browser.desktop",
       [](const fs::path&, const fs::path& file) { return !DesktopEntry::read(file).has_value(); }},
      {"a person note", "71_people/someone.md",
       [](const fs::path&, const fs::path& file) {
         return !PeopleDirectory::Person::fromMarkdownFile(file).has_value();
       }},
      {"a history entry's audio", "history/audio/0F0E0D0C-0B0A-4908-8706-050403020100.wav",
       [](const fs::path& root, const fs::path&) {
         test::ManualScheduler clock;
         HistoryEntry e = entry("with audio", clock.wallNow());
         e.id = *Uuid::fromString("0F0E0D0C-0B0A-4908-8706-050403020100");
         e.hasAudio = true;
         test::writeFile(root / "history" / "entries.json", encodeHistoryEntries({e}));
         HistoryStore store(root / "history", clock);
         try {
           store.audioURL(e.id, clock.wallNow());
         } catch (const HistoryStore::AudioUnavailable& unavailable) {
           return unavailable.kind() == HistoryStore::AudioUnavailable::Kind::missing;
         }
         return false;
       },
       /*garbageIsReadable=*/true},
  };
}

// Each gives what it gives for a missing or broken file.
TEST(UnreadableFiles, ReadOnlyReadersGiveNothingAndLeaveTheFileAlone) {
  const std::vector<Reader> readers = readOnlyReaders();
  for (const Reader& reader : readers) {
    for (const auto& c : kUnreadableCases) {
      if (reader.garbageIsReadable && c.kind == Unreadable::garbage) continue;
      SCOPED_TRACE(std::string(reader.name) + " as " + c.name);
      test::TempDir dir{"rr"};
      test::PermissionBitsHold bits;
      const fs::path file = dir.path() / reader.relativePath;
      if (const auto skip = test::plantUnreadable(file, c.kind)) {
        std::cout << "skipped " << c.name << ": " << *skip << "\n";
        continue;
      }
      test::CapturedDebugLog log;
      EXPECT_TRUE(reader.givesNothing(dir.path(), file));
      EXPECT_TRUE(test::holdsPlanted(file, c.kind));
    }
  }
}

// A sparse file of 8 GiB is judged by its size: each reader gives nothing at once, and no memory goes to it.
TEST(UnreadableFiles, ReadOnlyReadersRefuseAFileAboveTheirLimitUnread) {
  constexpr std::uintmax_t kHuge = std::uintmax_t{8} << 30;
  for (const Reader& reader : readOnlyReaders()) {
    SCOPED_TRACE(reader.name);
    test::TempDir dir{"rbig"};
    const fs::path file = dir.path() / reader.relativePath;
    fs::create_directories(file.parent_path());
    test::writeFile(file, "");
    fs::resize_file(file, kHuge);
    EXPECT_TRUE(reader.givesNothing(dir.path(), file));
    EXPECT_EQ(fs::file_size(file), kHuge);
  }
}

}  // namespace
}  // namespace koravo
