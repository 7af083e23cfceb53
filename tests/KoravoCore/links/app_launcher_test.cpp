/*
 * Checks how installed applications are found and how a spoken name is compared with them. The
 * scan tests write real desktop entries into a user folder and a system folder, then pass the
 * folders in order of precedence with a locale. The other tests cover where those folders come
 * from, the edit distance between names, and the alias table.
 */
#include "KoravoCore/links/app_launcher.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace koravo {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since an ofstream does not. The temporary stream closes at the
// end of its statement, so the file is complete before a scan reads it.
void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string entry(const std::string& body) { return "[Desktop Entry]\nType=Application\n" + body; }

class AppLauncherScan : public ::testing::Test {
 protected:
  AppLauncherScan() {
    write(user_ / "notes.desktop", entry("Name=Notes\nName[ja]=メモ\nExec=notes\n"));
    // This entry also masks the system's firefox.desktop, which has the same file name: Firefox is
    // listed only when the system folder is scanned alone.
    write(user_ / "firefox.desktop", entry("Name=Firefox\nHidden=true\n"));  // the user removed it
    write(user_ / "helper.desktop", entry("Name=Helper\nNoDisplay=true\n"));
    write(system_ / "firefox.desktop", entry("Name=Firefox\n"));
    write(system_ / "notes-copy.desktop", entry("Name=Notes\nName[ja]=メモ\n"));  // same name: user's wins
    // Covers spaces around the equals sign and a second group, whose Name must not replace
    // "Terminal".
    write(system_ / "org.gnome.Terminal.desktop",
          "# comment\n[Desktop Entry]\nName = Terminal\nName[ja_JP]=端末\nType=Application\n"
          "[Desktop Action new]\nName=New Window\n");
    write(system_ / "link.desktop", "[Desktop Entry]\nType=Link\nName=Website\nURL=https://example.com\n");
    // The file holds \s, the desktop entry escape for a space, so the name reads "Two Words".
    write(system_ / "escaped.desktop", entry("Name=Two\\sWords\n"));
    write(system_ / "not-an-entry.txt", entry("Name=Text\n"));
    write(system_ / "nested" / "inner.desktop", entry("Name=Inner\n"));
    write(system_ / "broken.desktop", "Name=No group\n");
  }

  std::vector<std::string> names(const std::vector<AppLauncher::App>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) out.push_back(a.name);
    return out;
  }

  test::TempDir dir_{"apps"};
  // Both paths are built from dir_, so they must stay declared after it; members are initialised
  // in declaration order.
  fs::path user_ = dir_ / "home" / "applications";
  fs::path system_ = dir_ / "usr" / "applications";
};

TEST_F(AppLauncherScan, ListsLaunchableEntriesWithEarlierFoldersWinning) {
  const auto apps = AppLauncher::scan({user_, dir_ / "missing", system_}, "C");
  // Order matters here: the user's folder comes first, and within a folder entries follow file
  // names, so escaped.desktop precedes org.gnome.Terminal.desktop.
  EXPECT_EQ(names(apps), (std::vector<std::string>{"Notes", "Two Words", "Terminal"}));
  ASSERT_FALSE(apps.empty());
  EXPECT_EQ(apps[0].url, user_ / "notes.desktop");
  EXPECT_EQ(apps[0].bundleID, "notes.desktop");
  EXPECT_EQ(apps[2].bundleID, "org.gnome.Terminal.desktop");
}

TEST_F(AppLauncherScan, NamesFollowTheUsersLanguage) {
  EXPECT_EQ(names(AppLauncher::scan({user_, system_}, "ja_JP.UTF-8")),
            (std::vector<std::string>{"メモ", "Two Words", "端末"}));
  // Plain "ja" matches Name[ja] but not Name[ja_JP], so Terminal keeps its default name, while
  // ja_JP.UTF-8 above accepts both.
  EXPECT_EQ(names(AppLauncher::scan({system_}, "ja")), (std::vector<std::string>{"Two Words", "Firefox", "メモ", "Terminal"}));
}

TEST(AppLauncherFolders, FollowTheXdgPrecedence) {
  test::ScopedEnv env;
  env.set("HOME", "/home/u");
  env.unset("XDG_DATA_HOME");
  env.set("XDG_DATA_DIRS", "/a:/b/");
  EXPECT_EQ(AppLauncher::applicationFolders(),
            (std::vector<fs::path>{"/home/u/.local/share/applications", "/a/applications", "/b/applications"}));
  env.set("XDG_DATA_HOME", "/data");
  env.unset("XDG_DATA_DIRS");
  EXPECT_EQ(AppLauncher::applicationFolders(),
            (std::vector<fs::path>{"/data/applications", "/usr/local/share/applications", "/usr/share/applications"}));
}

struct DistanceCase {
  const char* a;
  const char* b;
  std::size_t distance;
};

TEST(AppLauncherEditDistance, CountsUserPerceivedCharacters) {
  // Swapping two neighbours costs 2, as there is no transposition step. "kitten" to "sitting"
  // takes 3: k to s, e to i, and an added g. Composed and combining é are equal, and an emoji with
  // its skin tone counts as one character.
  const DistanceCase cases[] = {
      {"slack", "slack", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"ab", "ba", 2},
      {"kitten", "sitten", 1},
      {"note", "notes", 1},
      {"notes", "note", 1},
      {"kitten", "sitting", 3},
      {"クローム", "クロム", 1},
      {"e\u0301", "\u00e9", 0},
      {"👍🏽x", "👍x", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(AppLauncher::editDistance(c.a, c.b), c.distance);
  }
}

TEST(AppAliasTable, MapsSpokenNamesToInstalledNames) {
  const auto& table = appAliasTable();
  EXPECT_EQ(table.size(), 48u);
  EXPECT_EQ(table.at("クローム"), "Google Chrome");
  // Aliases can chain: this value is itself a key on the next line, so one lookup of "設定" does not
  // reach "System Settings".
  EXPECT_EQ(table.at("設定"), "システム設定");
  EXPECT_EQ(table.at("システム設定"), "System Settings");
  EXPECT_EQ(table.at("ファイナルカット"), "Final Cut Pro");
}

}  // namespace
}  // namespace koravo
