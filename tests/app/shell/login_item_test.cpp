/*
 * Checks that launching at login comes down to one desktop entry file, written to or removed from
 * an autostart folder. A Target holds that folder, the identifier that names the file, the
 * executable and the display name; LoginItem::apply acts on it, returns an error that is false on
 * success, and logs its failures to the sink. Most tests point a target at a temporary folder. The
 * last goes through TandelSettings, where the bundle identifier decides whether the setting
 * registers anything.
 */
#include "app/shell/login_item.h"

#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/settings/defaults_store.h"
#include "app/shell/tandel_settings.h"

#include "KoravoCore/launch/desktop_entry.h"
#include "KoravoCore/launch/desktop_exec.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_child.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace koravo {
namespace {

using test::TempDir;

struct Logged {
  std::vector<std::string> lines;
  // The sink captures this, so the Logged object has to outlive it.
  SystemLogSink sink() {
    return [this](std::string_view category, std::string_view message) {
      lines.push_back(std::string(category) + ": " + std::string(message));
    };
  }
};

LoginItem::Target targetIn(const std::filesystem::path& autostart, std::filesystem::path executable = "/usr/bin/koravo-voice") {
  return {autostart, "com.brenwick.koravovoice", std::move(executable), "Koravo Voice"};
}

TEST(LoginItem, registersAnEntryThatStartsTheExecutableAndRemovesIt) {
  // Paths that need the quoting rules: a desktop session must start exactly this file, without a shell.
  const std::vector<std::string> executables = {
      "/usr/bin/koravo-voice",
      "/opt/Koravo Voice/bin/koravo-voice",
      "/home/u/$HOME/`id`/a\"b\\c/100%/koravo-voice",
  };
  for (const auto& executable : executables) {
    SCOPED_TRACE(executable);
    TempDir dir;
    const auto autostart = dir / "config" / "autostart";  // made on the way
    const auto target = targetIn(autostart, executable);
    Logged log;
    EXPECT_FALSE(LoginItem::apply(true, target, log.sink()));
    const auto path = autostart / "com.brenwick.koravovoice.desktop";
    ASSERT_EQ(LoginItem::entryPath(target), path);
    const auto entry = DesktopEntry::read(path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry->get("Type"), "Application");
    EXPECT_EQ(*entry->get("Name"), "Koravo Voice");
    // Under the desktop's autostart rules an entry with Hidden=true is treated as absent, so the
    // key must not be there.
    EXPECT_EQ(entry->get("Hidden"), nullptr);
    EXPECT_TRUE(entry->isTrue("X-GNOME-Autostart-enabled"));
    // Parses Exec back the way a launcher would. One argument equal to the path proves that
    // spaces, quotes, $ and backquotes survived, and that the % of "100%/" was not taken for a
    // field code.
    const auto arguments = DesktopExec::arguments(*entry->get("Exec"), DesktopExec::Context{"Koravo Voice", {}, path});
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(arguments));
    EXPECT_EQ(std::get<std::vector<std::string>>(arguments), std::vector<std::string>{executable});

    // Registering again replaces the entry in place.
    EXPECT_FALSE(LoginItem::apply(true, target, log.sink()));
    // Still one file, so replacing the entry leaves no temporary file or second copy behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart), {}), 1);

    EXPECT_FALSE(LoginItem::apply(false, target, log.sink()));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Nothing left to remove is what was asked for, not a failure.
    EXPECT_FALSE(LoginItem::apply(false, target, log.sink()));
    EXPECT_TRUE(log.lines.empty());
  }
}

TEST(LoginItem, aFolderItCannotWriteIsReportedAndLoggedNeverSuccess) {
  TempDir dir;
  const auto autostart = dir / "autostart";
  // The folder and the old entry have to exist before the mode becomes 0555, which forbids adding,
  // renaming or deleting names in it.
  std::filesystem::create_directories(autostart);
  const auto target = targetIn(autostart);
  const auto entry = LoginItem::entryPath(target);
  std::ofstream(entry) << "[Desktop Entry]\nExec=old\n";
  ::chmod(autostart.c_str(), 0555);

  struct Case {
    bool enable;
    const char* name;
  };
  for (const auto& c : {Case{true, "register"}, Case{false, "remove"}}) {
    SCOPED_TRACE(c.name);
    // Needs an ordinary user, as root could write here regardless of the mode. The status is 1
    // when apply claims success and 2 when the log does not hold exactly the one expected line.
    const int status = test::runUnprivileged([&] {
      Logged log;
      const auto error = LoginItem::apply(c.enable, target, log.sink());
      if (!error) return 1;
      if (log.lines != std::vector<std::string>{"LoginItem: failed to update login item: " + error.message()}) return 2;
      return 0;
    });
    EXPECT_EQ(status, 0);
    // The entry there is neither replaced nor removed.
    std::ifstream in(entry);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Desktop Entry]\nExec=old\n");
  }
  ::chmod(autostart.c_str(), 0755);
}

TEST(LoginItem, anUnknownExecutableIsNotRegistered) {
  TempDir dir;
  Logged log;
  // An empty path and a relative one: a session could not tell which file to start, so each is
  // refused with one log line and no entry is written.
  for (const std::filesystem::path executable : {"", "koravo-voice"}) {
    EXPECT_TRUE(LoginItem::apply(true, targetIn(dir / "autostart", executable), log.sink()));
  }
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "autostart" / "com.brenwick.koravovoice.desktop"));
}

TEST(LoginItem, theRunningApplicationsEntryLivesInTheConfigHomesAutostartFolder) {
  TempDir dir;
  test::ScopedEnv env;
  env.set("HOME", dir.path().string());
  env.set("XDG_CONFIG_HOME", (dir / "cfg").string());
  EXPECT_EQ(LoginItem::autostartDirectory(), dir / "cfg" / "autostart");
  // A relative value is ignored, as the base directory rules say.
  env.set("XDG_CONFIG_HOME", "cfg");
  // The value is dropped as a whole, and the folder falls back to .config under HOME.
  EXPECT_EQ(LoginItem::autostartDirectory(), dir / ".config" / "autostart");
  const auto target = LoginItem::runningApplication();
  EXPECT_TRUE(target.executable.is_absolute());
  // In a test run the running application is the test program, so its path is checked for being
  // usable and not for a name.
  EXPECT_TRUE(std::filesystem::exists(target.executable));
  EXPECT_EQ(target.autostartDirectory, dir / ".config" / "autostart");
}

TEST(LoginItem, theLaunchAtLoginSettingRegistersOnlyTheProductionBundle) {
  struct Case {
    const char* bundle;
    bool registered;
  };
  for (const auto& c : {Case{"com.brenwick.koravovoice", true}, Case{"com.brenwick.koravovoice.preview", false}}) {
    SCOPED_TRACE(c.bundle);
    TempDir dir;
    BundleIdentifierOverride bundle{std::string(c.bundle)};
    auto store = DefaultsStore::forDomain("login.test", dir / "config");
    TandelSettings settings(*store);
    const auto target = targetIn(dir / "autostart");
    Logged log;
    // The applier sends the change to the temporary folder instead of the user's own autostart
    // folder. It drops the error apply returns, which is why the log is checked at the end.
    settings.setLoginItemApplier([&](bool enabled) { LoginItem::apply(enabled, target, log.sink()); });
    settings.setLaunchAtLogin(true);
    EXPECT_EQ(std::filesystem::exists(LoginItem::entryPath(target)), c.registered);
    settings.setLaunchAtLogin(false);
    // Switching the setting off has to leave no entry in both cases, including the preview build
    // that never had one.
    EXPECT_FALSE(std::filesystem::exists(LoginItem::entryPath(target)));
    EXPECT_TRUE(log.lines.empty());
  }
}

}  // namespace
}  // namespace koravo
