// Desktop notifications go to the session bus's notification service, from the main thread or any
// other (the watchdog's helper sends the one of a forced end), with the application's name, its desktop
// entry and a body that a service reading markup shows as written. Where no service runs, or it does not
// answer, the caller is held for a bounded time only and the log says so once.
#include "platform/linux/dbus/dbus_desktop_notifier.h"

#include "tests/integration/shell/fake_notification_service.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace koravo {
namespace {

using test::ShownNotification;

const QString kService = QStringLiteral("org.freedesktop.Notifications");

bool serviceRuns() {
  const auto registered = QDBusConnection::sessionBus().interface()->isServiceRegistered(kService);
  return registered.isValid() && registered.value();
}

TEST(DBusDesktopNotifier, aNotificationReachesTheServiceFromAnyThreadAsWritten) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  ASSERT_FALSE(serviceRuns()) << "a notification service of the desktop runs on the test's bus";
  struct Case {
    const char* name;
    QStringList capabilities;
    bool otherThread;
    std::string body;
  };
  const std::string folder = "/home/u/.config/R&D <koravo>";
  const Case cases[] = {
      {"main thread, a service that reads markup", {QStringLiteral("body"), QStringLiteral("body-markup")}, false,
       "Quit: /home/u/.config/R&amp;D &lt;koravo&gt;"},
      {"another thread, a service that shows plain text", {QStringLiteral("body")}, true,
       "Quit: /home/u/.config/R&D <koravo>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeNotificationService service(c.capabilities);
    ASSERT_TRUE(service.registered());
    DBusDesktopNotifier notifier(QStringLiteral("Koravo Voice"), QStringLiteral("com.brenwick.koravovoice.dev"));
    bool shown = false;
    if (c.otherThread) {
      std::thread([&] { shown = notifier.notify("Settings changes could not be saved", "Quit: " + folder); }).join();
    } else {
      shown = notifier.notify("Settings changes could not be saved", "Quit: " + folder);
    }
    EXPECT_TRUE(shown);
    const auto received = service.shown();
    ASSERT_EQ(received.size(), 1u);
    const ShownNotification& got = received.front();
    EXPECT_EQ(got.application, "Koravo Voice");
    EXPECT_EQ(got.icon, "koravo-voice");
    EXPECT_EQ(got.summary, "Settings changes could not be saved");
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.desktopEntry, "com.brenwick.koravovoice.dev");
    EXPECT_EQ(got.urgency, 1);
    EXPECT_EQ(got.expireTimeout, 0) << "it stays until the user dismisses it";
  }
}

TEST(DBusDesktopNotifier, withoutAnAnsweringServiceNothingIsShownTheWaitIsBoundedAndTheLogSaysSoOnce) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  ASSERT_FALSE(serviceRuns()) << "a notification service of the desktop runs on the test's bus";
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "a service that never answers" : "no service at all");
    test::TempDir dir("kvnotify");
    test::DebugLogLines log(dir.path());
    std::optional<test::FakeNotificationService> service;
    if (silent) {
      service.emplace(QStringList{QStringLiteral("body")}, true);
      ASSERT_TRUE(service->registered());
    }
    DBusDesktopNotifier notifier(QStringLiteral("Koravo Voice"), {});
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(notifier.notify("summary", "first"));
    EXPECT_FALSE(notifier.notify("summary", "second"));
    // Two calls of at most two waits each, far from a caller stuck for good.
    EXPECT_LT(elapsed.elapsed(), 4 * DBusDesktopNotifier::kCallTimeout.count() + 3000);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("デスクトップ通知を出せない") != std::string::npos; }),
              1)
        << testing::PrintToString(lines);
    if (service) {
      EXPECT_TRUE(service->shown().empty());
    }
  }
}

}  // namespace
}  // namespace koravo
