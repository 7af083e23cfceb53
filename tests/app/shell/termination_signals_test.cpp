#include "app/shell/termination_signals.h"

#include "KoravoCore/log/debug_log.h"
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
#include <string>
#include <unistd.h>
#include <vector>

namespace koravo {
namespace {

// Runs this test again in a child process with `variable` set to `value`, waits for it to say "armed",
// sends it SIGTERM and waits for its end; returns the milliseconds from the signal to the end.
qint64 terminateArmedChild(QProcess& child, const char* variable, const std::string& value) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
  ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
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

TEST(TerminationSignals, termAndIntReachTheMainLoopAsActions) {
  std::vector<int> received;
  {
    TerminationSignals handler([&](int signal) { received.push_back(signal); });
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_TRUE(received.empty()) << "nothing runs inside the signal handler";
    // The pipe is read by the event loop; wait for it, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

// A main loop that never comes back (stuck inside a library) cannot run the orderly quit: the watchdog
// ends the process after the grace period and removes the socket file the shut-down would have.
TEST(TerminationSignals, aStuckMainLoopIsEndedWithinThreeSecondsAndItsSocketFileRemoved) {
  if (const char* socket = std::getenv("KORAVO_STUCK_CHILD_SOCKET")) {
    DebugLog::shared().setFolder(std::filesystem::path(socket).parent_path());
    TerminationSignals handler([](int) {});
    TerminationSignals::removeOnForcedQuit(socket);
    std::printf("armed\n");
    std::fflush(stdout);
    for (;;) ::pause();  // the main loop never reads the signal's pipe again
  }
  test::TempDir dir;
  const std::filesystem::path socket = dir.path() / "mcp.sock";
  std::ofstream(socket) << "";
  QProcess child;
  const qint64 elapsed = terminateArmedChild(child, "KORAVO_STUCK_CHILD_SOCKET", socket.string());
  ASSERT_GE(elapsed, 0) << child.readAllStandardError().toStdString();
  EXPECT_LT(elapsed, 3000) << "the watchdog ended it too late";
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "it ended by the signal, as an unhandled SIGTERM does";
  EXPECT_FALSE(std::filesystem::exists(socket));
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

}  // namespace
}  // namespace koravo
