/*
 * Carries the names of unsaved settings keys from one run to the next in a small JSON file. The
 * functions hold nothing in memory between calls: the file in the given state folder is the only
 * state. write and take each spell out the field names "settingsFolder" and "unsaved", so a
 * renamed field has to change in both.
 */
#include "app/shell/unsaved_quit_mark.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/bounded_json.h"
#include "KoravoCore/support/private_folders.h"
#include "KoravoCore/support/regular_file.h"

#include <nlohmann/json.hpp>

#include <system_error>

namespace koravo {

bool UnsavedQuitMark::write(const std::filesystem::path& stateFolder, const UnsavedQuitMark& mark) {
  if (!makePrivateFolders(stateFolder)) return false;
  const nlohmann::json document{{"settingsFolder", mark.settingsFolder.string()}, {"unsaved", mark.unsavedKeys}};
  // A folder or key that is not UTF-8 is written with replacement characters, never refused.
  const std::string bytes = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return !AtomicFile::write(stateFolder / kFileName, bytes);
}

bool UnsavedQuitMark::remove(const std::filesystem::path& stateFolder) {
  std::error_code error;
  std::filesystem::remove(stateFolder / kFileName, error);
  // A missing file sets no error, so removing a mark that was never written also returns true.
  return !error;
}

std::optional<UnsavedQuitMark> UnsavedQuitMark::take(const std::filesystem::path& stateFolder) {
  const auto path = stateFolder / kFileName;
  const FileContents read = readRegularFile(path, kMaxFileBytes);
  // Only the quit writes a file there; anything else in its place is no mark, and not touched.
  if (read.error == FileReadError::missing || read.error == FileReadError::notRegularFile) return std::nullopt;
  UnsavedQuitMark mark;
  const auto json = parseBoundedJson(read.bytes);
  // A failed read or a document that is no object leaves the mark empty, and entries of the wrong
  // type are skipped: ["mode", 3] gives the one key "mode".
  if (read.ok() && json.is_object()) {
    if (const auto folder = json.find("settingsFolder"); folder != json.end() && folder->is_string()) {
      mark.settingsFolder = folder->get<std::string>();
    }
    if (const auto keys = json.find("unsaved"); keys != json.end() && keys->is_array()) {
      for (const auto& key : *keys) {
        if (key.is_string()) mark.unsavedKeys.push_back(key.get<std::string>());
      }
    }
  }
  std::error_code error;
  // Removed whatever the parsing gave, so a damaged mark is not told again at each start.
  std::filesystem::remove(path, error);
  if (error) debugLog("[Settings] 前回の終了の印を消せない。次の起動でもまた知らせる: " + path.string() + ": " + error.message());
  return mark;
}

}  // namespace koravo
