// The logind backend against a stand-in logind on the test session bus, served from its own thread as
// the real one would be from its own process.
#include "platform/linux/dbus/logind_session_events.h"
#include "tests/support/event_pump.h"
#include "tests/support/require_service.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace koravo {
namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_37");

class FakeManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public slots:
  QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

class FakeSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
  Q_PROPERTY(bool Active READ active)
 public:
  bool active() const { return true; }
};

// Owns "org.freedesktop.login1" on its own connection and thread.
class FakeLogind {
 public:
  FakeLogind() {
    thread_.start();
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind")));
    manager_.moveToThread(&thread_);
    session_.moveToThread(&thread_);
    registered_ = bus_->registerObject(QStringLiteral("/org/freedesktop/login1"), &manager_,
                                       QDBusConnection::ExportAllSlots) &&
                  bus_->registerObject(kSessionPath, &session_, QDBusConnection::ExportAllProperties) &&
                  bus_->registerService(QStringLiteral("org.freedesktop.login1"));
  }
  ~FakeLogind() {
    bus_->unregisterService(QStringLiteral("org.freedesktop.login1"));
    bus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    thread_.quit();
    thread_.wait();
  }
  bool registered() const { return registered_; }

  void prepareForSleep(bool start) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                             QStringLiteral("PrepareForSleep"));
    signal << start;
    bus_->send(signal);
  }
  void sessionChanged(const QVariantMap& changed) {
    auto signal = QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.freedesktop.login1.Session") << changed << QStringList();
    bus_->send(signal);
  }

 private:
  QThread thread_;
  std::unique_ptr<QDBusConnection> bus_;
  FakeManager manager_;
  FakeSession session_;
  bool registered_ = false;
};

// Waits for the bus to deliver, not for a timer of the code under test.
bool waitUntil(const std::function<bool()>& done) { return test::pumpUntil(done, std::chrono::seconds(5)); }

struct Counts {
  int sleep = 0;
  int wake = 0;
  int active = 0;
};

SessionEvents::Handlers countInto(Counts& counts) {
  return {[&] { ++counts.sleep; }, [&] { ++counts.wake; }, [&] { ++counts.active; }};
}

TEST(LogindSessionEvents, sleepWakeAndSessionActivationArriveAsHandlers) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  FakeLogind logind;
  ASSERT_TRUE(logind.registered());
  LogindSessionEvents events(QDBusConnection::sessionBus());
  Counts counts;
  events.observe(countInto(counts));
  EXPECT_TRUE(events.unavailableReason().isEmpty()) << events.unavailableReason().toStdString();
  EXPECT_EQ(events.sessionPath(), kSessionPath);

  logind.prepareForSleep(true);
  ASSERT_TRUE(waitUntil([&] { return counts.sleep == 1; }));
  logind.prepareForSleep(false);
  ASSERT_TRUE(waitUntil([&] { return counts.wake == 1; }));

  // Active at start: only a return from inactive counts.
  logind.sessionChanged({{QStringLiteral("Active"), true}});
  logind.sessionChanged({{QStringLiteral("Active"), false}});
  logind.sessionChanged({{QStringLiteral("IdleHint"), true}});
  logind.sessionChanged({{QStringLiteral("Active"), true}});
  ASSERT_TRUE(waitUntil([&] { return counts.active == 1; }));
  // A marker signal: once it arrives, everything sent before it has been handled.
  logind.prepareForSleep(true);
  ASSERT_TRUE(waitUntil([&] { return counts.sleep == 2; }));
  EXPECT_EQ(counts.active, 1);
  EXPECT_EQ(counts.wake, 1);
}

int sessionWarnings = 0;
void countSessionWarnings(QtMsgType type, const QMessageLogContext& context, const QString&) {
  if (type == QtWarningMsg && context.category != nullptr &&
      QString::fromLatin1(context.category) == QStringLiteral("com.brenwick.koravovoice.Session")) {
    ++sessionWarnings;
  }
}

// A system bus without logind is a desktop that could sleep unseen: warned once. No system bus at all is a
// container or a bare display: no warning.
TEST(LogindSessionEvents, withoutLogindNothingFiresAndThatIsWarnedOnceWhereABusIsThere) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  sessionWarnings = 0;
  const auto previous = qInstallMessageHandler(countSessionWarnings);
  {
    // The test session bus has no logind.
    LogindSessionEvents events(QDBusConnection::sessionBus());
    Counts counts;
    events.observe(countInto(counts));
    events.observe(countInto(counts));
    EXPECT_FALSE(events.unavailableReason().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(counts.sleep + counts.wake + counts.active, 0);

    // Nor does a bus that is not there at all.
    LogindSessionEvents disconnected(QDBusConnection(QStringLiteral("no-such-connection")));
    disconnected.observe(countInto(counts));
    EXPECT_FALSE(disconnected.unavailableReason().isEmpty());
  }
  qInstallMessageHandler(previous);
  EXPECT_EQ(sessionWarnings, 1);  // the bus without logind, however often observed
}

}  // namespace
}  // namespace koravo

#include "logind_session_events_test.moc"
