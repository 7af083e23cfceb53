#include "KoravoCore/links/link_reading_cache.h"

#include <algorithm>
#include <utility>

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/regular_file.h"

namespace koravo {
namespace {

// Changes whenever the reading code gives other readings for the same tokens.
constexpr std::string_view kFormat = "koravo link readings 1\n";

std::string header(std::string_view identity) { return std::string(kFormat).append(identity).append(1, '\n'); }

// Texts and readings are stored between NULs, so a text holding one is never kept.
bool storable(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// The most a record of a text of `size` bytes takes. A reading spells a character in a few Latin letters,
// a kanji of three bytes in up to a dozen ("志", "kokorozashi"): sixteen a byte leave room for any.
std::uintmax_t recordBound(std::size_t size) { return 2 + std::uintmax_t{size} * 17 + 16; }

}  // namespace

LinkReadingCache::LinkReadingCache(std::filesystem::path file, std::string identity, LaunchMatching::RomajiKey read)
    : file_(std::move(file)), identity_(std::move(identity)), read_(std::move(read)) {
  if (identity_.find('\n') != std::string::npos) identity_.clear();
}

void LinkReadingCache::expect(const std::vector<LaunchMatching::Entry>& entries) {
  if (loaded_) return;
  usableRecords_ = 0;
  usableBytes_ = 0;
  const auto count = [&](const std::string& text) {
    ++usableRecords_;
    usableBytes_ += recordBound(text.size());
  };
  for (const LaunchMatching::Entry& entry : entries) {
    count(entry.name);
    for (const std::string& alias : entry.aliases) count(alias);
  }
}

void LinkReadingCache::load() {
  loaded_ = true;
  if (identity_.empty()) return;
  // Copies left by a process that died while saving.
  AtomicFile::removeLeftovers(file_);
  const std::string expected = header(identity_);
  // A larger file is refused by its size, before a byte of it is read.
  const FileContents content = readRegularFile(file_, std::min(kMaxFileBytes, expected.size() + usableBytes_));
  if (content.error == FileReadError::missing) return;
  if (!content.ok() || !content.bytes.starts_with(expected)) {
    remake_ = true;
    return;
  }
  std::string_view rest = std::string_view(content.bytes).substr(expected.size());
  while (!rest.empty()) {
    const std::size_t textEnd = rest.find('\0');
    const std::size_t readingEnd = textEnd == std::string_view::npos ? textEnd : rest.find('\0', textEnd + 1);
    // A cut-off record ends what is read; the rest is read again when needed.
    if (readingEnd == std::string_view::npos) {
      remake_ = true;
      break;
    }
    // More records than the links have names and aliases: kept for other links, or not by this program.
    if (++fileRecords_ > usableRecords_) {
      kept_.clear();
      fileRecords_ = 0;
      remake_ = true;
      return;
    }
    kept_.emplace(rest.substr(0, textEnd), rest.substr(textEnd + 1, readingEnd - textEnd - 1));
    rest.remove_prefix(readingEnd + 1);
  }
}

std::string LinkReadingCache::reading(std::string_view text) {
  if (!loaded_) load();
  const std::string key(text);
  if (const auto kept = kept_.find(key); kept != kept_.end()) return kept->second;
  if (const auto read = readNow_.find(key); read != readNow_.end()) return read->second;
  std::string value = read_ ? read_(text) : std::string();
  if (!identity_.empty() && storable(text)) readNow_.emplace(key, value);
  return value;
}

void LinkReadingCache::save(const std::vector<LaunchMatching::Entry>& entries) {
  if (identity_.empty()) return;
  if (!loaded_) {
    expect(entries);
    load();
  }
  Readings kept;
  bool changed = remake_;
  const auto keep = [&](const std::string& text) {
    if (kept.count(text) != 0) return;
    if (const auto read = readNow_.find(text); read != readNow_.end()) {
      kept.emplace(text, read->second);
      changed = true;
    } else if (const auto found = kept_.find(text); found != kept_.end()) {
      kept.emplace(text, found->second);
    }
  };
  for (const LaunchMatching::Entry& entry : entries) {
    keep(entry.name);
    for (const std::string& alias : entry.aliases) keep(alias);
  }
  // Readings of spoken phrases are not kept past a save.
  readNow_.clear();
  // Every record the file holds is one of these, or one of a removed link.
  if (!changed && kept.size() == fileRecords_) return;
  kept_ = std::move(kept);
  std::string bytes = header(identity_);
  for (const auto& [text, value] : kept_) {
    bytes.append(text).append(1, '\0').append(value).append(1, '\0');
  }
  if (bytes.size() > kMaxFileBytes) return;
  if (const std::error_code error = AtomicFile::write(file_, bytes)) {
    // What the file holds is unknown now: the next save tries again.
    remake_ = true;
    if (!saveFailed_) debugLog("[Links] 読みの控えを書けない: " + file_.string() + ": " + error.message());
    saveFailed_ = true;
    return;
  }
  saveFailed_ = false;
  fileRecords_ = kept_.size();
  remake_ = false;
}

}  // namespace koravo
