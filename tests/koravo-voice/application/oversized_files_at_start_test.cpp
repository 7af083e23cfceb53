// The application composed over a settings file or history list larger than it reads: the file is judged
// by its size, renamed aside unread (a sparse file of 8 GiB would otherwise take the memory and the
// minutes of reading it, or end the start), and the run goes on writing new files in its place.
#include "koravo-voice/application.h"

#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/app_delegate.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

HistoryEntry entry(const std::string& text, WallTime date) {
  HistoryEntry e;
  e.id = Uuid::random();
  e.date = std::chrono::floor<std::chrono::seconds>(date);
  e.text = text;
  e.heard = text;
  return e;
}

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

class OversizedFilesAtStartTest : public testing::Test {
 protected:
  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
};

TEST_F(OversizedFilesAtStartTest, AFileAboveItsLimitIsRenamedAsideUnreadAndTheStartGoesOn) {
  struct Case {
    const char* name;
    bool settings;
    std::uintmax_t size;
    const char* logged;
  };
  const Case cases[] = {
      {"settings one byte above the limit", true, DefaultsStore::kMaxFileBytes + 1,
       "[Settings] 設定ファイルを読めなかったので退避した: "},
      {"settings of 8 GiB", true, std::uintmax_t{8} << 30, "[Settings] 設定ファイルを読めなかったので退避した: "},
      {"history list one byte above the limit", false, HistoryStore::kMaxListBytes + 1,
       "[History] unreadable history kept aside as entries.json.unreadable"},
      {"history list of 8 GiB", false, std::uintmax_t{8} << 30,
       "[History] unreadable history kept aside as entries.json.unreadable"},
  };
  static int domains = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir{"kvbig"};
    ScopedEnv env;
    env.useHome(dir / "home");
    const std::string domain = "oversized.start" + std::to_string(++domains);
    const fs::path big = c.settings ? dir / "config" / (domain + ".json") : dir / "history" / HistoryStore::kListFileName;
    fs::create_directories(big.parent_path());
    { std::ofstream create(big); }
    fs::resize_file(big, c.size);
    const struct stat planted = statusOf(big);

    {
      // The settings are read as the stores are made, before they point the log at the same folder.
      DebugLogLines log(dir / "logs");
      PrivateStores stores(platform, dir.path(), domain);
      EXPECT_TRUE(stores.store->values().empty());
      EXPECT_TRUE(stores.history.entries().empty());
      stores.store->set(settings_keys::onboardingCompleted, DefaultsValue(true));
      auto app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
      EXPECT_EQ(app->delegate().applicationDidFinishLaunching(), AppDelegate::Launch::running);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

      // The run writes both stores anew.
      EXPECT_TRUE(stores.store->set("after", 1));
      stores.history.store().add(entry("after", scheduler.wallNow()));
      stores.history.store().flush();
      const auto lines = log.lines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }))
          << testing::PrintToString(lines);
      app.reset();
      pumpUntil([] { return false; }, 10ms);
    }

    // The very file, renamed: same inode, same size, still without blocks of its own.
    const fs::path aside = fs::path(big) += ".unreadable";
    const struct stat kept = statusOf(aside);
    EXPECT_EQ(kept.st_ino, planted.st_ino);
    EXPECT_EQ(static_cast<std::uintmax_t>(kept.st_size), c.size);
    EXPECT_EQ(kept.st_blocks, planted.st_blocks);
    EXPECT_LT(fs::file_size(big), 1024u * 1024u);

    EXPECT_EQ(DefaultsStore::forDomain(domain, dir / "config")->integerValue("after"), 1);
    const HistoryStore history(dir / "history", scheduler);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].text, "after");
  }
}

}  // namespace
}  // namespace koravo::test
