/*
 * Publishes one copy under an identifier on the session bus, then finds and activates it over a
 * second, separately named connection in the same process. The block scopes set the order: the
 * later checks need the first copy destroyed.
 */
#include "app/shell/running_twin_instance.h"
#include "platform/linux/dbus/dbus_running_instances.h"
#include "tests/support/require_service.h"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <unistd.h>

namespace koravo {
namespace {

TEST(DBusRunningInstances, aPublishedCopyIsFoundByItsIdentifierAndActivated) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  const std::string identifier = "com.brenwick.koravovoice.dev";
  int activations = 0;
  {
    DBusRunningInstances first;
    ASSERT_TRUE(first.publish(identifier, [&] { ++activations; }));

    // Another connection plays the later launch.
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-launch"));
    {
      // The inner scope destroys this object before its connection is closed by name below.
      DBusRunningInstances second(bus);
      // The name is taken: a second copy cannot present itself under it.
      EXPECT_FALSE(second.publish(identifier, [] {}));
      const auto running = second.runningApplications(twinBundleIdentifiers());
      // Stops the test here on an empty list, since the next lines index element 0.
      ASSERT_EQ(running.size(), 1u);
      // Both connections belong to this process, so the pid found is the test's own.
      EXPECT_EQ(running[0].pid, ::getpid());
      EXPECT_EQ(running[0].bundleIdentifier, identifier);
      ASSERT_TRUE(running[0].launchDate.has_value());
      EXPECT_EQ(running[0].launchDate, DBusRunningInstances::processStartTime(::getpid()));
      EXPECT_LE(*running[0].launchDate, std::chrono::system_clock::now());
      EXPECT_TRUE(second.activate(running[0]));
      // No events are pumped in between, so the callback must have run, taking the count from 0 to
      // 1, before activate returns.
      EXPECT_EQ(activations, 1);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second-launch"));
  }
  // Gone with its owner: the name is free again.
  const auto registered = QDBusConnection::sessionBus().interface()->isServiceRegistered(
      QString::fromStdString(identifier));
  EXPECT_FALSE(registered.value());
  DBusRunningInstances later;
  EXPECT_TRUE(later.runningApplications(twinBundleIdentifiers()).empty());
  // A hand-filled record whose address nobody owns any more must be refused.
  EXPECT_FALSE(later.activate(RunningApplication{.pid = 1, .bundleIdentifier = identifier, .launchDate = {},
                                                 .terminated = false, .address = identifier}));
}

}  // namespace
}  // namespace koravo
