// The main group of an XDG desktop entry file: its keys with the string escapes (\s \n \t \r \\) undone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

struct DesktopEntry {
  // Far above an entry with every language's name: a larger file is no desktop entry.
  static constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

  std::map<std::string, std::string, std::less<>> values;  // keys of the [Desktop Entry] group

  // Nothing when the file cannot be read or has no [Desktop Entry] group. Of duplicate keys the first wins.
  static std::optional<DesktopEntry> read(const std::filesystem::path& file);

  const std::string* get(std::string_view key) const;
  bool isTrue(std::string_view key) const;
  // key[lang_COUNTRY], key[lang], then key, for a locale such as "ja_JP.UTF-8@mod"; empty values skipped.
  std::optional<std::string> localized(std::string_view key, std::string_view locale) const;
};

}  // namespace koravo
