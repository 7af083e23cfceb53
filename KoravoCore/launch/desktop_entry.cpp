/*
 * Parses a desktop entry file into a map of its main group's keys and answers lookups on it.
 * Reading goes line by line, passing over other groups, comments and lines without '='; values are
 * unescaped once, as they are stored. Plain, boolean and localized lookups all use that map, the
 * localized one trying the most specific key first.
 */
#include "KoravoCore/launch/desktop_entry.h"

#include "KoravoCore/support/regular_file.h"

#include <sstream>
#include <vector>

namespace koravo {
namespace {

// Unknown escapes are kept as written: the Exec key's own quoting rules still need them ("\"", "\$").
std::string unescape(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is copied as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += v[i]; break;
    }
  }
  return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file) {
  const FileContents content = readRegularFile(file, kMaxFileBytes);
  if (!content.ok()) return std::nullopt;
  std::istringstream in(content.bytes);
  DesktopEntry entry;
  bool inMainGroup = false;
  bool sawMainGroup = false;
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the '\r' of a CRLF ending, which would keep the group header from matching
    // and end up in the values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      // Stays true once set, so an entry with further groups after the main one is still accepted.
      sawMainGroup = sawMainGroup || inMainGroup;
      continue;
    }
    if (!inMainGroup) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string_view value = std::string_view(line).substr(eq + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // emplace leaves an existing key alone, which is how the first of duplicate keys wins.
    entry.values.emplace(std::move(key), unescape(value));
  }
  if (!sawMainGroup) return std::nullopt;
  return entry;
}

// The pointer leads into values, so it must not outlive the entry.
const std::string* DesktopEntry::get(std::string_view key) const {
  auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

bool DesktopEntry::isTrue(std::string_view key) const {
  const std::string* v = get(key);
  return v != nullptr && *v == "true";
}

std::optional<std::string> DesktopEntry::localized(std::string_view key, std::string_view locale) const {
  // Without a suffix the search gives npos and substr keeps the whole locale. "ja_JP.UTF-8"
  // becomes "ja_JP", so Name is looked up as Name[ja_JP], Name[ja] and Name.
  const std::string l(locale.substr(0, locale.find_first_of(".@")));
  const std::string base(key);
  std::vector<std::string> keys;
  if (!l.empty() && l != "C" && l != "POSIX") {
    keys.push_back(base + "[" + l + "]");
    if (auto u = l.find('_'); u != std::string::npos) keys.push_back(base + "[" + l.substr(0, u) + "]");
  }
  keys.push_back(base);
  for (const auto& k : keys) {
    if (const std::string* v = get(k); v != nullptr && !v->empty()) return *v;
  }
  return std::nullopt;
}

}  // namespace koravo
