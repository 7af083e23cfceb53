#include "app/shell/termination_signals.h"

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
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KORAVO_STUCK_CHILD_SOCKET"), QString::fromStdString(socket.string()));
  child.setProcessEnvironment(env);
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                         QString::fromUtf8(info->name()))});
  ASSERT_TRUE(child.waitForStarted(10000));
  std::string output;
  while (output.find("armed") == std::string::npos && child.waitForReadyRead(20000)) {
    output += child.readAllStandardOutput().toStdString();
  }
  ASSERT_NE(output.find("armed"), std::string::npos) << output;

  QElapsedTimer elapsed;
  elapsed.start();
  ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_LT(elapsed.elapsed(), 3000) << "the watchdog ended it too late";
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "it ended by the signal, as an unhandled SIGTERM does";
  EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
}  // namespace koravo
