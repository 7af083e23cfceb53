/*
 * Builds the list of launchable applications from desktop entry files, and supplies the
 * spoken-name table and the edit distance. The environment decides the folders and the language;
 * scan reads the folders in that order and lets earlier entries win. installedApps runs this chain
 * once and keeps the result until the process ends, so later changes to the environment or the
 * folders do not show in it.
 */
#include "KoravoCore/links/app_launcher.h"

#include "KoravoCore/launch/desktop_entry.h"
#include "KoravoCore/text/edit_distance.h"
#include "KoravoCore/text/unicode_string_support.h"
#include "KoravoCore/text/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <system_error>

namespace koravo::AppLauncher {
namespace {

// A variable set to the empty string counts as unset, as the XDG base directory rules ask.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? std::string(v) : fallback;
}

std::string homeFolder() { return envOr("HOME", "/"); }

// ICU owns the returned instance, so it must not be deleted. Null means that normalization is
// unavailable, and the caller then compares characters as they came.
const icu::Normalizer2* nfc() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  return U_SUCCESS(status) ? n : nullptr;
}

// Splits first and normalizes each character afterwards, so か followed by a combining voiced mark
// and the single が both become one equal element. A character that fails to normalize keeps its
// original bytes.
std::vector<std::string> comparableCharacters(std::string_view s) {
  std::vector<std::string> chars = text::graphemes(s);
  const icu::Normalizer2* n = nfc();
  if (n == nullptr) return chars;
  for (auto& c : chars) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString composed = n->normalize(text::toUnicodeString(c), status);
    if (U_SUCCESS(status)) {
      c.clear();
      composed.toUTF8String(c);
    }
  }
  return chars;
}

}  // namespace

std::vector<std::filesystem::path> applicationFolders() {
  std::vector<std::filesystem::path> folders;
  folders.push_back(std::filesystem::path(envOr("XDG_DATA_HOME", homeFolder() + "/.local/share")) / "applications");
  std::stringstream dirs(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Skips the empty piece in a value such as "/a::/b"; it would otherwise become the relative
    // path "applications".
    if (!dir.empty()) folders.push_back(std::filesystem::path(dir) / "applications");
  }
  return folders;
}

std::string messagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "C";
}

std::vector<App> scan(const std::vector<std::filesystem::path>& folders, std::string_view locale) {
  std::vector<App> apps;
  std::set<std::string> seenNames;
  std::set<std::string> seenIDs;
  for (const auto& folder : folders) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // The error_code overloads keep a missing or unreadable folder from throwing: ec is set, the
    // loop ends, and the scan goes on with the next folder.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string fileName = it->path().filename().string();
      // The length test rejects a file called just ".desktop". An error from is_regular_file skips
      // that file without ending the listing, because increment sets ec anew before the condition
      // is tested.
      if (fileName.size() > 8 && fileName.ends_with(".desktop") && it->is_regular_file(ec)) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes it predictable which of two entries with the
    // same name is kept.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const std::string id = file.filename().string();
      // The id is claimed before the file is read. A user's foo.desktop with Hidden=true therefore
      // removes the system's foo.desktop from the list too.
      if (!seenIDs.insert(id).second) continue;
      const auto entry = DesktopEntry::read(file);
      if (!entry) continue;
      const std::string* type = entry->get("Type");
      if (type == nullptr || *type != "Application" || entry->isTrue("Hidden") || entry->isTrue("NoDisplay")) continue;
      auto name = entry->localized("Name", locale);
      // Names are claimed only after the filters above, so a hidden entry masks its id but leaves
      // its name free for another file.
      if (!name || !seenNames.insert(*name).second) continue;
      apps.push_back(App{std::move(*name), file, id});
    }
  }
  return apps;
}

const std::vector<App>& installedApps() {
  // Scanned once per process; the one caller is the voice-launch road on the main thread.
  static const std::vector<App> apps = scan(applicationFolders(), messagesLocale());
  return apps;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::vector<std::string> s = comparableCharacters(a);
  const std::vector<std::string> t = comparableCharacters(b);
  // With one side empty, the distance is the other side's length: "" to "abc" needs 3 insertions.
  if (s.empty()) return t.size();
  if (t.empty()) return s.size();
  return text::editDistance(s, t);
}

}  // namespace koravo::AppLauncher

namespace koravo {

// Lookups are by exact key, and std::less<> allows a string_view without building a string. A
// value can itself be a key: 設定 gives システム設定, which in turn gives "System Settings", and one
// lookup takes one such step.
const std::map<std::string, std::string, std::less<>>& appAliasTable() {
  // The Zoom client installs its desktop entry as "Zoom".
  static const std::map<std::string, std::string, std::less<>> table = {
      {"クローム", "Google Chrome"},
      {"グーグルクローム", "Google Chrome"},
      {"chrome", "Google Chrome"},
      {"スラック", "Slack"},
      {"フィグマ", "Figma"},
      {"カーソル", "Cursor"},
      {"ゴースティ", "Ghostty"},
      {"ゴーストティ", "Ghostty"},
      {"ワープ", "Warp"},
      {"リニア", "Linear"},
      {"ズーム", "Zoom"},
      {"zoom", "Zoom"},
      {"サファリ", "Safari"},
      {"エックスコード", "Xcode"},
      {"ノーション", "Notion"},
      {"ファインダー", "Finder"},
      {"設定", "システム設定"},
      {"チャットジーピーティー", "ChatGPT"},
      {"チャットgpt", "ChatGPT"},
      {"クロード", "Claude"},
      {"ブレンダー", "Blender"},
      {"レイキャスト", "Raycast"},
      {"ドッカー", "Docker"},
      {"アーク", "Arc"},
      {"ワンパスワード", "1Password"},
      {"キンドル", "Kindle"},
      {"アクロバット", "Adobe Acrobat"},
      {"イラストレーター", "Adobe Illustrator"},
      {"オーブスタック", "OrbStack"},
      {"ボイスボックス", "VOICEVOX"},
      {"ペンシル", "Pencil"},
      {"ペーパー", "Paper"},
      {"システム設定", "System Settings"},
      {"ターミナル", "Terminal"},
      {"メモ", "Notes"},
      {"カレンダー", "Calendar"},
      {"メール", "Mail"},
      {"ミュージック", "Music"},
      {"写真", "Photos"},
      {"プレビュー", "Preview"},
      {"リマインダー", "Reminders"},
      {"アクティビティモニタ", "Activity Monitor"},
      {"マップ", "Maps"},
      {"計算機", "Calculator"},
      {"テキストエディット", "TextEdit"},
      {"ショートカット", "Shortcuts"},
      {"アップストア", "App Store"},
      {"ファイナルカット", "Final Cut Pro"},
  };
  return table;
}

}  // namespace koravo
