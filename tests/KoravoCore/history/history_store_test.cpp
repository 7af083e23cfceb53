/*
 * Runs HistoryStore on a real temporary folder and compares the list in memory with entries.json
 * and the audio folder. Opening a store loads the list, removes leftover temporary files and
 * prunes expired audio; adds, records, removals and clears then change memory and disk, either
 * directly or through a background writer. New entries go to index 0, and an audio file is named
 * after its entry's id. Ages are judged by a manual clock set to one moment, so expiry does not
 * depend on how long a test takes.
 */
#include "KoravoCore/history/history_store.h"

#include "KoravoCore/settings/app_folders.h"
#include "tests/KoravoCore/links/captured_debug_log.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/scoped_env.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>

#include <sys/stat.h>
#include <sstream>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using namespace std::chrono_literals;
using Unavailable = HistoryStore::AudioUnavailable;

// Makes a file look last written at `time` (on the clock the test runs on).
void setModified(const fs::path& path, WallTime time) {
  // last_write_time works on the file clock, whose epoch may differ from the system clock's, so
  // the time is converted.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(time));
}

class HistoryStoreTest : public ::testing::Test {
 protected:
  HistoryStoreTest() { clock_.setWallTime(now_); }

  HistoryEntry entry(const char* text, WallTime date, bool hasAudio = false) {
    HistoryEntry e;
    e.id = Uuid::random();
    // The JSON form keeps whole seconds; a finer date would not compare equal once read back.
    e.date = std::chrono::floor<std::chrono::seconds>(date);
    e.kind = HistoryEntry::Kind::dictation;
    e.heard = text;
    e.text = text;
    e.hasAudio = hasAudio;
    return e;
  }

  std::vector<HistoryEntry> listOnDisk() const {
    // A list that cannot be decoded comes back empty, so a test that expects entries fails on it
    // as well.
    auto decoded = decodeHistoryEntries(readFile(dir() / "entries.json"));
    return decoded ? *decoded : std::vector<HistoryEntry>{};
  }

  // Not created here, so that a test can see when the store makes it.
  fs::path dir() const { return temp_ / "history"; }
  std::vector<std::uint8_t> samples(std::size_t bytes = 8) const { return std::vector<std::uint8_t>(bytes, 0x3F); }

  test::TempDir temp_{"hist"};
  WallTime now_ = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  test::ManualScheduler clock_;
};

TEST_F(HistoryStoreTest, RecordWritesTheAudioAndPutsTheEntryFirst) {
  HistoryStore store(dir(), clock_);
  int published = 0;
  store.setEntriesChangedHandler([&] { ++published; });
  EXPECT_FALSE(fs::exists(dir())) << "nothing is created before the first save";

  const HistoryEntry first = entry("one", now_);
  store.add(first);
  const HistoryEntry second = entry("two", now_);
  store.record(second, samples(64000));

  ASSERT_EQ(store.entries().size(), 2u);
  EXPECT_EQ(store.entries()[0].id, second.id);
  EXPECT_TRUE(store.entries()[0].hasAudio);
  EXPECT_EQ(listOnDisk(), store.entries());
  const fs::path wav = dir() / "audio" / (second.id.toString() + ".wav");
  EXPECT_EQ(store.audioPath(second.id), wav);
  // A 44-byte WAV header precedes the 64,000 bytes of samples.
  EXPECT_EQ(fs::file_size(wav), 64044u);
  EXPECT_EQ(readFile(wav).substr(0, 4), "RIFF");
  EXPECT_EQ(store.audioURL(second.id, now_), wav);
  EXPECT_GE(published, 2);

  // A second store on the same folder has nothing but the files to go by.
  HistoryStore reopened(dir(), clock_);
  EXPECT_EQ(reopened.entries(), store.entries());
}

// The mask keeps the nine read, write and execute bits and drops special ones such as setgid.
fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

TEST_F(HistoryStoreTest, FoldersAndFilesAreTheOwnersAlone) {
  // Under this mask, files created with the usual modes would be readable by everyone, so the
  // strict modes below have to come from the store. The mask belongs to the whole process and is
  // put back at the end.
  const mode_t previous = ::umask(022);
  {
    HistoryStore store(dir(), clock_);
    const HistoryEntry e = entry("private", now_);
    store.record(e, samples(64));
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(modeOf(dir()), fs::perms::owner_all);
    EXPECT_EQ(modeOf(dir() / "audio"), fs::perms::owner_all);
    EXPECT_EQ(modeOf(dir() / "entries.json"), rw);
    EXPECT_EQ(modeOf(store.audioPath(e.id)), rw);
  }
  ::umask(previous);
}

TEST_F(HistoryStoreTest, TemporaryFilesOfWritesCutShortAreRemovedAtTheNextStart) {
  const std::string id = Uuid::random().toString();
  // A leftover has a leading dot, the name of a file the store writes and a six-character suffix.
  const std::vector<fs::path> leftovers = {dir() / ".entries.json.a1B2c3", dir() / "audio" / ("." + id + ".wav.Zz9Yy8")};
  // Each of these misses part of that pattern: an unrelated name, a longer suffix, a name that is
  // no id, a finished audio file. The last belongs to no entry, but it is too new to be pruned.
  const std::vector<fs::path> kept = {dir() / "notes.txt", dir() / ".entries.json.too-long-suffix",
                                      dir() / "audio" / ".readme.wav.a1B2c3", dir() / "audio" / (id + ".wav")};
  for (const auto& path : leftovers) writeFile(path, "partial");
  for (const auto& path : kept) writeFile(path, "other");
  HistoryStore store(dir(), clock_);
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(HistoryStoreTest, EmptyAudioIsNoAudio) {
  HistoryStore store(dir(), clock_);
  store.record(entry("given true", now_, true), {});
  store.record(entry("given false", now_, false), {});
  EXPECT_TRUE(store.entries()[1].hasAudio) << "the caller's value stands";
  EXPECT_FALSE(store.entries()[0].hasAudio);
  EXPECT_FALSE(fs::exists(dir() / "audio"));
}

TEST_F(HistoryStoreTest, AudioThatCannotBeWrittenStillRecordsTheEntry) {
  // A plain file in this place makes creating the folder fail, whatever rights the test's user
  // has.
  writeFile(dir() / "audio", "a file where the audio folder should be");
  test::CapturedDebugLog log;
  HistoryStore store(dir(), clock_);
  store.record(entry("kept", now_), samples());
  ASSERT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(store.entries()[0].text, "kept");
  EXPECT_FALSE(store.entries()[0].hasAudio);
  EXPECT_EQ(listOnDisk().size(), 1u);
  EXPECT_NE(log.text().find("[History] failed to save audio: "), std::string::npos);
}

TEST_F(HistoryStoreTest, TextThatIsNotUtf8DoesNotKeepLaterRecordsOffTheDisk) {
  HistoryStore store(dir(), clock_);
  HistoryEntry broken = entry("broken", now_);
  broken.app = "Caf\xE9";  // a Latin-1 window name
  // nlohmann::json throws by default when it dumps invalid UTF-8. The entry stays in the list, so
  // if the byte E9 were not replaced by U+FFFD, each later save would fail on it too.
  store.add(broken);
  store.add(entry("later", now_));

  const auto onDisk = listOnDisk();
  ASSERT_EQ(onDisk.size(), 2u);
  EXPECT_EQ(onDisk[0].text, "later");
  EXPECT_EQ(onDisk[1].app, "Caf\uFFFD");
}

TEST_F(HistoryStoreTest, The1001stEntryDropsTheOldestWithItsAudio) {
  // 999 copies of one entry plus the oldest fill the list to its limit of 1,000.
  std::vector<HistoryEntry> full(999, entry("middle", now_));
  // One hour is well within the audio retention, so it is the count, not the age, that removes
  // this entry's file.
  const HistoryEntry oldest = entry("oldest", now_ - 1h, true);
  full.push_back(oldest);
  writeFile(dir() / "entries.json", encodeHistoryEntries(full));
  HistoryStore store(dir(), clock_);
  const fs::path oldestAudio = store.audioPath(oldest.id);
  writeFile(oldestAudio, "RIFF");
  ASSERT_EQ(store.entries().size(), 1000u);

  store.add(entry("newest", now_));
  EXPECT_EQ(store.entries().size(), 1000u);
  EXPECT_EQ(store.entries().front().text, "newest");
  EXPECT_EQ(store.entries().back().text, "middle");
  EXPECT_FALSE(fs::exists(oldestAudio));
  EXPECT_EQ(listOnDisk().size(), 1000u);
}

TEST_F(HistoryStoreTest, AudioExpiresAfterSevenDays) {
  const HistoryEntry boundary = entry("exactly seven days", now_ - HistoryStore::kAudioRetention);
  const HistoryEntry older = entry("a second older", now_ - HistoryStore::kAudioRetention - 1s);
  {
    test::ManualScheduler earlier;
    // On this clock, eight days back, neither entry has expired, so the writer keeps both files
    // for the next store to judge.
    earlier.setWallTime(now_ - 8 * 24h);
    HistoryStore writer(dir(), earlier);
    writer.record(older, samples());
    writer.record(boundary, samples());
  }
  HistoryStore store(dir(), clock_);
  ASSERT_EQ(store.entries().size(), 2u);
  EXPECT_TRUE(store.entries()[0].hasAudio) << "pruned only once earlier than the cut-off";
  EXPECT_TRUE(fs::exists(store.audioPath(boundary.id)));
  EXPECT_FALSE(store.entries()[1].hasAudio);
  EXPECT_FALSE(fs::exists(store.audioPath(older.id)));
  EXPECT_FALSE(listOnDisk()[1].hasAudio) << "an expiry is saved";

  try {
    // Playing is stricter than pruning by one instant: at exactly seven days the file is still
    // there, but audioURL already reports it as expired.
    store.audioURL(boundary.id, now_);
    FAIL() << "expected expired";
  } catch (const Unavailable& e) {
    EXPECT_EQ(e.kind(), Unavailable::Kind::expired);
    EXPECT_EQ(e.description(DisplayLanguage::Japanese), "音声の保存期間が過ぎています");
  }
}

TEST_F(HistoryStoreTest, AudioUrlReportsMissingAudio) {
  HistoryStore store(dir(), clock_);
  const HistoryEntry withoutAudio = entry("no audio", now_);
  const HistoryEntry removedByHand = entry("file removed", now_);
  store.add(withoutAudio);
  store.record(removedByHand, samples());
  fs::remove(store.audioPath(removedByHand.id));
  EXPECT_TRUE(store.entries()[0].hasAudio) << "the list does not notice a file removed by hand";

  // Three ways to have no audio: the entry says so, the file is gone, or no entry has the id.
  for (const Uuid& id : {withoutAudio.id, removedByHand.id, Uuid::random()}) {
    SCOPED_TRACE(id.toString());
    try {
      store.audioURL(id, now_);
      FAIL() << "expected missing";
    } catch (const Unavailable& e) {
      EXPECT_EQ(e.kind(), Unavailable::Kind::missing);
      EXPECT_EQ(e.description(DisplayLanguage::English), "No audio was saved");
    }
  }
}

TEST_F(HistoryStoreTest, DeleteRemovesTheEntryAndItsAudio) {
  HistoryStore store(dir(), clock_);
  const HistoryEntry kept = entry("kept", now_);
  const HistoryEntry gone = entry("gone", now_);
  store.add(kept);
  store.record(gone, samples());
  store.remove(gone.id);
  EXPECT_EQ(store.entries(), std::vector<HistoryEntry>{kept});
  EXPECT_FALSE(fs::exists(store.audioPath(gone.id)));
  EXPECT_EQ(listOnDisk(), store.entries());

  // An id that is not listed still has its audio file deleted; the list is rewritten unchanged.
  const Uuid stray = Uuid::random();
  writeFile(store.audioPath(stray), "stray");
  const std::string before = readFile(dir() / "entries.json");
  store.remove(stray);
  EXPECT_FALSE(fs::exists(store.audioPath(stray)));
  EXPECT_EQ(readFile(dir() / "entries.json"), before);
}

TEST_F(HistoryStoreTest, ClearRemovesTheFolderUntilTheNextChange) {
  HistoryStore store(dir(), clock_);
  store.record(entry("one", now_), samples());
  store.clear();
  EXPECT_TRUE(store.entries().empty());
  EXPECT_FALSE(fs::exists(dir()));
  // Clearing took the folder away, so this add has to create it again.
  store.add(entry("after", now_));
  EXPECT_EQ(listOnDisk().size(), 1u);
}

TEST_F(HistoryStoreTest, UnreadableListIsKeptAsideBeforeTheFirstSave) {
  const std::string unreadable = R"([{"id":"0F0E0D0C-0B0A-4908-8706-050403020100","date":"2026-12-01T00:00:00Z",)"
                                 R"("kind":"dictation","heard":"a","text":"a"}])";  // no hasAudio
  writeFile(dir() / "entries.json", unreadable);
  test::CapturedDebugLog log;

  HistoryStore store(dir(), clock_);
  EXPECT_TRUE(store.entries().empty());
  EXPECT_EQ(readFile(dir() / "entries.json"), unreadable) << "loading leaves the file alone";
  EXPECT_EQ(log.count("[History] failed to read history: entry 0: missing or invalid value for key \"hasAudio\""), 1);

  // The first save moves the old file aside, byte for byte, before the new list takes its place.
  store.add(entry("new", now_));
  const fs::path aside = dir() / "entries.json.unreadable";
  EXPECT_EQ(readFile(aside), unreadable);
  EXPECT_EQ(log.count("[History] unreadable history kept aside as entries.json.unreadable"), 1);
  ASSERT_EQ(listOnDisk().size(), 1u);
  EXPECT_EQ(listOnDisk()[0].text, "new");

  // Later saves replace only the readable list.
  store.add(entry("newer", now_));
  EXPECT_EQ(readFile(aside), unreadable);
  EXPECT_EQ(listOnDisk().size(), 2u);
}

TEST_F(HistoryStoreTest, KeptAsideNamesNeverOverwriteEachOther) {
  writeFile(dir() / "entries.json.unreadable", "earlier");
  writeFile(dir() / "entries.json.unreadable.3", "gap after");
  // The plain aside name is taken, so numbering starts at 2 and stops at the first free number;
  // the file numbered 3 is not touched.
  writeFile(dir() / "entries.json", "not json");
  HistoryStore store(dir(), clock_);
  store.add(entry("new", now_));
  EXPECT_EQ(readFile(dir() / "entries.json.unreadable"), "earlier");
  EXPECT_EQ(readFile(dir() / "entries.json.unreadable.2"), "not json");
  EXPECT_EQ(readFile(dir() / "entries.json.unreadable.3"), "gap after");
  EXPECT_EQ(listOnDisk().size(), 1u);
}

// Each failure names the line of the store that met it, not the line of a helper they share.
TEST_F(HistoryStoreTest, EachFailureIsLoggedFromThePlaceThatMetIt) {
  struct Route {
    const char* name;
    const char* logged;
    // Gets a folder that does not exist yet, so each route sets up its own obstacle.
    std::function<void(const fs::path& folder)> run;
  };
  // Without the write bit the folder can still be listed and entered, but nothing in it can be
  // created or renamed.
  const auto readOnly = [](const fs::path& folder) { fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec); };
  const Route routes[] = {
      {"the list cannot be read", "[History] failed to read history: not a regular file",
       [&](const fs::path& folder) {
         fs::create_directories(folder / "entries.json");
         HistoryStore store(folder, clock_);
       }},
      {"the list cannot be decoded", "[History] failed to read history: the data is not valid JSON",
       [&](const fs::path& folder) {
         writeFile(folder / "entries.json", "not json");
         HistoryStore store(folder, clock_);
       }},
      {"the bad list cannot be kept aside", "[History] failed to save history: the unreadable history could not be kept aside",
       [&](const fs::path& folder) {
         writeFile(folder / "entries.json", "not json");
         HistoryStore store(folder, clock_);
         // Locked after the bad list has been loaded, so that the save fails at the step that
         // moves it aside.
         readOnly(folder);
         store.add(entry("new", now_));
       }},
      {"the folder cannot be made", "[History] failed to save history: the folder cannot be made",
       [&](const fs::path& folder) {
         writeFile(folder.parent_path() / "file", "a file where a folder should be");
         HistoryStore store(folder.parent_path() / "file" / "history", clock_);
         store.add(entry("new", now_));
       }},
      {"the list cannot be written", "[History] failed to save history: Permission denied",
       [&](const fs::path& folder) {
         fs::create_directories(folder);
         HistoryStore store(folder, clock_);
         readOnly(folder);
         store.add(entry("new", now_));
       }},
      {"the list is larger than a start would read", "[History] failed to save history: the list is too large",
       [&](const fs::path& folder) {
         HistoryStore store(folder, clock_);
         HistoryEntry huge = entry("", now_);
         // The text alone reaches the limit, so the JSON around it takes the list over.
         huge.text = std::string(HistoryStore::kMaxListBytes, 'a');
         store.add(std::move(huge));
       }},
      {"the audio cannot be written", "[History] failed to save audio",
       [&](const fs::path& folder) {
         writeFile(folder / "audio", "a file where the audio folder should be");
         HistoryStore store(folder, clock_);
         store.record(entry("with audio", now_), samples());
       }},
  };
  // Maps each logging place to the route that got there first.
  std::map<std::string, std::string> routeOfPlace;
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    test::TempDir folder{"hroute"};
    test::DebugLogLines log(folder / "logs");
    {
      test::PermissionBitsHold bits;
      route.run(folder / "history");
    }
    std::error_code absent;
    // Gives back the write bit so that the temporary folder can be removed. One route never
    // creates this folder, so the error is collected and ignored.
    fs::permissions(folder / "history", fs::perms::owner_all, fs::perm_options::add, absent);
    const auto lines = log.lines();
    // A route may log other lines too, such as the read failure that precedes a failed save, so
    // the expected one is searched for.
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(route.logged) != std::string::npos; });
    ASSERT_NE(line, lines.end()) << testing::PrintToString(lines);
    EXPECT_EQ(test::loggedSource(*line), "history_store");
    // emplace leaves an existing key alone and returns its element, so the message can name the
    // route that logged from the same place before.
    const auto [other, added] = routeOfPlace.emplace(test::loggedPlace(*line), route.name);
    EXPECT_TRUE(added) << "logged from the same place as " << other->second;
  }
}

TEST_F(HistoryStoreTest, AudioNoEntryRefersToIsPrunedOnceOlderThanTheRetention) {
  HistoryStore writer(dir(), clock_);
  const HistoryEntry referenced = entry("referenced", now_);
  writer.record(referenced, samples());
  const fs::path audio = dir() / "audio";
  const fs::path oldOrphan = audio / (Uuid::random().toString() + ".wav");
  const fs::path youngOrphan = audio / (Uuid::random().toString() + ".wav");
  // Old enough to go, but its name holds no id.
  const fs::path foreign = audio / "notes.wav";
  for (const auto& p : {oldOrphan, youngOrphan, foreign}) writeFile(p, "RIFF");
  setModified(oldOrphan, now_ - HistoryStore::kAudioRetention - 1h);
  setModified(foreign, now_ - HistoryStore::kAudioRetention - 1h);
  setModified(youngOrphan, now_ - 1h);
  // The file looks expired while its entry is new; the entry's date decides.
  setModified(writer.audioPath(referenced.id), now_ - HistoryStore::kAudioRetention - 1h);

  HistoryStore store(dir(), clock_);
  EXPECT_FALSE(fs::exists(oldOrphan));
  EXPECT_TRUE(fs::exists(youngOrphan));
  EXPECT_TRUE(fs::exists(foreign)) << "files the store did not name are left alone";
  EXPECT_TRUE(fs::exists(store.audioPath(referenced.id))) << "an entry's audio goes by the entry's date";
}

TEST_F(HistoryStoreTest, OrphansOfAnUnreadableListArePrunedToo) {
  writeFile(dir() / "entries.json", "[{]");
  const fs::path lostAudio = dir() / "audio" / (Uuid::random().toString() + ".wav");
  writeFile(lostAudio, "RIFF");
  // With no readable entries the file counts as an orphan and goes by its own age, here one second
  // past the limit.
  setModified(lostAudio, now_ - HistoryStore::kAudioRetention - 1s);
  HistoryStore store(dir(), clock_);
  EXPECT_FALSE(fs::exists(lostAudio));
  EXPECT_EQ(readFile(dir() / "entries.json"), "[{]");
}

// The main thread's queue, as the writer posts to it: run only when the test says.
class PostedCalls {
 public:
  HistoryStore::MainThreadPost poster() {
    // The returned function keeps a pointer to this object, which therefore has to outlive the
    // store that posts. The lock is needed because the writer may post from another thread.
    return [this](std::function<void()> call) {
      std::lock_guard guard(mutex_);
      calls_.push_back(std::move(call));
    };
  }
  void run() {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard guard(mutex_);
      // The calls are taken out under the lock and run without it, since a call that posts again
      // would otherwise lock the same mutex twice. What it posts waits for the next run().
      calls.swap(calls_);
    }
    for (auto& call : calls) call();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> calls_;
};

TEST_F(HistoryStoreTest, AudioOnItsWayToTheDiskIsWaitedForAndAStoreThatEndsWritesEverything) {
  PostedCalls posted;
  const HistoryEntry first = entry("first", now_);
  const HistoryEntry second = entry("second", now_);
  {
    HistoryStore store(dir(), clock_);
    store.writeInTheBackground(posted.poster());
    store.record(first, samples(64));
    EXPECT_TRUE(store.entries()[0].hasAudio) << "shown as kept while it is written";
    // audioURL has to wait for the writer, because the next line expects the complete file: 44
    // bytes of header and 64 of samples.
    const fs::path played = store.audioURL(first.id, now_);
    EXPECT_EQ(fs::file_size(played), 44u + 64u);
    // The scope ends while this write may still be queued and before any posted call has run, so
    // the destructor has to finish it.
    store.record(second, samples(32));
  }
  // These calls come from a store that no longer exists and must not touch it.
  posted.run();
  const HistoryStore reread(dir(), clock_);
  ASSERT_EQ(reread.entries().size(), 2u);
  EXPECT_EQ(reread.entries()[0].id, second.id);
  EXPECT_TRUE(reread.entries()[0].hasAudio);
  EXPECT_EQ(fs::file_size(reread.audioPath(second.id)), 44u + 32u);
}

// Whatever the mix of records (some whose audio cannot be written), adds, deletes and clears, and
// wherever the main thread hears back from the writer: once everything is written, the files say what
// the list in memory says, and every record was told truly whether its audio is kept.
TEST_F(HistoryStoreTest, WritesBehindTheMainThreadEndWithTheFilesSayingWhatTheListSays) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    fs::remove_all(dir());
    // The seed fixes the sequence of operations, so a failing seed can be repeated; the timing of
    // the background writes still varies.
    std::mt19937 random(seed);
    PostedCalls posted;
    // An answer stays empty until the record's callback runs. The map is declared before the
    // store, so it is destroyed later and the callbacks' reference stays valid.
    std::map<Uuid, std::optional<bool>> told;
    HistoryStore store(dir(), clock_);
    store.writeInTheBackground(posted.poster());
    std::vector<std::string> oplog;
    for (int step = 0; step < 60; ++step) {
      const unsigned pick = random() % 10;
      // Of ten picks, 0 to 3 record normally and 9 records against an obstacle; 4 adds, 5 removes,
      // 6 clears one time in four, and 7 and 8 let the main thread hear back.
      if (pick <= 3 || pick == 9) {
        const HistoryEntry e = entry("said", now_);
        // A folder where the audio file goes: the disk refuses this one, as it may any. Made between two
        // writes, so that it stands in this one's way and no earlier one's (a clear's).
        if (pick == 9) {
          store.flush();
          fs::create_directories(store.audioPath(e.id));
        }
        oplog.push_back("record " + e.id.toString() + (pick == 9 ? " blocked" : ""));
        // Entered before the call, so that an answer given within record() would not be
        // overwritten.
        told[e.id] = std::nullopt;
        store.record(e, samples(8 + random() % 64), [&told, id = e.id](bool kept) { told[id] = kept; });
      } else if (pick == 4) {
        store.add(entry("added", now_));
      } else if (pick == 5 && !store.entries().empty()) {
        const auto victim = store.entries()[random() % store.entries().size()].id;
        oplog.push_back("remove " + victim.toString());
        store.remove(victim);
      } else if (pick == 6 && random() % 4 == 0) {
        oplog.push_back("clear");
        store.clear();
      } else if (pick == 7 || pick == 8) {
        oplog.push_back("posted");
        // The answers queued so far arrive at this random point, perhaps after their entry was
        // removed or cleared.
        posted.run();
      }
    }
    // The order matters: flush() lets the pending writes finish, then run() delivers the answers
    // they posted.
    store.flush();
    posted.run();

    const std::vector<HistoryEntry> memory = store.entries();
    // After a clear with no later change there is no file, which stands for an empty list.
    const std::vector<HistoryEntry> disk = fs::exists(dir() / "entries.json") ? listOnDisk() : std::vector<HistoryEntry>{};
    // The loop below indexes disk by the size of memory, so unequal sizes end the test here.
    ASSERT_EQ(disk.size(), memory.size());
    std::set<Uuid> withAudio;
    for (std::size_t i = 0; i < memory.size(); ++i) {
      EXPECT_EQ(disk[i].id, memory[i].id);
      EXPECT_EQ(disk[i].hasAudio, memory[i].hasAudio) << i;
      // A blocked record leaves a folder at the audio path, so the check asks for a regular file;
      // existence alone would prove nothing.
      EXPECT_EQ(memory[i].hasAudio, fs::is_regular_file(store.audioPath(memory[i].id))) << i << " " << memory[i].id.toString() << " exists " << fs::exists(store.audioPath(memory[i].id)) << testing::PrintToString(oplog);
      if (memory[i].hasAudio) withAudio.insert(memory[i].id);
      const auto answer = told.find(memory[i].id);
      // Entries made by add() have no callback and are not in told.
      if (answer != told.end()) {
        EXPECT_EQ(answer->second, std::optional(memory[i].hasAudio)) << i;
      }
    }
    // This covers removed and cleared records too, which the loop above no longer sees.
    for (const auto& [id, answer] : told) EXPECT_TRUE(answer.has_value()) << "a record was never answered";
    std::error_code ec;
    // Without an audio folder the iterator sets ec and the loop does not run.
    for (fs::directory_iterator it(dir() / "audio", ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      // A name that is no id fails here too, so a temporary file left behind would be noticed.
      const auto id = Uuid::fromString(it->path().stem().string());
      EXPECT_TRUE(id && withAudio.contains(*id)) << it->path() << " belongs to no entry";
    }
  }
}

TEST(HistoryStoreDefaultDirectory, LivesInTheApplicationSupportFolder) {
  test::TempDir home("home");
  test::ScopedEnv env;
  // With a temporary home folder the result does not depend on the real user's folders.
  env.useHome(home.path());
  EXPECT_EQ(HistoryStore::defaultDirectory(), appSupportDirectory() / "history");
}

}  // namespace
}  // namespace koravo
