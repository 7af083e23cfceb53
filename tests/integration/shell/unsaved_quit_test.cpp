// A quit while the settings folder holds every write for good (a frozen disk, a hung network share): the
// quit's write never ends, and the watchdog ends the application, whether SIGTERM asked for the quit or
// the user did (tray Quit, then Quit anyway; Restart now). What the quit made ready before that write is
// said all the same: the debug log names the folder and what was unsaved, the desktop's notification
// service shows it (sent from the watchdog's side, the main thread being stuck), and the mark in the state
// folder makes the next start say so once, in the tray menu and in Settings. The process may never finish
// (a thread stuck in the kernel keeps its descriptors open): the next start runs all the same.
#include "koravo-voice/application.h"

#include "app/shell/app_delegate.h"
#include "app/shell/settings_save_state.h"
#include "app/shell/termination_signals.h"
#include "app/shell/unsaved_quit_mark.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "KoravoCore/settings/build_variant.h"
#include "platform/linux/dbus/dbus_desktop_notifier.h"
#include "platform/linux/dbus/dbus_running_instances.h"
#include "tests/integration/shell/fake_notification_service.h"
#include "tests/support/event_pump.h"
#include "tests/support/descriptor_keeper.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/menu/menu_bar_extra.h"
#include "ui/menu/quit_confirmation.h"
#include "ui/settings/settings_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kDomain[] = "unsaved.quit.hung";
// The identifier a start hands over to when its copy already runs on the bus.
constexpr char kIdentifier[] = "com.brenwick.koravovoice.dev";

// How the quit is asked for.
enum class Quit { sigterm, trayQuitAnyway, restartNow };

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

// The tray menu's quit item (Ctrl+Q on the open menu), as the user chooses it.
void chooseQuit(MenuBarExtra& menuBar) {
  for (QAction* action : menuBar.menu().actions()) {
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q)) action->trigger();
  }
}

// The application as the executable runs it, over a settings folder where every write waits for good
// (for a quit the user asks for, those before it are refused instead, so that the quit asks first). Once it
// runs, a process of its own keeps its descriptors open, as a thread stuck in the kernel would.
[[noreturn]] void runWithAFrozenSettingsFolder(const fs::path& folder, Quit quit) {
  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  DBusDesktopNotifier notifier(QStringLiteral("Koravo Voice"), QStringLiteral("com.brenwick.koravovoice.dev"));
  platform.realNotifier = &notifier;
  DBusRunningInstances instances;
  platform.realInstances = &instances;
  static const BundleIdentifierOverride identifier{std::string(kIdentifier)};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  PrivateStores stores{platform, folder, kDomain};
  static std::mutex frozen;
  static std::condition_variable never;
  static std::atomic<bool> refuse{quit != Quit::sigterm};
  stores.store->setFileWriter([](const fs::path&, std::string_view) -> std::error_code {
    if (refuse.load()) return std::make_error_code(std::errc::read_only_file_system);
    std::unique_lock lock(frozen);
    never.wait(lock, [] { return false; });
    return {};
  });
  static const RacesOnceMarked clock(folder / "logs" / UnsavedQuitMark::kFileName);
  TerminationSignals quitOnSignal([](int) { QCoreApplication::quit(); }, nullptr, TerminationSignals::kDefaultGrace, clock);
  ApplicationOverrides overrides;
  overrides.relaunch = [folder] {
    std::ofstream(folder / "relaunched") << "yes";
    return true;
  };
  Application app(platform, updater, reports, stores.stores(), overrides);
  app.attachToApplicationLoop();
  // A term added in the dictionary tab; its write is the first to hang (or to be refused).
  SettingsWindow& window = app.openSettings(SettingsTab::dictionary);
  window.show();
  auto* term = window.findChild<QLineEdit*>(QStringLiteral("termField"));
  if (term == nullptr) std::_Exit(3);
  QTest::keyClicks(term, QStringLiteral("frozenterm"));
  QTest::keyClick(term, Qt::Key_Return);
  // Once the start-up has run (it holds the lock and the bus name) and the refused write is known.
  auto* armed = new QTimer;
  QObject::connect(armed, &QTimer::timeout, [&] {
    if (!instances.publishedSocket() || (quit != Quit::sigterm && !app.saveState().unsaved())) return;
    armed->stop();
    // The tab shown is no change to ask about: the writes are refused until the term's was too.
    refuse.store(false);
    test::forkDescriptorKeeper(folder);
    if (quit == Quit::trayQuitAnyway) chooseQuit(app.menuBar());
    if (quit == Quit::restartNow) {
      auto* restart = window.findChild<QPushButton*>(QStringLiteral("display.restart"));
      if (restart == nullptr) std::_Exit(5);
      restart->click();
    }
    if (quit != Quit::sigterm) {
      if (app.quitConfirmation() == nullptr) std::_Exit(6);
      app.quitConfirmation()->quitButton()->click();
    }
  });
  armed->start(10);
  QApplication::exec();
  std::_Exit(4);
}

TEST(UnsavedQuit, aQuitWhoseWriteHangsLeavesItsWordInTheLogTheDesktopAndTheNextStart) {
  if (const char* folder = std::getenv("KORAVO_FROZEN_SETTINGS_HOME")) {
    runWithAFrozenSettingsFolder(folder, static_cast<Quit>(std::atoi(std::getenv("KORAVO_FROZEN_QUIT"))));
  }
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  struct Case {
    const char* name;
    Quit quit;
    std::string watchdogLine;
    bool relaunched;
  };
  const std::string ownQuit = "[App] 終了を始めてから 2.0 秒たっても終了処理が終わらないため強制終了";
  const Case cases[] = {
      {"SIGTERM", Quit::sigterm, "[App] SIGTERM から 2.0 秒たっても終了処理が終わらないため強制終了", false},
      {"tray Quit, then Quit anyway", Quit::trayQuitAnyway, ownQuit, false},
      {"Restart now, then Quit anyway", Quit::restartNow, ownQuit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNotificationService service;
    ASSERT_TRUE(service.registered()) << "a notification service of the desktop runs on the test's bus";
    TempDir dir("kvhung");
    const std::string settingsFolder = (dir.path() / "config").string();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORAVO_FROZEN_SETTINGS_HOME"), QString::fromStdString(dir.path().string()));
    env.insert(QStringLiteral("KORAVO_FROZEN_QUIT"), QString::number(static_cast<int>(c.quit)));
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
    if (c.quit == Quit::sigterm) ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(20000)) << "the watchdog did not end it";
    const pid_t keeper = static_cast<pid_t>(std::atoi(readFile(dir.path() / "keeper").c_str()));
    ASSERT_GT(keeper, 0);
    const auto endKeeper = qScopeGuard([keeper] { ::kill(keeper, SIGKILL); });
    EXPECT_EQ(::kill(keeper, 0), 0) << "the old process's descriptors are already closed";
    if (c.quit == Quit::sigterm) {
      EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "it ended by the signal, as an unhandled SIGTERM does";
    } else {
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(child.exitCode(), EXIT_FAILURE) << child.readAllStandardError().toStdString();
    }
    EXPECT_EQ(fs::exists(dir.path() / "relaunched"), c.relaunched);

    const std::string log = readFile(dir.path() / "logs" / "debug.log");
    const auto forced = log.find(c.watchdogLine);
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

    // The next start, over the same folders and the same bus, while the old process's descriptors are
    // still open: it runs, the term is lost, and the application says so.
    ManualScheduler scheduler;
    fake::FakePlatform platform{scheduler};
    DBusRunningInstances instances;
    platform.realInstances = &instances;
    const BundleIdentifierOverride identifier{std::string(kIdentifier)};
    fake::FakeSoftwareUpdater updater;
    fake::FakeMetricReports reports;
    PrivateStores stores{platform, dir.path(), kDomain};
    EXPECT_TRUE(stores.settings.dictionary().empty());
    const std::string notice =
        "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: " + settingsFolder;
    for (const bool first : {true, false}) {
      SCOPED_TRACE(first ? "the next start" : "the start after it");
      auto app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
      ASSERT_EQ(app->delegate().applicationDidFinishLaunching(), AppDelegate::Launch::running)
          << readFile(dir.path() / "logs" / "debug.log");
      // Later starts find this one by its name on the bus.
      EXPECT_EQ(QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(kIdentifier)).value(),
                static_cast<uint>(::getpid()));
      SettingsWindow& window = app->openSettings(SettingsTab::dictionary);
      window.show();
      // The mark is read as the start finishes, and the menu and the window follow it at once.
      QCoreApplication::processEvents();
      EXPECT_EQ(app->menuBar().menu().actions().at(0)->text().toStdString() == notice, first);
      EXPECT_EQ(window.lastQuitNotice().isVisible(), first);
      if (first && c.quit == Quit::sigterm) {
        EXPECT_EQ(window.lastQuitNotice().text().toStdString(), notice);
        saveScreenshot(window, "settings", "dictionary-after-a-hung-quit");
      }
      app->delegate().applicationWillTerminate();
      app.reset();
      pumpUntil([] { return false; }, 10ms);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "logs" / UnsavedQuitMark::kFileName));
  }
}

}  // namespace
}  // namespace koravo::test
