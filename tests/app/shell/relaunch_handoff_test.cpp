/*
 * Checks how a relaunched process learns from its arguments which process it replaces, and how it
 * waits for that one to end. The wait has a bound and succeeds at once when the arguments name no
 * usable predecessor.
 */
#include "app/shell/relaunch_handoff.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace koravo {
namespace {

TEST(RelaunchHandoff, ArgumentsCarryThisPidOnceAndParseBack) {
  // The pair left by an earlier relaunch (123) is dropped, and the new one goes to the end.
  const QStringList args = relaunchArguments({"--verbose", "--relaunched-from", "123", "x"}, 4567);
  EXPECT_EQ(args, (QStringList{"--verbose", "x", "--relaunched-from", "4567"}));
  EXPECT_EQ(predecessorFromArguments(args), 4567);
}

TEST(RelaunchHandoff, MalformedHandoffNamesNoPredecessor) {
  const QStringList cases[] = {
      {},
      {"--relaunched-from"},
      {"--relaunched-from", "abc"},
      {"--relaunched-from", "-5"},
      {"--relaunched-from", "1"},
      {"--relaunched-from", QString::number(getpid())},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    EXPECT_EQ(predecessorFromArguments(args), std::nullopt);
    EXPECT_TRUE(waitForPredecessor(args, std::chrono::milliseconds(0)));
  }
}

TEST(RelaunchHandoff, WaitsForTheOldProcessToEndAndGivesUpAtTheBound) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The "old instance": runs until the test closes the gate.
    close(gate[1]);
    // Returns at end of file, which needs every write end closed, including the copy the child
    // inherited.
    char c;
    (void)!read(gate[0], &c, 1);
    _exit(0);
  }
  close(gate[0]);
  const QStringList args{"--relaunched-from", QString::number(child)};
  EXPECT_FALSE(waitForPredecessor(args, std::chrono::milliseconds(0)));
  close(gate[1]);
  // Returns as soon as the child has ended; the bound only matters if it never does.
  EXPECT_TRUE(waitForPredecessor(args, std::chrono::milliseconds(30000)));
  // The wait above succeeded while the child was still an unreaped zombie. Once reaped, its pid
  // must count as ended too.
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(waitForProcessExit(child, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace koravo
