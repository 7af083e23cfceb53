#include "app/shell/termination_signals.h"

#include "KoravoCore/log/debug_log.h"
#include "app/shell/single_instance_guard.h"
#include "tests/support/descriptor_keeper.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace koravo {
namespace {

// Runs this test again in a child process with `variable` set to `value`, waits for it to say "armed",
// sends it SIGTERM (unless `signal` is false: the child quits on its own) and waits for its end; returns the
// milliseconds from the signal to the end.
qint64 terminateArmedChild(QProcess& child, const char* variable, const std::string& value, bool signal = true) {
  // Over whatever the caller set already.
  QProcessEnvironment env = child.processEnvironment();
  if (env.isEmpty()) env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromUtf8(variable), QString::fromStdString(value));
  child.setProcessEnvironment(env);
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                         QString::fromUtf8(info->name()))});
  if (!child.waitForStarted(10000)) return -1;
  std::string output;
  while (output.find("armed") == std::string::npos && child.waitForReadyRead(20000)) {
    output += child.readAllStandardOutput().toStdString();
  }
  if (output.find("armed") == std::string::npos) return -1;
  QElapsedTimer elapsed;
  elapsed.start();
  if (signal) ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
  if (!child.waitForFinished(10000)) return -1;
  return elapsed.elapsed();
}

// A clock that runs twenty times faster than the machine's, from the moment it is made.
class RacingClock : public Clock {
 public:
  TimePoint now() const override { return started_ + (systemClock().now() - started_) * 20; }
  WallTime wallNow() const override { return systemClock().wallNow(); }

 private:
  TimePoint started_ = systemClock().now();
};

// The end of the terminal or session the application was started from (SIGHUP) quits it as SIGTERM does.
TEST(TerminationSignals, termIntAndHupReachTheMainLoopAsActions) {
  std::vector<int> received;
  {
    TerminationSignals handler([&](int signal) { received.push_back(signal); });
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGHUP);
    EXPECT_TRUE(received.empty()) << "nothing runs inside the signal handler";
    // The pipe is read by the event loop; wait for it, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.size() < 3 && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
  for (const int signal : {SIGTERM, SIGHUP}) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << signal;
  }
}

// Started to ignore the hang-up (nohup), the application goes on ignoring it, and leaves it ignored.
TEST(TerminationSignals, aHangUpIgnoredAtStartStaysIgnored) {
  struct sigaction before {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGHUP, &ignore, &before);
  std::vector<int> received;
  {
    TerminationSignals handler([&](int signal) { received.push_back(signal); });
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.empty() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(received, std::vector<int>{SIGTERM});
  struct sigaction current {};
  ::sigaction(SIGHUP, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &before, nullptr);
}

// A unix socket at `path`, listening or connected to it; -1 when it cannot be made.
int unixSocket(const std::filesystem::path& path, bool listening) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (fd < 0 || name.size() >= sizeof address.sun_path) return -1;
  name.copy(address.sun_path, name.size());
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const bool ok = listening ? ::bind(fd, raw, sizeof address) == 0 && ::listen(fd, 1) == 0
                            : ::connect(fd, raw, sizeof address) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A main loop that never comes back (stuck inside a library) cannot run the orderly quit: the watchdog
// ends the process after the grace period, removes the socket file the shut-down would have, and lets go
// of the single-instance lock and the bus connection first: a process that cannot finish (a thread stuck
// in the kernel keeps its descriptors open, as the grandchild here does) holds neither.
TEST(TerminationSignals, aStuckMainLoopIsEndedWithinThreeSecondsAndLetsGoOfWhatMakesItTheOnlyCopy) {
  if (const char* socket = std::getenv("KORAVO_STUCK_CHILD_SOCKET")) {
    const std::filesystem::path folder = std::filesystem::path(socket).parent_path();
    DebugLog::shared().setFolder(folder);
    TerminationSignals handler([](int) {});
    TerminationSignals::removeOnForcedQuit(socket);
    static SingleInstanceGuard lock;
    const int bus = unixSocket(folder / "bus", false);
    if (!lock.acquire(folder / "support") || bus < 0) std::_Exit(3);
    TerminationSignals::releaseOnForcedQuit(lock.descriptor(), bus);
    // Outlives this process with the same descriptors, as a thread that never returns would keep them.
    test::forkDescriptorKeeper(folder);
    for (;;) ::pause();  // the main loop never reads the signal's pipe again
  }
  test::TempDir dir{"kvstuck"};
  const std::filesystem::path socket = dir.path() / "mcp.sock";
  std::ofstream(socket) << "";
  const int bus = unixSocket(dir.path() / "bus", true);
  ASSERT_GE(bus, 0);
  QProcess child;
  const qint64 elapsed = terminateArmedChild(child, "KORAVO_STUCK_CHILD_SOCKET", socket.string());
  const int keeper = std::atoi(test::readFile(dir.path() / "keeper").c_str());
  ASSERT_GE(elapsed, 0) << child.readAllStandardError().toStdString();
  EXPECT_LT(elapsed, 3000) << "the watchdog ended it too late";
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "it ended by the signal, as an unhandled SIGTERM does";
  EXPECT_FALSE(std::filesystem::exists(socket));

  ASSERT_GT(keeper, 0);
  ASSERT_EQ(::kill(keeper, 0), 0) << "the descriptors' keeper is gone";
  SingleInstanceGuard next;
  EXPECT_TRUE(next.acquire(dir.path() / "support")) << "the lock is still held";
  const int peer = ::accept4(bus, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  pollfd hungUp{peer, POLLIN, 0};
  char byte = 0;
  EXPECT_TRUE(::poll(&hungUp, 1, 5000) == 1 && ::read(peer, &byte, 1) == 0) << "the bus connection is still open";
  ::kill(keeper, SIGKILL);
  ::close(peer);
  ::close(bus);
}

// Before it ends the process the watchdog says why in the debug log, on the clock it was given: the
// grace period passes in virtual time.
TEST(TerminationSignals, theWatchdogLogsTheForcedQuitBeforeEndingTheProcess) {
  if (const char* folder = std::getenv("KORAVO_STUCK_CHILD_LOG")) {
    static const RacingClock clock;
    DebugLog::shared().setFolder(folder);
    TerminationSignals handler([](int) {}, nullptr, TerminationSignals::kDefaultGrace, clock);
    std::printf("armed\n");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  test::TempDir dir;
  QProcess child;
  const qint64 elapsed = terminateArmedChild(child, "KORAVO_STUCK_CHILD_LOG", dir.path().string());
  ASSERT_GE(elapsed, 0) << child.readAllStandardError().toStdString();
  EXPECT_LT(elapsed, TerminationSignals::kDefaultGrace.count()) << "the grace period ran on the machine's clock";
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  const std::string log = test::readFile(dir.path() / "debug.log");
  EXPECT_NE(log.find("[App] SIGTERM から 2.0 秒たっても終了処理が終わらないため強制終了"), std::string::npos) << log;
}

// A quit that may hang makes its words ready first: the forced end writes them after its own line and
// runs their notification, on a thread of its own, so a notification that never returns does not keep the
// process alive. Words taken back are not said. The application's own quit is bounded as a signal's is.
TEST(TerminationSignals, theForcedEndSaysTheWordsTheQuitMadeReady) {
  if (const char* mode = std::getenv("KORAVO_FORCED_WORDS")) {
    static const RacingClock clock;
    const std::filesystem::path folder = std::getenv("KORAVO_FORCED_WORDS_DIR");
    DebugLog::shared().setFolder(folder);
    TerminationSignals handler([](int) {}, nullptr, TerminationSignals::kDefaultGrace, clock);
    const std::string how = mode;
    TerminationSignals::prepareForcedQuit(ForcedQuitWords{"[Settings] the prepared line", [folder, how] {
                                                            std::ofstream(folder / "notified") << how;
                                                            if (how == "hanging notification") {
                                                              for (;;) ::pause();
                                                            }
                                                          }});
    if (how == "taken back") TerminationSignals::prepareForcedQuit(std::nullopt);
    if (how == "own quit") TerminationSignals::quitBegan();
    std::printf("armed\n");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  struct Case {
    const char* mode;
    bool signal;
    std::string watchdogLine;
    bool said;
  };
  const std::string afterTerm = "[App] SIGTERM から 2.0 秒たっても終了処理が終わらないため強制終了";
  const Case cases[] = {
      {"told", true, afterTerm, true},
      {"hanging notification", true, afterTerm, true},
      {"taken back", true, afterTerm, false},
      {"own quit", false, "[App] 終了を始めてから 2.0 秒たっても終了処理が終わらないため強制終了", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test::TempDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORAVO_FORCED_WORDS_DIR"), QString::fromStdString(dir.path().string()));
    child.setProcessEnvironment(env);
    const qint64 elapsed = terminateArmedChild(child, "KORAVO_FORCED_WORDS", c.mode, c.signal);
    ASSERT_GE(elapsed, 0) << child.readAllStandardError().toStdString();
    EXPECT_LT(elapsed, 3000) << "the watchdog ended it too late";
    if (c.signal) {
      EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    } else {
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(child.exitCode(), EXIT_FAILURE);
    }
    const std::string log = test::readFile(dir.path() / "debug.log");
    const auto own = log.find(c.watchdogLine);
    const auto prepared = log.find("[Settings] the prepared line");
    EXPECT_NE(own, std::string::npos) << log;
    if (c.said) {
      EXPECT_NE(prepared, std::string::npos) << log;
      EXPECT_LT(own, prepared) << log;
      EXPECT_EQ(test::readFile(dir.path() / "notified"), c.mode);
    } else {
      EXPECT_EQ(prepared, std::string::npos) << log;
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "notified"));
    }
  }
}

}  // namespace
}  // namespace koravo
