/*
 * Finds the browser family a window belongs to and builds the command that passes an address to
 * that browser. The window's names choose the family, the family gives the desktop entry ids to
 * try, and the profile options recovered from the window or the process go into the expanded Exec
 * line. Families live in one static table that is searched in order, and callers hold pointers
 * into it.
 */
#include "KoravoCore/launch/browser_command.h"

#include "KoravoCore/launch/browser_tab.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace koravo::BrowserCommand {
namespace {

// The first two families share a bundle id but keep separate names and entry ids, so a Chromium
// window leads to Chromium's entries and not to Chrome's. The array is static because familyOf
// returns pointers into it.
const std::array<Family, 3>& families() {
  static const std::array<Family, 3> all{
      Family{BrowserTabOpener::kChrome,
             {"chromium", "chromium-browser"},
             {"chromium", "chromium-browser", "org.chromium.Chromium"}},
      Family{BrowserTabOpener::kChrome,
             {"google-chrome", "google-chrome-beta", "google-chrome-unstable"},
             {"google-chrome", "google-chrome-beta", "google-chrome-unstable", "com.google.Chrome"}},
      Family{BrowserTabOpener::kFirefox,
             {"firefox", "firefox-esr"},
             {"firefox-esr", "firefox", "org.mozilla.firefox"}},
  };
  return all;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, which bytes above 127 become
  // where char is signed; hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Expects name in lower case. Entry ids are lowered for the comparison because some, such as
// "org.chromium.Chromium", contain capitals.
bool namesFamily(const Family& family, const std::string& name) {
  return contains(family.windowClasses, name) ||
         std::any_of(family.entryIDs.begin(), family.entryIDs.end(), [&](std::string_view id) { return lowered(id) == name; });
}

// "chromium (/tmp/profile)" -> "chromium" and "/tmp/profile": the instance name Chromium gives the
// windows of a user data folder other than its default one.
std::pair<std::string, std::optional<std::string>> splitInstance(const std::string& instance) {
  const auto open = instance.find(" (");
  // back() is reached only once " (" has been found, so it is not called on an empty string.
  if (open == std::string::npos || instance.back() != ')') return {instance, std::nullopt};
  // The 3 stands for " (" and ")". For "chromium (/tmp/p)" open is 8 and the size 17, so the
  // folder is the 6 characters from position 10.
  return {instance.substr(0, open), instance.substr(open + 2, instance.size() - open - 3)};
}

// Chrome writes its arguments over as one process title, separated by spaces.
std::vector<std::string> titleWords(const std::vector<std::string>& commandLine) {
  // Several arguments still have their real boundaries and are returned untouched; only a single
  // one with a space in it is split.
  if (commandLine.size() != 1 || commandLine.front().find(' ') == std::string::npos) return commandLine;
  std::vector<std::string> words;
  std::size_t start = 0;
  const std::string& title = commandLine.front();
  while (start <= title.size()) {
    const std::size_t end = std::min(title.find(' ', start), title.size());
    // Neighbouring spaces would give empty words, which are skipped. After the last word end is
    // title.size(), so start moves past it and the loop stops.
    if (end > start) words.push_back(title.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

const Family* familyOf(const std::optional<std::string>& desktopEntry, std::string_view windowClass) {
  if (desktopEntry) {
    const std::string name = splitInstance(lowered(*desktopEntry)).first;
    for (const Family& f : families()) {
      if (namesFamily(f, name)) return &f;
    }
  }
  // Reached when there is no desktop entry or it names no family. The class is compared with
  // window classes only, not with entry ids.
  const std::string cls = lowered(windowClass);
  for (const Family& f : families()) {
    if (contains(f.windowClasses, cls)) return &f;
  }
  return nullptr;
}

std::vector<std::string> entryIDs(const Family& family, const std::optional<std::string>& desktopEntry) {
  std::vector<std::string> ids;
  if (desktopEntry) {
    for (std::string_view id : family.entryIDs) {
      // An exact match, letter case included, so an id outside the family is not added and ids
      // holds at most one element after this loop.
      if (id == *desktopEntry) ids.emplace_back(id);
    }
  }
  for (std::string_view id : family.entryIDs) {
    // Skips the id already put first: for "firefox" the result is firefox, firefox-esr,
    // org.mozilla.firefox.
    if (ids.empty() || ids.front() != id) ids.emplace_back(id);
  }
  return ids;
}

std::vector<std::string> profileArguments(const Family& family, const std::optional<std::string>& windowInstance,
                                          const std::vector<std::string>& given) {
  const bool chrome = family.bundleID == BrowserTabOpener::kChrome;
  if (chrome && windowInstance) {
    // The instance is used as given, not lowered as in familyOf, because letter case matters in
    // the folder's path.
    if (auto folder = splitInstance(*windowInstance).second) return {"--user-data-dir=" + *folder};
  }
  const std::vector<std::string> commandLine = chrome ? titleWords(given) : given;
  // Chrome reads "--name=value" and "--name value"; Firefox takes one or two dashes and a separate value.
  const std::vector<std::string_view> options =
      chrome ? std::vector<std::string_view>{"--user-data-dir"}
             : std::vector<std::string_view>{"-profile", "--profile", "-P", "--P"};
  // Index 0 is the program itself, and the first matching option ends the search.
  for (std::size_t i = 1; i < commandLine.size(); ++i) {
    const std::string& arg = commandLine[i];
    if (arg == "--") break;
    for (std::string_view option : options) {
      // Option and value go back as two arguments; an option in last place has no value and is
      // passed over.
      if (arg == option && i + 1 < commandLine.size()) return {std::string(option), commandLine[i + 1]};
      // The length test asks for at least one character after '=', so a bare "--user-data-dir="
      // does not count.
      if (chrome && arg.size() > option.size() + 1 && arg.compare(0, option.size(), option) == 0 &&
          arg[option.size()] == '=') {
        return {arg};
      }
    }
  }
  return {};
}

std::variant<std::vector<std::string>, DesktopExec::Refusal> arguments(std::string_view exec,
                                                                      const DesktopExec::Context& context,
                                                                      const std::string& url,
                                                                      const std::vector<std::string>& profile) {
  auto expanded = DesktopExec::arguments(exec, context, {url});
  // args points into expanded, so the insertion below changes the value that is returned. A
  // successful expansion holds at least the program, which makes begin() + 1 valid.
  auto* args = std::get_if<std::vector<std::string>>(&expanded);
  if (args == nullptr) return expanded;
  // An entry that takes no address would start the browser without it: nothing would open.
  if (std::count(args->begin() + 1, args->end(), url) != 1) return DesktopExec::Refusal::empty;
  // Just before the address: after any wrapper (env, a launcher) the Exec line starts the browser with.
  args->insert(std::find(args->begin() + 1, args->end(), url), profile.begin(), profile.end());
  return expanded;
}

}  // namespace koravo::BrowserCommand
