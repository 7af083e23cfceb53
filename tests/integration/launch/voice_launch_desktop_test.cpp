// Voice launch against the real desktop plumbing: a desktop entry started from its Exec line, and an
// address handed to the URL handler the (temporary) XDG configuration names.
#include "app/launch/voice_launch_controller.h"
#include "platform/linux/xdg/xdg_workspace.h"
#include "tests/support/file_contents.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/require_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::writeFile;
using namespace std::chrono_literals;

// The launched program runs in its own process; this waits for what it writes (real time, bounded).
std::optional<std::string> waitForFile(const fs::path& file) {
  // Up to 200 rounds with a 50 ms sleep give the program about ten seconds; after that the caller
  // gets nullopt and fails with its own message.
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    // A newline marks the output as complete. A file that is missing, empty or still without a
    // line end counts as not ready and is reopened from the start on the next round.
    if (in && s.str().find('\n') != std::string::npos) return s.str();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// Points the desktop lookup at folders inside a temporary directory, so entries installed on the
// machine cannot affect a match or the choice of handler. Members are destroyed in reverse order,
// so env_ goes before the directory its values point into.
class VoiceLaunchDesktop : public ::testing::Test {
 protected:
  VoiceLaunchDesktop() {
    env_.useHome(dir_.path());
    env_.set("XDG_DATA_DIRS", (dir_ / "system").string());
    env_.set("XDG_CONFIG_DIRS", (dir_ / "system-config").string());
    // A plain desktop: the URL handler is chosen by the XDG configuration alone.
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "BROWSER", "XDG_SESSION_DESKTOP", "LC_ALL"}) {
      env_.unset(v);
    }
    // LC_ALL takes precedence over LC_MESSAGES, which is why it is among the variables cleared
    // above.
    env_.set("LC_MESSAGES", "ja_JP.UTF-8");
  }

  test::TempDir dir_{"vl"};
  test::ScopedEnv env_;
  XdgWorkspace workspace_;
};

TEST_F(VoiceLaunchDesktop, ASpokenApplicationNameStartsItsDesktopEntry) {
  // The space in the file name makes the quotes around the Exec program matter: split at the
  // space, the path would name no program.
  const fs::path bin = dir_ / "bin" / "write marker";
  const fs::path work = dir_ / "work dir";
  fs::create_directories(work);
  // Prints the working directory on one line, then the arguments in brackets on the next. Writing
  // to marker.tmp and renaming it keeps waitForFile from reading a file that has just its first
  // line.
  writeFile(bin, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } > marker.tmp\n"
                 "mv marker.tmp marker\n",
            true);
  // Covers the Exec rules together: %c becomes the localized name, a quoted pair of words stays
  // one argument, %% becomes a single percent sign, and %U disappears because no address is
  // passed.
  writeFile(dir_ / "data" / "applications" / "org.example.Marker.desktop",
            "[Desktop Entry]\nType=Application\nName=Marker\nName[ja]=マーカー\n"
            "Exec=\"" + bin.string() + "\" --title=%c \"two words\" 100%% %U\nPath=" + work.string() + "\n");
  writeFile(dir_ / "system" / "applications" / "other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=false\n");

  const auto apps = AppLauncher::scan(AppLauncher::applicationFolders(), "ja_JP.UTF-8");
  const auto match = VoiceLaunchController::matchApps("マーカーを開いて", apps);
  ASSERT_EQ(match.kind, LaunchMatching::Result::Kind::exact);
  // The match carries ids rather than entries, and an id here is the text of the entry's url, so
  // the entry is looked up again by that text.
  const auto app = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.url.string() == match.ids[0]; });
  ASSERT_NE(app, apps.end());

  VoiceLaunchController::openApp(*app, workspace_);
  const auto marker = waitForFile(work / "marker");
  ASSERT_TRUE(marker) << "the entry's program did not run";
  EXPECT_EQ(*marker, work.string() + "\n[--title=マーカー][two words][100%]\n");
}

TEST_F(VoiceLaunchDesktop, AProgramThatIsNotInstalledIsReportedNotStarted) {
  writeFile(dir_ / "data" / "applications" / "ghost.desktop",
            "[Desktop Entry]\nType=Application\nName=Ghost\nExec=koravo-no-such-program --x\n");
  // Built by hand instead of scanned, so the test reaches openApp whatever a scan would do with an
  // entry whose program cannot be found.
  const AppLauncher::App ghost{"Ghost", dir_ / "data" / "applications" / "ghost.desktop", "ghost.desktop"};
  EXPECT_THROW(VoiceLaunchController::openApp(ghost, workspace_), VoiceLaunchController::AppOpenError);
}

TEST_F(VoiceLaunchDesktop, ALinkOpensWithTheRegisteredURLHandler) {
  requireService(std::getenv("DISPLAY") != nullptr, "an X display (the URL handler needs one)");
  if (test::ranInXcbChild()) return;
  requireService(QStandardPaths::findExecutable("xdg-open").size() > 0, "xdg-open (xdg-utils)");
  const fs::path recorder = dir_ / "bin" / "record-url";
  const fs::path record = dir_ / "opened-url";
  writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + record.string() + ".tmp\"\nmv \"" + record.string() +
                          ".tmp\" \"" + record.string() + "\"\n",
            true);
  writeFile(dir_ / "data" / "applications" / "recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  // The entry's MimeType line states what it can open; this list makes it the default for both
  // schemes.
  writeFile(dir_ / "config" / "mimeapps.list",
            "[Default Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/http=recorder.desktop\n");

  // In turn: outer spaces go, https is added and existing escapes are not encoded twice; scheme
  // and host become lower case while path and fragment keep theirs; "localhost:" is read as a host
  // with a port, not as a scheme, and 検索 becomes its six UTF-8 bytes in percent form.
  const std::pair<const char*, const char*> cases[] = {
      {" example.com/search?q=%E6%9D%B1%E4%BA%AC&x=1 ", "https://example.com/search?q=%E6%9D%B1%E4%BA%AC&x=1"},
      {"HTTPS://Example.COM/Path#Top", "https://example.com/Path#Top"},
      {"localhost:8080/検索", "https://localhost:8080/%E6%A4%9C%E7%B4%A2"},
  };
  for (const auto& [said, handed] : cases) {
    SCOPED_TRACE(said);
    // Without this, waitForFile would return at once with the address recorded for the previous
    // case.
    std::filesystem::remove(record);
    VoiceLaunchController::openLink(said, workspace_);
    const auto opened = waitForFile(record);
    ASSERT_TRUE(opened) << "the URL handler was not started";
    EXPECT_EQ(*opened, std::string(handed) + "\n");
  }
}

}  // namespace
}  // namespace koravo
