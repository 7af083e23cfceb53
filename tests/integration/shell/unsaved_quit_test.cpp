// SIGTERM while the settings folder holds every write for good (a frozen disk, a hung network share): the
// quit's write never ends, and the watchdog ends the application. What the quit made ready before that
// write is said all the same: the debug log names the folder and what was unsaved, the desktop's
// notification service shows it (sent from the watchdog's side, the main thread being stuck), and the
// mark in the state folder makes the next start say so once, in the tray menu and in Settings.
#include "koravo-voice/application.h"

#include "app/shell/app_delegate.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/termination_signals.h"
#include "app/shell/unsaved_quit_mark.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "platform/linux/dbus/dbus_desktop_notifier.h"
#include "tests/integration/shell/fake_notification_service.h"
#include "tests/support/event_pump.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/menu/menu_bar_extra.h"
#include "ui/settings/settings_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kDomain[] = "unsaved.quit.hung";

// The machine's clock until the quit has left its mark, twenty times faster from then on: the grace period
// runs out while the quit's write hangs, without the test waiting it out.
class RacesOnceMarked : public Clock {
 public:
  explicit RacesOnceMarked(fs::path mark) : mark_(std::move(mark)) {}
  TimePoint now() const override {
    const TimePoint real = systemClock().now();
    if (!racing_.load() && fs::exists(mark_)) {
      since_.store(real.time_since_epoch().count());
      racing_.store(true);
    }
    if (!racing_.load()) return real;
    const TimePoint since{TimePoint::duration(since_.load())};
    return since + (real - since) * 20;
  }
  WallTime wallNow() const override { return systemClock().wallNow(); }

 private:
  const fs::path mark_;
  mutable std::atomic<bool> racing_{false};
  mutable std::atomic<TimePoint::duration::rep> since_{0};
};

// The application as the executable runs it, over a settings folder where every write waits for good.
[[noreturn]] void runWithAFrozenSettingsFolder(const fs::path& folder) {
  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  DBusDesktopNotifier notifier(QStringLiteral("Koravo Voice"), QStringLiteral("com.brenwick.koravovoice.dev"));
  platform.realNotifier = &notifier;
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  PrivateStores stores{platform, folder, kDomain};
  static std::mutex frozen;
  static std::condition_variable never;
  stores.store->setFileWriter([](const fs::path&, std::string_view) -> std::error_code {
    std::unique_lock lock(frozen);
    never.wait(lock, [] { return false; });
    return {};
  });
  static const RacesOnceMarked clock(folder / "logs" / UnsavedQuitMark::kFileName);
  TerminationSignals quitOnSignal([](int) { QCoreApplication::quit(); }, nullptr, TerminationSignals::kDefaultGrace, clock);
  Application app(platform, updater, reports, stores.stores(), {});
  app.attachToApplicationLoop();
  // A term added in the dictionary tab; its write is the first to hang.
  SettingsWindow& window = app.openSettings(SettingsTab::dictionary);
  window.show();
  auto* term = window.findChild<QLineEdit*>(QStringLiteral("termField"));
  if (term == nullptr) std::_Exit(3);
  QTest::keyClicks(term, QStringLiteral("frozenterm"));
  QTest::keyClick(term, Qt::Key_Return);
  std::printf("armed\n");
  std::fflush(stdout);
  QApplication::exec();
  std::_Exit(4);
}

TEST(UnsavedQuit, aSigtermWhoseWriteHangsLeavesItsWordInTheLogTheDesktopAndTheNextStart) {
  if (const char* folder = std::getenv("KORAVO_FROZEN_SETTINGS_HOME")) runWithAFrozenSettingsFolder(folder);
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  FakeNotificationService service;
  ASSERT_TRUE(service.registered()) << "a notification service of the desktop runs on the test's bus";
  TempDir dir("kvhung");
  const std::string settingsFolder = (dir.path() / "config").string();

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KORAVO_FROZEN_SETTINGS_HOME"), QString::fromStdString(dir.path().string()));
  child.setProcessEnvironment(env);
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                         QString::fromUtf8(info->name()))});
  ASSERT_TRUE(child.waitForStarted(10000));
  std::string output;
  while (output.find("armed") == std::string::npos && child.waitForReadyRead(60000)) {
    output += child.readAllStandardOutput().toStdString();
  }
  ASSERT_NE(output.find("armed"), std::string::npos) << child.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
  ASSERT_TRUE(child.waitForFinished(20000)) << "the watchdog did not end it";
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "it ended by the signal, as an unhandled SIGTERM does";

  const std::string log = readFile(dir.path() / "logs" / "debug.log");
  const auto forced = log.find("[App] SIGTERM から 2.0 秒たっても終了処理が終わらないため強制終了");
  const auto unsaved = log.find("[Settings] 設定の変更を保存できないまま終了しました。設定フォルダへの書き込みが終わりません: " +
                                settingsFolder + "（保存されていない項目: ");
  EXPECT_NE(forced, std::string::npos) << log;
  ASSERT_NE(unsaved, std::string::npos) << log;
  EXPECT_LT(forced, unsaved);
  // The dictionary's change among them (the tab and the guide keep keys of their own too).
  const std::string line = log.substr(unsaved, log.find('\n', unsaved) - unsaved);
  EXPECT_NE(line.find("dictionary"), std::string::npos) << line;

  const auto shown = service.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().summary, "設定の変更を保存できませんでした");
  EXPECT_EQ(shown.front().body, "設定の変更を保存できないまま終了しました。設定フォルダへの書き込みが終わりません: " + settingsFolder);

  const auto mark = nlohmann::json::parse(readFile(dir.path() / "logs" / UnsavedQuitMark::kFileName), nullptr, false);
  ASSERT_TRUE(mark.is_object()) << "no mark in the state folder";
  EXPECT_EQ(mark.value("settingsFolder", ""), settingsFolder);

  // The next start, over the same folders: the term is lost, and the application says so.
  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  PrivateStores stores{platform, dir.path(), kDomain};
  EXPECT_TRUE(stores.settings.dictionary().empty());
  const std::string notice =
      "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: " + settingsFolder;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the next start" : "the start after it");
    auto app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
    ASSERT_EQ(app->delegate().applicationDidFinishLaunching(), AppDelegate::Launch::running);
    SettingsWindow& window = app->openSettings(SettingsTab::dictionary);
    window.show();
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(app->menuBar().menu().actions().at(0)->text().toStdString() == notice, first);
    EXPECT_EQ(window.lastQuitNotice().isVisible(), first);
    if (first) {
      EXPECT_EQ(window.lastQuitNotice().text().toStdString(), notice);
      saveScreenshot(window, "settings", "dictionary-after-a-hung-quit");
    }
    app->delegate().applicationWillTerminate();
    app.reset();
    pumpUntil([] { return false; }, 10ms);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "logs" / UnsavedQuitMark::kFileName));
}

}  // namespace
}  // namespace koravo::test
