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

HistoryStore::HistoryStore(fs::path directory, const Clock& clock) : directory_(std::move(directory)), clock_(clock) {
  load();
  prune();
}

fs::path HistoryStore::defaultDirectory() {
  legacyMigrationResult();
  return appSupportDirectory() / "history";
}

fs::path HistoryStore::audioPath(const Uuid& id) const {
  return directory_ / kAudioFolder / (id.toString() + ".wav");
}

void HistoryStore::publish() {
  if (entriesChanged_) entriesChanged_();
}

void HistoryStore::load() {
  const fs::path file = directory_ / kListFileName;
  // Writes cut short by a killed process leave their temporary files; nothing else removes them.
  AtomicFile::removeLeftovers(file);
  AtomicFile::removeLeftovers(directory_ / kAudioFolder, [](std::string_view name) {
    if (!name.ends_with(".wav")) return false;
    const auto id = Uuid::fromString(std::string(name.substr(0, name.size() - 4)));
    return id && name == id->toString() + ".wav";
  });
  const FileContents read = readRegularFile(file, kMaxListBytes);
  if (read.error == FileReadError::missing) return;
  if (!read.ok()) {
    // Present but unreadable: it must not be replaced by the next save either.
    unreadableListOnDisk_ = true;
    logFailure("failed to read history", read.reason());
    return;
  }
  std::string reason;
  auto decoded = decodeHistoryEntries(read.bytes, &reason);
  if (!decoded) {
    unreadableListOnDisk_ = true;
    logFailure("failed to read history", reason);
    return;
  }
  entries_ = std::move(*decoded);
  publish();
}

bool HistoryStore::keepUnreadableListAside() {
  const fs::path file = directory_ / kListFileName;
  if (!isPresent(file)) {
    unreadableListOnDisk_ = false;
    return true;
  }
  const auto aside = keepFileAside(file, KeepAside::move);
  if (!aside) {
    logFailure("failed to save history",
               "the unreadable history could not be kept aside: " + std::error_code(errno, std::generic_category()).message());
    return false;
  }
  unreadableListOnDisk_ = false;
  debugLog("[History] unreadable history kept aside as " + aside->filename().string());
  return true;
}

void HistoryStore::save() {
  std::error_code ec;
  if (!makePrivateFolders(directory_)) return logFailure("failed to save history", "the folder cannot be made");
  if (unreadableListOnDisk_ && !keepUnreadableListAside()) return;
  std::string bytes;
  try {
    bytes = encodeHistoryEntries(entries_);
  } catch (const std::exception& e) {
    return logFailure("failed to save history", e.what());
  }
  // A list the next start would refuse to read is not written over the last one it can.
  if (bytes.size() > kMaxListBytes) return logFailure("failed to save history", "the list is too large");
  if (auto error = AtomicFile::write(directory_ / kListFileName, bytes)) logFailure("failed to save history", error.message());
}

void HistoryStore::record(HistoryEntry entry, std::span<const std::uint8_t> audio) {
  if (!audio.empty()) {
    std::error_code ec;
    if (!makePrivateFolders(directory_ / kAudioFolder)) ec = std::make_error_code(std::errc::permission_denied);
    if (!ec) {
      try {
        // Audio that could never be played back is not kept.
        if (audio.size() + 44 > kMaxWavFileBytes) throw std::length_error("audio too long to read back");
        const std::vector<std::uint8_t> wav = wavData(audio, kSampleRate);
        ec = AtomicFile::write(audioPath(entry.id),
                               std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
      } catch (const std::length_error&) {
        ec = std::make_error_code(std::errc::file_too_large);
      }
    }
    if (ec) logFailure("failed to save audio", ec.message());
    entry.hasAudio = !ec;
  }
  entries_.insert(entries_.begin(), std::move(entry));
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
  std::error_code ignored;
  fs::remove(audioPath(id), ignored);
  save();
  publish();
}

void HistoryStore::clear() {
  entries_.clear();
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
  unreadableListOnDisk_ = false;
  publish();
}

fs::path HistoryStore::audioURL(const Uuid& id, WallTime now) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const HistoryEntry& e) { return e.id == id; });
  if (it == entries_.end()) throw AudioUnavailable(AudioUnavailable::Kind::missing);
  if (!(it->date > now - kAudioRetention)) throw AudioUnavailable(AudioUnavailable::Kind::expired);
  const fs::path path = audioPath(id);
  if (!it->hasAudio || checkRegularFile(path, kMaxWavFileBytes) != FileReadError::none) throw AudioUnavailable(AudioUnavailable::Kind::missing);
  return path;
}

void HistoryStore::prune() {
  std::error_code ignored;
  bool changed = false;
  if (entries_.size() > kMaxEntries) {
    for (std::size_t i = kMaxEntries; i < entries_.size(); ++i) {
      if (entries_[i].hasAudio) fs::remove(audioPath(entries_[i].id), ignored);
    }
    entries_.resize(kMaxEntries);
    changed = true;
  }
  const WallTime cutoff = clock_.wallNow() - kAudioRetention;
  bool expired = false;
  for (auto& e : entries_) {
    if (e.hasAudio && e.date < cutoff) {
      fs::remove(audioPath(e.id), ignored);
      e.hasAudio = false;
      expired = true;
    }
  }
  deleteOrphanedAudio(cutoff);
  if (expired) save();
  if (changed || expired) publish();
}

void HistoryStore::deleteOrphanedAudio(WallTime cutoff) {
  std::error_code ec;
  const fs::path folder = directory_ / kAudioFolder;
  std::vector<fs::path> orphans;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".wav") continue;
    // Only files named as this store names them are ever touched.
    const auto id = Uuid::fromString(path.stem().string());
    if (!id || path.filename() != id->toString() + ".wav") continue;
    const bool referenced =
        std::any_of(entries_.begin(), entries_.end(), [&](const HistoryEntry& e) { return e.hasAudio && e.id == *id; });
    if (referenced) continue;
    std::error_code timeError;
    const auto modified = fs::last_write_time(path, timeError);
    if (timeError) continue;
    if (std::chrono::file_clock::to_sys(modified) < cutoff) orphans.push_back(path);
  }
  for (const auto& path : orphans) fs::remove(path, ec);
}

}  // namespace koravo
