// The application composed over a debug log it cannot write: a folder, a FIFO, a file it may not write
// or a dangling link in place of "debug.log" neither holds the start nor stops it. The log goes on
// without its file, says so once on standard error, and leaves the thing there as it found it.
#include "koravo-voice/application.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/app_delegate.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/event_pump.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/returns_within.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr UnreadableCase kBadLogs[] = {
    {"a folder", Unreadable::directory},
    {"a FIFO", Unreadable::fifo},
    {"a file without write permission", Unreadable::noPermission},
    {"a dangling link", Unreadable::danglingLink},
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class UnwritableLogAtStartTest : public testing::Test {
 protected:
  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
};

TEST_F(UnwritableLogAtStartTest, StartsWithoutTheLogFileAndSaysSoOnce) {
  static int domains = 0;
  for (const UnreadableCase& bad : kBadLogs) {
    SCOPED_TRACE(bad.name);
    TempDir dir{"kvlog"};
    // The start runs on this thread; it meets the permission bits even as root.
    PermissionBitsHold bits;
    ScopedEnv env;
    env.useHome(dir / "home");
    const fs::path logFile = dir / "logs" / "debug.log";
    if (const auto skip = plantUnreadable(logFile, bad.kind)) {
      std::cout << "skipped " << bad.name << ": " << *skip << "\n";
      continue;
    }
    // A start held on the FIFO is set free by a reader (kept open until the log lets go of the FIFO) and
    // fails the test.
    int reader = -1;
    HangGuard guard([&] { reader = ::open(logFile.c_str(), O_RDONLY | O_NONBLOCK); });
    std::string said;
    {
      PrivateStores stores(platform, dir.path(), "unwritable.log" + std::to_string(++domains));
      stores.store->set(settings_keys::onboardingCompleted, DefaultsValue(true));
      testing::internal::CaptureStderr();
      auto app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
      const auto launch = app->delegate().applicationDidFinishLaunching();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      said = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(guard.finish()) << "the start waited on " << bad.name;
      EXPECT_EQ(launch, AppDelegate::Launch::running);
      EXPECT_TRUE(holdsPlanted(logFile, bad.kind));
      EXPECT_EQ(occurrences(said, "debug log: cannot write " + logFile.string()), 1u) << said;

      // Once the thing is gone, the next line has its file again.
      fs::remove_all(logFile);
      debugLog("[Test] 戻った");
      EXPECT_NE(readFile(logFile).find("[Test] 戻った\n"), std::string::npos);
      app.reset();
      pumpUntil([] { return false; }, 10ms);
    }
    if (reader >= 0) ::close(reader);
  }
}

}  // namespace
}  // namespace koravo::test
