/*
 * Keeps the history in memory, newest first, and mirrors it to a folder holding one list file and
 * an audio folder. Changes are made to entries_ on the main thread, and what they need on disk is
 * handed to onDisk as a job, run at once or, after writeInTheBackground, in turn on the writer's
 * queue. Jobs work on copies and the shared Disk state; a background job reaches the store only
 * through a posted callback. Audio is written before the list that mentions it, so the list can
 * drop the mention when that write failed.
 */
#include "KoravoCore/history/history_store.h"

#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/kept_aside.h"
#include "KoravoCore/support/private_folders.h"
#include "KoravoCore/support/regular_file.h"
#include "KoravoCore/audio/wav_file.h"
#include "KoravoCore/history/wav_data.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_defaults.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/support/serial_queue.h"

#include <algorithm>
#include <cerrno>
#include <source_location>
#include <stdexcept>
#include <system_error>

namespace koravo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAudioFolder = "audio";

// The line names the caller's place, not this helper's.
void logFailure(std::string_view what, std::string_view reason,
                std::source_location where = std::source_location::current()) {
  debugLog("[History] " + std::string(what) + ": " + std::string(reason), where);
}

fs::path audioFile(const fs::path& directory, const Uuid& id) {
  return directory / kAudioFolder / (id.toString() + ".wav");
}

// A dangling link or anything else standing at the path counts: it is not the store's to replace.
bool isPresent(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

HistoryStore::AudioUnavailable::AudioUnavailable(Kind kind)
    : std::runtime_error(kind == Kind::missing ? "音声が保存されていません" : "音声の保存期間が過ぎています"),
      kind_(kind) {}

std::string HistoryStore::AudioUnavailable::description(DisplayLanguage language) const {
  return localized(what(), language);
}

HistoryStore::HistoryStore(fs::path directory, const Clock& clock)
    : directory_(std::move(directory)), clock_(clock), disk_(std::make_shared<Disk>()) {
  disk_->directory = directory_;
  load();
  prune();
}

HistoryStore::~HistoryStore() {
  // The queue's own end runs what is still queued; what that tells the main thread finds no store.
  writer_.reset();
  // Callbacks already posted hold only a weak pointer to this, so they return without touching the
  // destroyed store.
  self_.reset();
}

void HistoryStore::writeInTheBackground(MainThreadPost post) {
  post_ = std::move(post);
  if (!writer_) writer_ = std::make_unique<SerialQueue>("history writer");
}

// An empty synchronous job returns only after the jobs queued before it; without a writer nothing
// is pending.
void HistoryStore::flush() const {
  if (writer_) writer_->sync([] {});
}

void HistoryStore::onDisk(std::function<void(Disk&)> work) {
  if (!writer_) return work(*disk_);
  writer_->async([disk = disk_, work = std::move(work)] { work(*disk); });
}

fs::path HistoryStore::defaultDirectory() {
  legacyMigrationResult();
  return appSupportDirectory() / "history";
}

fs::path HistoryStore::audioPath(const Uuid& id) const { return audioFile(directory_, id); }

void HistoryStore::publish() {
  if (entriesChanged_) entriesChanged_();
}

void HistoryStore::load() {
  const fs::path file = directory_ / kListFileName;
  // Writes cut short by a killed process leave their temporary files; nothing else removes them.
  AtomicFile::removeLeftovers(file);
  // Only leftovers of names this store would produce are removed: the stem must parse as a UUID
  // and print back to the same text, so another spelling of the same UUID does not pass.
  AtomicFile::removeLeftovers(directory_ / kAudioFolder, [](std::string_view name) {
    if (!name.ends_with(".wav")) return false;
    const auto id = Uuid::fromString(std::string(name.substr(0, name.size() - 4)));
    return id && name == id->toString() + ".wav";
  });
  const FileContents read = readRegularFile(file, kMaxListBytes);
  if (read.error == FileReadError::missing) return;
  if (!read.ok()) {
    // Present but unreadable: it must not be replaced by the next save either.
    disk_->unreadableListOnDisk = true;
    logFailure("failed to read history", read.reason());
    return;
  }
  std::string reason;
  auto decoded = decodeHistoryEntries(read.bytes, &reason);
  if (!decoded) {
    disk_->unreadableListOnDisk = true;
    logFailure("failed to read history", reason);
    return;
  }
  entries_ = std::move(*decoded);
  publish();
}

// Writes the list only after an unreadable predecessor has been moved aside. Each failure is
// logged and ends the attempt; since every save carries the whole list, the next one can make up
// for it.
void HistoryStore::saveList(Disk& disk, std::vector<HistoryEntry> entries) {
  if (!makePrivateFolders(disk.directory)) return logFailure("failed to save history", "the folder cannot be made");
  const fs::path file = disk.directory / kListFileName;
  if (disk.unreadableListOnDisk) {
    if (isPresent(file)) {
      const auto aside = keepFileAside(file, KeepAside::move);
      if (!aside) {
        return logFailure("failed to save history", "the unreadable history could not be kept aside: " +
                                                        std::error_code(errno, std::generic_category()).message());
      }
      debugLog("[History] unreadable history kept aside as " + aside->filename().string());
    }
    // Cleared only once the old file is out of the way; until then each save stops above and the
    // unreadable list is not overwritten.
    disk.unreadableListOnDisk = false;
  }
  // The list was taken before the writer learned that an audio file failed.
  for (auto& e : entries) {
    if (e.hasAudio && disk.audioNotWritten.contains(e.id)) e.hasAudio = false;
  }
  std::string bytes;
  try {
    bytes = encodeHistoryEntries(entries);
  } catch (const std::exception& e) {
    return logFailure("failed to save history", e.what());
  }
  // A list the next start would refuse to read is not written over the last one it can.
  if (bytes.size() > kMaxListBytes) return logFailure("failed to save history", "the list is too large");
  if (auto error = AtomicFile::write(file, bytes)) logFailure("failed to save history", error.message());
}

void HistoryStore::save() {
  // The job gets a copy, because entries_ may change on the main thread before the writer reaches
  // it.
  onDisk([entries = entries_](Disk& disk) mutable { saveList(disk, std::move(entries)); });
}

// Runs when a recording could not be written; the entry may have been removed meanwhile. It needs
// no save of its own: disk.audioNotWritten makes saveList clear the flag in the lists it writes.
void HistoryStore::audioLost(const Uuid& id) {
  audioPending_.erase(id);
  const auto it = std::ranges::find_if(entries_, [&](const HistoryEntry& e) { return e.id == id; });
  if (it == entries_.end() || !it->hasAudio) return;
  it->hasAudio = false;
  publish();
}

// Puts the entry at the front before the audio job is run, because without a writer the job calls
// back at once and audioLost must find the entry. The list is saved after the audio job, so
// saveList already knows whether that write failed.
void HistoryStore::record(HistoryEntry entry, std::span<const std::uint8_t> audio,
                          std::function<void(bool)> audioKept) {
  const Uuid id = entry.id;
  std::vector<std::uint8_t> wav;
  if (!audio.empty()) {
    // Audio that could never be played back is not kept.
    if (audio.size() + 44 > kMaxWavFileBytes) {
      logFailure("failed to save audio", std::make_error_code(std::errc::file_too_large).message());
    } else {
      wav = wavData(audio, kSampleRate);
    }
  }
  const bool writing = !wav.empty();
  if (!audio.empty()) entry.hasAudio = writing;
  if (writing) audioPending_.insert(id);
  entries_.insert(entries_.begin(), std::move(entry));
  if (writing) {
    // Told back on the main thread, once the writer knows; at once without a writer.
    std::function<void(bool)> done = [self = std::weak_ptr(self_), id, audioKept = std::move(audioKept)](bool kept) {
      const auto store = self.lock();
      if (!store) return;
      if (kept) {
        (*store)->audioPending_.erase(id);
      } else {
        (*store)->audioLost(id);
      }
      if (audioKept) audioKept(kept);
    };
    const bool background = writer_ != nullptr;
    onDisk([id, wav = std::move(wav), done, background, post = post_](Disk& disk) mutable {
      std::error_code ec;
      if (!makePrivateFolders(disk.directory / kAudioFolder)) ec = std::make_error_code(std::errc::permission_denied);
      if (!ec) {
        ec = AtomicFile::write(audioFile(disk.directory, id),
                               std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
      }
      if (ec) {
        logFailure("failed to save audio", ec.message());
        disk.audioNotWritten.insert(id);
      }
      if (!background) return done(!ec);
      if (post) post([done, kept = !ec] { done(kept); });
    });
  } else if (audioKept) {
    audioKept(false);
  }
  prune();
  save();
  publish();
}

void HistoryStore::add(HistoryEntry entry) {
  entries_.insert(entries_.begin(), std::move(entry));
  prune();
  save();
  publish();
}

void HistoryStore::remove(const Uuid& id) {
  std::erase_if(entries_, [&](const HistoryEntry& e) { return e.id == id; });
  audioPending_.erase(id);
  // Queued behind a possible write of the same recording, so the file is deleted after it was
  // written. A missing file is no error.
  onDisk([id](Disk& disk) {
    std::error_code ignored;
    fs::remove(audioFile(disk.directory, id), ignored);
  });
  save();
  publish();
}

void HistoryStore::clear() {
  entries_.clear();
  audioPending_.clear();
  // No list is saved afterwards: a missing file loads as an empty history. Audio jobs queued
  // earlier have finished by the time the folder goes.
  onDisk([](Disk& disk) {
    std::error_code ignored;
    fs::remove_all(disk.directory, ignored);
    disk.unreadableListOnDisk = false;
  });
  publish();
}

fs::path HistoryStore::audioURL(const Uuid& id, WallTime now) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const HistoryEntry& e) { return e.id == id; });
  if (it == entries_.end()) throw AudioUnavailable(AudioUnavailable::Kind::missing);
  // An entry exactly kAudioRetention old already counts as expired. Age is tested before the file,
  // so the answer stays "expired" and does not turn into "missing" once prune has deleted the
  // audio.
  if (!(it->date > now - kAudioRetention)) throw AudioUnavailable(AudioUnavailable::Kind::expired);
  // Asked for just after the dictation: its own writer is all there is to wait for.
  if (audioPending_.contains(id)) flush();
  const fs::path path = audioPath(id);
  // The file is checked too, because after a failed background write hasAudio stays true until the
  // posted callback reaches audioLost.
  if (!it->hasAudio || checkRegularFile(path, kMaxWavFileBytes) != FileReadError::none) throw AudioUnavailable(AudioUnavailable::Kind::missing);
  return path;
}

// Applies two limits: entries past kMaxEntries are dropped whole, while those with audio older
// than kAudioRetention lose only the recording and keep their text.
void HistoryStore::prune() {
  std::vector<Uuid> dropped;
  bool changed = false;
  if (entries_.size() > kMaxEntries) {
    // New entries go in front, so the surplus is at the end. Its audio ids must be collected
    // before resize discards them.
    for (std::size_t i = kMaxEntries; i < entries_.size(); ++i) {
      if (entries_[i].hasAudio) dropped.push_back(entries_[i].id);
    }
    entries_.resize(kMaxEntries);
    changed = true;
  }
  const WallTime cutoff = clock_.wallNow() - kAudioRetention;
  bool expired = false;
  for (auto& e : entries_) {
    if (e.hasAudio && e.date < cutoff) {
      dropped.push_back(e.id);
      e.hasAudio = false;
      expired = true;
    }
  }
  for (const Uuid& id : dropped) audioPending_.erase(id);
  std::set<Uuid> referenced;
  for (const auto& e : entries_) {
    if (e.hasAudio) referenced.insert(e.id);
  }
  onDisk([dropped = std::move(dropped), referenced = std::move(referenced), cutoff](Disk& disk) {
    std::error_code ignored;
    for (const Uuid& id : dropped) fs::remove(audioFile(disk.directory, id), ignored);
    deleteOrphanedAudio(disk, referenced, cutoff);
  });
  if (expired) save();
  if (changed || expired) publish();
}

// Deletes recordings that no entry claims, but only those last modified before the cutoff. When
// the list could not be read, entries_ is empty and every recording looks unclaimed; the age test
// then keeps the recent ones.
void HistoryStore::deleteOrphanedAudio(const Disk& disk, const std::set<Uuid>& referenced, WallTime cutoff) {
  std::error_code ec;
  const fs::path folder = disk.directory / kAudioFolder;
  std::vector<fs::path> orphans;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".wav") continue;
    // Only files named as this store names them are ever touched.
    const auto id = Uuid::fromString(path.stem().string());
    if (!id || path.filename() != id->toString() + ".wav") continue;
    if (referenced.contains(*id)) continue;
    // A separate error code, because the loop ends as soon as ec is set; one unreadable time skips
    // just that file.
    std::error_code timeError;
    const auto modified = fs::last_write_time(path, timeError);
    if (timeError) continue;
    if (std::chrono::file_clock::to_sys(modified) < cutoff) orphans.push_back(path);
  }
  // Removed after the walk, since whether a directory_iterator notices files deleted under it is
  // unspecified.
  for (const auto& path : orphans) fs::remove(path, ec);
}

}  // namespace koravo
