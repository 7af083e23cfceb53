// The history of dictation outcomes: the entry list in "entries.json" (newest first, at most 1000) and
// the audio of each entry as "audio/<UUID>.wav", kept 7 days after the entry's date. A list file that
// cannot be read is never overwritten: it is moved aside as "entries.json.unreadable" (".unreadable.2", ...)
// before the first save. Main thread only; file failures are logged, never thrown to the caller.
// The list in memory changes at once; its files can be written on a writer thread of the store's own
// (`writeInTheBackground`), in the order of the changes, so that no fsync holds up the main thread.
#pragma once

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/support/clock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

namespace koravo {

class SerialQueue;

class HistoryStore {
 public:
  static constexpr std::size_t kMaxEntries = 1000;
  static constexpr std::chrono::seconds kAudioRetention{604'800};
  static constexpr std::uint32_t kSampleRate = 16'000;
  static constexpr const char* kListFileName = "entries.json";
  // A full list of long dictations stays under a few megabytes; a larger list file is unreadable, set
  // aside unread.
  static constexpr std::uintmax_t kMaxListBytes = 64 * 1024 * 1024;

  // Why an entry's audio cannot be played or transcribed again.
  class AudioUnavailable : public std::runtime_error {
   public:
    enum class Kind { missing, expired };
    explicit AudioUnavailable(Kind kind);
    Kind kind() const { return kind_; }
    // "音声が保存されていません" / "音声の保存期間が過ぎています", in the display language.
    std::string description(DisplayLanguage language) const;

   private:
    Kind kind_;
  };

  // Loads and prunes. Nothing is created on disk until something is saved.
  explicit HistoryStore(std::filesystem::path directory, const Clock& clock = systemClock());
  // Every change made so far reaches the disk first.
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Hands a call from the writer to the main thread.
  using MainThreadPost = std::function<void(std::function<void()>)>;
  // From now on the files are written on the writer thread; what it learns that the list must show
  // (an audio file that could not be written) comes back through `post`. Until then, and without it,
  // every change is written before the call that made it returns.
  void writeInTheBackground(MainThreadPost post);
  // Waits until every change made so far is written, or has failed.
  void flush() const;

  // "history" in the application's support folder.
  static std::filesystem::path defaultDirectory();

  const std::vector<HistoryEntry>& entries() const { return entries_; }
  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path audioPath(const Uuid& id) const;
  // Called after every change of the list, so views can redraw.
  void setEntriesChangedHandler(std::function<void()> handler) { entriesChanged_ = std::move(handler); }

  // Saves the audio (raw 32-bit float samples, 16 kHz mono; empty means none) as the entry's WAV file,
  // puts the entry first, prunes and saves. An audio file that cannot be written is logged and the
  // entry's hasAudio turns false. `audioKept` is told on the main thread, once the write is known,
  // whether the history holds the audio.
  void record(HistoryEntry entry, std::span<const std::uint8_t> audio = {},
              std::function<void(bool)> audioKept = nullptr);
  // Puts the entry first, prunes and saves; no audio.
  void add(HistoryEntry entry);
  // Removes every entry with the id and its audio file, and saves.
  void remove(const Uuid& id);
  // Empties the list and removes the whole history folder; nothing is saved until the next change.
  void clear();
  // The entry's audio file, or AudioUnavailable: missing (no such entry, no audio, file gone or
  // unreadable) or expired (the entry is not younger than the retention at `now`). Audio still on its
  // way to the disk is waited for.
  std::filesystem::path audioURL(const Uuid& id, WallTime now) const;

  void load();
  // Drops entries past 1000 with their audio, clears the audio of entries older than the retention, and
  // deletes audio files no entry refers to once they are older than the retention.
  void prune();
  void save();

 private:
  // What the disk work knows; only that work touches it, one job at a time.
  struct Disk {
    std::filesystem::path directory;
    // The list file on disk could not be read and has not been moved aside yet.
    bool unreadableListOnDisk = false;
    // Entries whose audio file could not be written: no list written later may claim it.
    std::set<Uuid> audioNotWritten;
  };
  // Runs the disk work on the writer, or at once without one.
  void onDisk(std::function<void(Disk&)> work);
  static void saveList(Disk& disk, std::vector<HistoryEntry> entries);
  static void deleteOrphanedAudio(const Disk& disk, const std::set<Uuid>& referenced, WallTime cutoff);
  void audioLost(const Uuid& id);
  void publish();

  std::filesystem::path directory_;
  const Clock& clock_;
  std::vector<HistoryEntry> entries_;
  // Audio handed to the disk work and not known written yet.
  std::set<Uuid> audioPending_;
  std::function<void()> entriesChanged_;
  std::shared_ptr<Disk> disk_;
  MainThreadPost post_;
  std::unique_ptr<SerialQueue> writer_;
  // What the writer's answers reach the store through; gone with the store.
  std::shared_ptr<HistoryStore*> self_ = std::make_shared<HistoryStore*>(this);
};

}  // namespace koravo
