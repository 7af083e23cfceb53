// The secret store against a real gnome-keyring on the test session bus.
#include "app/shell/keychain_error.h"
#include "app/shell/keychain_secret_store.h"
#include "platform/linux/keychain/qt_keychain_backend.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace koravo {
namespace {

// Counts what reaches the keyring, to show what the cache keeps away from it.
class CountingKeychain final : public KeychainPort {
 public:
  explicit CountingKeychain(KeychainPort& inner) : inner_(inner) {}
  ReadResult read(const std::string& s, const std::string& a) override {
    // Counted before the call is passed on, so a read that finds nothing or fails counts as well.
    ++reads;
    return inner_.read(s, a);
  }
  std::int32_t write(const std::string& s, const std::string& a, std::string_view d) override {
    return inner_.write(s, a, d);
  }
  std::int32_t remove(const std::string& s, const std::string& a) override { return inner_.remove(s, a); }
  // Peeks, like writes and removals, are passed on uncounted: `reads` stands only for calls that
  // ask for the secret itself.
  std::int32_t peek(const std::string& s, const std::string& a) override { return inner_.peek(s, a); }
  ReadResult unlockAndRead(const std::string& s, const std::string& a) override {
    ++reads;
    return inner_.unlockAndRead(s, a);
  }
  int reads = 0;

 private:
  // Not owned: the wrapped keychain has to outlive this object.
  KeychainPort& inner_;
};

// The process ID keeps runs that share a keyring apart: "cycle" in process 4242 gives
// "koravo-test-cycle-4242".
std::string testAccount(const char* what) { return std::string("koravo-test-") + what + "-" + std::to_string(getpid()); }

// What the Secret Service itself holds for the item, asked through another client.
std::string secretToolLookup(const std::string& service, const std::string& account) {
  QProcess tool;
  // The item is found by its attributes: the store's service name is looked up as "server" and the
  // account as "user". If the backend saved under other attributes, this lookup would come back
  // empty.
  tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                             QString::fromStdString(service), QStringLiteral("user"),
                                             QString::fromStdString(account)});
  // A text of its own instead of an empty string, because callers take empty output to mean that
  // the item does not exist.
  if (!tool.waitForFinished(10000)) return "<secret-tool did not finish>";
  return tool.readAllStandardOutput().toStdString();
}

// Shared by the tests that pass logLine and never cleared, so a check that it is empty covers
// everything logged so far in this process.
std::vector<std::string> logSink;
void logLine(std::string_view line) { logSink.emplace_back(line); }

TEST(KeychainIntegration, WritesReadsUpdatesAndDeletesForBothBuildVariants) {
  QtKeychainBackend backend;
  requireService(backend.secretServiceAvailable(), "Secret Service (gnome-keyring)");
  const std::string account = testAccount("cycle");
  for (bool preview : {false, true}) {
    const std::string service(KeychainSecretStore::serviceName(preview));
    SCOPED_TRACE(service);
    KeychainSecretStore store(service, backend, logLine);
    // A failed write throws, and the test stops here because the checks after it would only repeat
    // that failure.
    ASSERT_NO_THROW(store.write("sk-first", account));
    EXPECT_EQ(secretToolLookup(service, account), "sk-first");
    // A fresh store has an empty cache, so this read comes from the keyring itself.
    EXPECT_EQ(KeychainSecretStore(service, backend, logLine).read(account), "sk-first");
    // Written over the existing item: the writing store, a fresh store and secret-tool must then
    // all give the new value, which rules out a stale cache as well as an old item left beside the
    // new one.
    ASSERT_NO_THROW(store.write("sk-second", account));
    EXPECT_EQ(store.read(account), "sk-second");
    EXPECT_EQ(KeychainSecretStore(service, backend, logLine).read(account), "sk-second");
    EXPECT_EQ(secretToolLookup(service, account), "sk-second");
    EXPECT_TRUE(store.remove(account));
    // The store that held the value in its cache must forget it on removal, or a deleted key would
    // stay in use until the program ends.
    EXPECT_EQ(store.read(account), std::nullopt);
    EXPECT_EQ(KeychainSecretStore(service, backend, logLine).read(account), std::nullopt);
    EXPECT_EQ(secretToolLookup(service, account), "");
  }
  // Reads of the deleted item came back empty without a log line: a missing key is an ordinary
  // answer, not an error.
  EXPECT_TRUE(logSink.empty());
}

TEST(KeychainIntegration, ReleaseAndPreviewNeverSeeEachOthersKeys) {
  QtKeychainBackend backend;
  requireService(backend.secretServiceAvailable(), "Secret Service (gnome-keyring)");
  const std::string account = testAccount("apart");
  KeychainSecretStore release(std::string(KeychainSecretStore::kReleaseService), backend, logLine);
  KeychainSecretStore preview(std::string(KeychainSecretStore::kPreviewService), backend, logLine);
  release.write("sk-release", account);
  // Both stores use the same account and backend, so only the service name keeps the release key
  // from showing up here.
  EXPECT_EQ(preview.read(account), std::nullopt);
  EXPECT_EQ(KeychainSecretStore(std::string(KeychainSecretStore::kReleaseService), backend, logLine).read(account),
            "sk-release");
  EXPECT_TRUE(release.remove(account));
  // Deleting what is not there counts as deleted.
  EXPECT_TRUE(preview.remove(account));
}

TEST(KeychainIntegration, KnownAbsentAccountIsNotQueriedTwiceAndNewValuesComeFromTheCache) {
  QtKeychainBackend backend;
  requireService(backend.secretServiceAvailable(), "Secret Service (gnome-keyring)");
  CountingKeychain counting(backend);
  const std::string account = testAccount("cache");
  KeychainSecretStore store(std::string(KeychainSecretStore::kPreviewService), counting, logLine);
  // The first read asks the keyring and finds nothing; the second is answered from the remembered
  // absence, so the count stays at 1.
  EXPECT_EQ(store.read(account), std::nullopt);
  EXPECT_EQ(store.read(account), std::nullopt);
  EXPECT_EQ(counting.reads, 1);
  // The write has to replace the remembered absence, or the next read would still report no key.
  // The value then comes from the cache and the count does not move.
  store.write("sk-cached", account);
  EXPECT_EQ(store.read(account), "sk-cached");
  EXPECT_EQ(counting.reads, 1);
  EXPECT_TRUE(store.remove(account));
  // After the removal the account is known to be absent again, so this read does not reach the
  // keyring either.
  EXPECT_EQ(store.read(account), std::nullopt);
  EXPECT_EQ(counting.reads, 1);
}

// A session bus without any Secret Service: the store fails with its own status and keeps nothing.
TEST(KeychainIntegration, MissingSecretServiceIsAFailureNotAPlainTextStore) {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  requireService(!daemon.isEmpty(), "dbus-daemon");
  test::TempDir dir("kvbus");
  const auto config = dir / "bus.conf";
  // The configuration names no service directory, so this bus cannot start a Secret Service on
  // demand, as a desktop's session bus could.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << dir.path().string()
                        << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  QProcess bus;
  // With --nofork the daemon stays the child that QProcess started, so kill() below ends it;
  // --print-address=1 writes the bus address to standard output, where it is read next.
  bus.start(daemon, {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  ASSERT_TRUE(bus.waitForStarted(5000));
  ASSERT_TRUE(bus.waitForReadyRead(5000));
  // The address comes with a line break, which is not part of it and has to go before connecting.
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();
  {
    // The connection is registered under a name, by which the backend finds it. The block makes
    // sure that the connection object, backend and store are gone before that name is
    // disconnected.
    QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("koravo-bare-bus"));
    ASSERT_TRUE(connection.isConnected());
    QtKeychainBackend backend(QStringLiteral("koravo-bare-bus"));
    EXPECT_FALSE(backend.secretServiceAvailable());
    std::vector<std::string> lines;
    KeychainSecretStore store(std::string(KeychainSecretStore::kPreviewService), backend,
                              [&](std::string_view l) { lines.emplace_back(l); });
    try {
      store.write("sk-nowhere", "openAI");
      ADD_FAILURE() << "write without a Secret Service succeeded";
    } catch (const KeychainError& e) {
      EXPECT_EQ(e.status(), keychain_status::kNotAvailable);
      // What the key's field then shows: that no keyring runs and what provides one, not a bare status.
      EXPECT_EQ(e.description(),
                "キーリングのサービス（Secret Service）が動いていないため、保存できませんでした。Debianではgnome-keyringパッケージが提供します。");
    }
    // The failed write must not leave its value in the cache, or the key would seem saved until
    // the next start.
    EXPECT_EQ(store.read("openAI"), std::nullopt);
    // False here, whereas removing an item that is merely absent gives true: without a service
    // nobody can tell whether the key is gone.
    EXPECT_FALSE(store.remove("openAI"));
    // One line for the read and one for the removal; the failed write reports through its
    // exception and logs nothing. An ASSERT, since both lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    // The log says it in words too, not with a bare number.
    EXPECT_EQ(lines[0], "[Keychain] 読めなかった（status -25291）: キーリングのサービス（Secret Service）が動いていない");
    EXPECT_EQ(lines[1], "[Keychain] 削除できなかった（status -25291）: キーリングのサービス（Secret Service）が動いていない");
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("koravo-bare-bus"));
  bus.kill();
  // Waits for the daemon to end before the temporary folder with its socket is removed.
  bus.waitForFinished(5000);
}

}  // namespace
}  // namespace koravo
