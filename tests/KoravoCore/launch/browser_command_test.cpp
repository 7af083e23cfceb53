/*
 * Checks how a browser is started again so that it opens a link in the profile already running. A
 * window class picks a browser family, which supplies the desktop entry ids to look for. Each
 * command-line case then runs two steps: profileArguments takes the profile choice from the
 * window's instance name or the running command line, and arguments places it and the address in
 * the entry's Exec line. The result is either a full argument list or a refusal.
 */
#include "KoravoCore/launch/browser_command.h"

#include "KoravoCore/launch/browser_tab.h"

#include <gtest/gtest.h>

namespace koravo::BrowserCommand {
namespace {

using Args = std::vector<std::string>;
using DesktopExec::Refusal;

// The `&` and the percent escapes could be mistaken for a reserved character and field codes, so a
// passing case also shows that the address comes through unchanged.
const std::string kURL = "https://example.com/a?q=1&b=%E6%9D%B1";

// The class must be one that a family knows, since the pointer is dereferenced whatever the check
// reports.
const Family& family(std::string_view windowClass) {
  const Family* f = familyOf(std::nullopt, windowClass);
  EXPECT_NE(f, nullptr) << windowClass;
  return *f;
}

TEST(BrowserCommandEntry, TheWindowsOwnEntryIsLookedForFirstThenTheFamilysUsualOnes) {
  EXPECT_EQ(entryIDs(family("Chromium"), std::nullopt), (Args{"chromium", "chromium-browser", "org.chromium.Chromium"}));
  // The window's own id moves from third place to the front and is not repeated, so there are
  // still three ids.
  EXPECT_EQ(entryIDs(family("Chromium"), "org.chromium.Chromium"),
            (Args{"org.chromium.Chromium", "chromium", "chromium-browser"}));
  // An instance name is no entry id: the usual ids alone.
  EXPECT_EQ(entryIDs(family("Chromium"), "chromium (/tmp/p)"), (Args{"chromium", "chromium-browser", "org.chromium.Chromium"}));
  EXPECT_EQ(entryIDs(family("firefox-esr"), "Navigator"), (Args{"firefox-esr", "firefox", "org.mozilla.firefox"}));
  EXPECT_EQ(family("Google-chrome").bundleID, BrowserTabOpener::kChrome);
  EXPECT_EQ(family("Google-chrome").entryIDs.front(), "google-chrome");
}

TEST(BrowserCommandLine, TheEntrysExecLineGetsTheAddressAndTheRunningProfile) {
  struct Case {
    const char* name;
    std::string_view windowClass;
    const char* exec;
    std::optional<std::string> instance;  // the window's WM_CLASS instance
    Args running;                         // the running browser's command line
    std::variant<Args, Refusal> expected;
  };
  // Only the choice of profile is copied from the running browser: `--no-first-run`,
  // `--no-sandbox` and `-no-remote` are left behind. A running command line may also be one joined
  // string, where `/tmp/p` has to end before ` --no-sandbox`. An Exec line without `%u` or `%U` is
  // refused as empty, because the address would have no place in it.
  const Case cases[] = {
      {"Debian's Chromium", "Chromium", "/usr/bin/chromium %U", "chromium", {"/usr/lib/chromium/chromium", "--no-first-run"},
       Args{"/usr/bin/chromium", kURL}},
      {"Chromium on a profile folder of its own, named by its window", "Chromium", "/usr/bin/chromium %U",
       "chromium (/tmp/p q)", {"/usr/lib/chromium/chromium --no-sandbox --user-data-dir=/tmp/p q"},
       Args{"/usr/bin/chromium", "--user-data-dir=/tmp/p q", kURL}},
      {"the folder in Chrome's process title", "Google-chrome", "/usr/bin/google-chrome-stable %U", "google-chrome",
       {"/opt/google/chrome/chrome --user-data-dir=/tmp/p --no-sandbox"},
       Args{"/usr/bin/google-chrome-stable", "--user-data-dir=/tmp/p", kURL}},
      {"the folder as a separate argument", "Google-chrome", "/usr/bin/google-chrome-stable %U", std::nullopt,
       {"/opt/google/chrome/chrome", "--user-data-dir", "/tmp/p"},
       Args{"/usr/bin/google-chrome-stable", "--user-data-dir", "/tmp/p", kURL}},
      {"an address that only looks like the option", "Chromium", "chromium %U", std::nullopt,
       {"chromium", "https://x/--user-data-dir=/tmp/evil"}, Args{"chromium", kURL}},
      {"nothing after the end of the options", "Chromium", "chromium %U", std::nullopt,
       {"chromium", "--", "--user-data-dir=/x"}, Args{"chromium", kURL}},
      {"Firefox ESR", "firefox-esr", "/usr/lib/firefox-esr/firefox-esr %u", "Navigator",
       {"/usr/lib/firefox-esr/firefox-esr"}, Args{"/usr/lib/firefox-esr/firefox-esr", kURL}},
      {"Firefox on a profile folder", "firefox", "firefox %u", "Navigator (/tmp/not-a-profile)",
       {"firefox", "-profile", "/tmp/ff", "-no-remote"}, Args{"firefox", "-profile", "/tmp/ff", kURL}},
      {"Firefox on a named profile", "firefox", "env MOZ_X=1 firefox --name=x %u", std::nullopt, {"firefox", "--P", "work"},
       Args{"env", "MOZ_X=1", "firefox", "--name=x", "--P", "work", kURL}},
      {"an entry that takes no address", "Chromium", "chromium --new-window", std::nullopt, {"chromium"}, Refusal::empty},
      {"an entry that takes files only", "Chromium", "chromium %F", std::nullopt, {"chromium"}, Refusal::empty},
      {"an entry only a shell could read", "Chromium", "chromium %U; rm -rf ~", std::nullopt, {"chromium"},
       Refusal::reservedCharacter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Family& f = family(c.windowClass);
    // An empty Context is enough because no Exec line here uses `%c`, `%i` or `%k`.
    EXPECT_EQ(arguments(c.exec, DesktopExec::Context{}, kURL, profileArguments(f, c.instance, c.running)), c.expected);
  }
}

}  // namespace
}  // namespace koravo::BrowserCommand
