#include "KoravoCore/links/link_reading_cache.h"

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

}  // namespace

LinkReadingCache::LinkReadingCache(std::filesystem::path file, std::string identity, LaunchMatching::RomajiKey read)
    : file_(std::move(file)), identity_(std::move(identity)), read_(std::move(read)) {
  if (identity_.find('\n') != std::string::npos) identity_.clear();
}

void LinkReadingCache::load() {
  loaded_ = true;
  if (identity_.empty()) return;
  // Copies left by a process that died while saving.
  AtomicFile::removeLeftovers(file_);
  const FileContents content = readRegularFile(file_, kMaxFileBytes);
  const std::string expected = header(identity_);
  if (!content.ok() || !content.bytes.starts_with(expected)) return;
  std::string_view rest = std::string_view(content.bytes).substr(expected.size());
  while (!rest.empty()) {
    const std::size_t textEnd = rest.find('\0');
    const std::size_t readingEnd = textEnd == std::string_view::npos ? textEnd : rest.find('\0', textEnd + 1);
    // A cut-off record ends what is read; the rest is read again when needed.
    if (readingEnd == std::string_view::npos) break;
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
  if (identity_.empty() || readNow_.empty()) return;
  Readings kept;
  bool changed = false;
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
  if (!changed) return;
  kept_ = std::move(kept);
  std::string bytes = header(identity_);
  for (const auto& [text, value] : kept_) {
    bytes.append(text).append(1, '\0').append(value).append(1, '\0');
  }
  if (bytes.size() > kMaxFileBytes) return;
  if (const std::error_code error = AtomicFile::write(file_, bytes); error && !saveFailed_) {
    saveFailed_ = true;
    debugLog("[Links] 読みの控えを書けない: " + file_.string() + ": " + error.message());
  } else if (!error) {
    saveFailed_ = false;
  }
}

}  // namespace koravo
