// The desktop's browser-tab backend over scripted windows and processes: which desktop entry it starts,
// with which arguments and limit, and what it makes of the command's end.
#include "platform/linux/xdg/desktop_browser.h"

#include "platform/fake/fake_browser.h"
#include "platform/fake/fake_front_app.h"
#include "platform/fake/fake_process_runner.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using BrowserTabOpener::Failure;
using fake::failureOf;
using BrowserTabOpener::Target;
using Args = std::vector<std::string>;

const std::string kURL = "http://127.0.0.1:8080/page";

class DesktopBrowserTest : public ::testing::Test {
 protected:
  DesktopBrowserTest() {
    env_.set("XDG_DATA_HOME", (dir_ / "user").string());
    env_.set("XDG_DATA_DIRS", (dir_ / "system").string());
    env_.set("PATH", "/opt/bin");
    test::writeFile(dir_ / "system" / "applications" / "chromium.desktop",
                    "[Desktop Entry]\nType=Application\nName=Chromium\nExec=/usr/bin/chromium %U\n");
    test::writeFile(dir_ / "system" / "applications" / "firefox-esr.desktop",
                    "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=firefox-esr %u\n");
    processes_.onPath["firefox-esr"] = "/opt/bin/firefox-esr";
  }

  Target target(std::string windowClass, pid_t pid = 4242) {
    return Target{pid, "", 7, std::nullopt, std::move(windowClass)};
  }

  test::TempDir dir_{"kvbrowser"};
  test::ScopedEnv env_;
  fake::FakeFrontApp front_;
  fake::FakeProcessRunner processes_;
  DesktopBrowser browser_{front_, [](std::uint64_t) { return std::optional<ScreenRect>{}; }, processes_};
};

TEST_F(DesktopBrowserTest, StartsTheBrowsersOwnDesktopEntryWithTheAddress) {
  EXPECT_EQ(browser_.tabCommand(target("Chromium"), kURL).arguments, (Args{"/usr/bin/chromium", kURL}));
  EXPECT_EQ(browser_.tabCommand(target("firefox-esr"), kURL).arguments, (Args{"/opt/bin/firefox-esr", kURL}));
  EXPECT_EQ(browser_.tabCommand(target("Chromium"), kURL).timeout, std::chrono::seconds(5));

  // The user's own entry wins over the system's.
  test::writeFile(dir_ / "user" / "applications" / "chromium.desktop",
                  "[Desktop Entry]\nType=Application\nName=Chromium\nExec=/usr/bin/chromium --no-sandbox %U\n");
  EXPECT_EQ(browser_.tabCommand(target("Chromium"), kURL).arguments, (Args{"/usr/bin/chromium", "--no-sandbox", kURL}));

  // A browser without an entry, or whose program is not on the search path, is not started.
  EXPECT_EQ(failureOf([&] { browser_.openTab(target("Google-chrome"), kURL); }), Failure::unavailable);
  processes_.onPath.clear();
  EXPECT_EQ(failureOf([&] { browser_.openTab(target("firefox-esr"), kURL); }), Failure::unavailable);
  EXPECT_TRUE(processes_.requests.empty());
}

TEST_F(DesktopBrowserTest, TheRunningBrowsersProfileGoesAlong) {
  // A process whose command line names a profile folder, as a browser started on one would.
  QProcess running;
  // A builtin that waits on the open stdin: the shell never execs another program, so its command line
  // keeps the profile however quickly the test reads it.
  running.start("/bin/sh", {"-c", "read line", "sh", "--user-data-dir=/tmp/kv profile"});
  ASSERT_TRUE(running.waitForStarted());
  // Started can mean forked and not yet exec'd on a busy machine: the command line is read once it is the
  // shell's.
  const auto cmdline = "/proc/" + std::to_string(running.processId()) + "/cmdline";
  QElapsedTimer waited;
  waited.start();
  while (test::readFile(cmdline).find("--user-data-dir") == std::string::npos && waited.elapsed() < 10'000) {
    QThread::msleep(1);
  }
  const Args args = browser_.tabCommand(target("Chromium", static_cast<pid_t>(running.processId())), kURL).arguments;
  running.kill();
  running.waitForFinished();
  EXPECT_EQ(args, (Args{"/usr/bin/chromium", "--user-data-dir=/tmp/kv profile", kURL}));
}

TEST_F(DesktopBrowserTest, OnlyACommandThatFinishedWellCountsAsOpened) {
  struct Case {
    const char* name;
    ProcessResult result;
    std::optional<Failure> failure;
    std::string cause;  // what the log is told
  };
  ProcessResult ok;
  ok.exitStatus = 0;
  ProcessResult failed;
  failed.exitStatus = 1;
  failed.standardError = "Running as root without --no-sandbox is not supported.";
  ProcessResult late;
  late.timedOut = true;
  late.signal = 15;
  ProcessResult missing;
  missing.startError = ENOENT;
  ProcessResult killed;
  killed.signal = 9;
  const Case cases[] = {
      {"handed over", ok, std::nullopt, ""},
      {"the browser refused", failed, Failure::unavailable,
       "/usr/bin/chromium failed with status 1: Running as root without --no-sandbox is not supported."},
      {"no answer within 5 s", late, Failure::unavailable, "/usr/bin/chromium did not finish in time: "},
      {"the program is gone", missing, Failure::unavailable, "/usr/bin/chromium did not start: errno 2"},
      {"ended by a signal", killed, Failure::unavailable, "/usr/bin/chromium failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    processes_.requests.clear();
    processes_.respond = [&](const ProcessRequest&) { return c.result; };
    std::string cause;
    try {
      browser_.openTab(target("Chromium"), kURL);
    } catch (const BrowserTabOpener::FailureError& e) {
      EXPECT_EQ(e.failure(), c.failure);
      cause = e.cause();
    }
    EXPECT_EQ(cause, c.cause);
    ASSERT_EQ(processes_.requests.size(), 1U);
    EXPECT_EQ(processes_.requests[0].arguments, (Args{"/usr/bin/chromium", kURL}));
  }
}

TEST_F(DesktopBrowserTest, ASearchThatDoesNotFinishInTimeFindsNoButton) {
  std::chrono::milliseconds given{0};
  DesktopBrowser late(front_, {}, processes_, [&](const std::function<void()>&, std::chrono::milliseconds limit) {
    given = limit;
    return false;
  });
  EXPECT_EQ(late.newTabButton(target("Chromium"), ScreenRect{0, 0, 800, 600}), std::nullopt);
  EXPECT_EQ(given, DesktopBrowser::kSearchLimit);
}

}  // namespace
}  // namespace koravo
