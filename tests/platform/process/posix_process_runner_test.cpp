#include "platform/linux/process/posix_process_runner.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace koravo {
namespace {

using namespace std::chrono_literals;

class PosixProcessRunnerTest : public testing::Test {
 protected:
  // A shell script made by the test; the runner starts it directly, by its path.
  std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    const auto path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), mode);
    return path.string();
  }

  ProcessResult run(std::vector<std::string> arguments, std::string input = {}) {
    ProcessRequest request;
    request.arguments = std::move(arguments);
    request.standardInput = std::move(input);
    request.timeout = 10s;
    return runner.run(request);
  }

  static void expectNoChildLeft() {
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "an unreaped child is left";
    EXPECT_EQ(errno, ECHILD);
  }

  // A process that was reparented may linger as a zombie until its new parent reaps it: gone either way.
  static bool processIsGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string pidField, comm, state;
    stat >> pidField >> comm >> state;
    return state == "Z" || state == "X";
  }

  test::TempDir dir{"kvproc"};
  PosixProcessRunner runner;
};

TEST_F(PosixProcessRunnerTest, capturesBothStreamsAndTheExitStatus) {
  struct Case {
    const char* body;
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"printf 'out'; printf 'err' >&2", 0, "out", "err"},
      {"printf '[%s]' \"$@\"; exit 3", 3, "[a b][ c ][$HOME][;rm -rf x]", ""},
      {"echo AUTH_REQUIRED >&2; exit 1", 1, "", "AUTH_REQUIRED\n"},
      {"exit 0", 0, "", ""},
  };
  for (const Case& c : cases) {
    const auto path = script("s.sh", c.body);
    // Arguments reach the program as they are: no shell splits or expands them.
    const ProcessResult result = run({path, "a b", " c ", "$HOME", ";rm -rf x"});
    EXPECT_FALSE(result.startError) << c.body;
    EXPECT_EQ(result.exitStatus, c.status) << c.body;
    EXPECT_EQ(result.signal, std::nullopt) << c.body;
    EXPECT_FALSE(result.timedOut) << c.body;
    EXPECT_EQ(result.succeeded(), c.status == 0) << c.body;
    EXPECT_EQ(result.standardOutput, c.out) << c.body;
    EXPECT_EQ(result.standardError, c.err) << c.body;
  }
  expectNoChildLeft();
}

TEST_F(PosixProcessRunnerTest, feedsStandardInputAndDrainsLargeOutputOnBothStreams) {
  // 1 MiB each way: far more than a pipe holds, so a runner that reads one stream at a time stalls.
  const std::string big(1 << 20, 'x');
  const auto path = script("cat.sh", "cat | tee /dev/stderr");
  const ProcessResult result = run({path}, big);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput.size(), big.size());
  EXPECT_EQ(result.standardError.size(), big.size());
  EXPECT_EQ(result.standardOutput, big);
}

TEST_F(PosixProcessRunnerTest, aChildThatClosesItsInputEarlyDoesNotHurtTheCaller) {
  const std::string big(1 << 20, 'y');
  const auto path = script("closes.sh", "exec 0<&-; echo done");
  const ProcessResult result = run({path}, big);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "done\n");
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE of ours is left pending";
}

TEST_F(PosixProcessRunnerTest, theEnvironmentIsExactlyTheOneGiven) {
  const auto path = script("env.sh", "printf '%s|%s' \"$ONLY\" \"${HOME-unset}\"");
  ProcessRequest request;
  request.arguments = {path};
  request.environment = std::vector<std::string>{"ONLY=this one"};
  EXPECT_EQ(runner.run(request).standardOutput, "this one|unset");
  request.environment.reset();
  setenv("ONLY", "inherited", 1);
  EXPECT_EQ(runner.run(request).standardOutput.substr(0, 10), "inherited|");
  unsetenv("ONLY");
}

TEST_F(PosixProcessRunnerTest, aProgramThatCannotStartReportsTheSystemsReason) {
  const auto notExecutable = script("plain.sh", "exit 0", 0644);
  struct Case {
    std::vector<std::string> arguments;
    int error;
  };
  const Case cases[] = {
      {{(dir / "missing").string()}, ENOENT},
      {{notExecutable}, EACCES},
      {{}, EINVAL},
  };
  for (const Case& c : cases) {
    const ProcessResult result = run(c.arguments);
    EXPECT_EQ(result.startError, c.error);
    EXPECT_EQ(result.exitStatus, std::nullopt);
    EXPECT_FALSE(result.succeeded());
  }
  expectNoChildLeft();
}

TEST_F(PosixProcessRunnerTest, aHangingChildIsTerminatedThenKilledAndAlwaysReaped) {
  struct Case {
    const char* name;
    const char* body;
    int signal;
  };
  const Case cases[] = {
      // `exec` so the signal reaches the waiting program itself.
      {"obeys termination", "echo started; echo EVENT_LIMIT >&2; exec sleep 30", SIGTERM},
      {"ignores termination", "trap '' TERM; echo started; echo EVENT_LIMIT >&2; while :; do sleep 1; done",
       SIGKILL},
      // Closed output is no sign of an end: the process is still waited for, and stopped.
      {"closes its output and runs on", "echo started; echo EVENT_LIMIT >&2; exec >&- 2>&-; exec sleep 30", SIGTERM},
  };
  for (const Case& c : cases) {
    ProcessRequest request;
    request.arguments = {script("hang.sh", c.body)};
    request.timeout = 200ms;
    request.killGrace = 200ms;
    const ProcessResult result = runner.run(request);
    EXPECT_TRUE(result.timedOut) << c.name;
    EXPECT_EQ(result.signal, c.signal) << c.name;
    EXPECT_EQ(result.exitStatus, std::nullopt) << c.name;
    // What it wrote before the end is kept.
    EXPECT_EQ(result.standardOutput, "started\n") << c.name;
    EXPECT_EQ(result.standardError, "EVENT_LIMIT\n") << c.name;
    expectNoChildLeft();
  }
}

TEST_F(PosixProcessRunnerTest, aGrandchildHoldingTheOutputIsEndedWithItsParentsGroup) {
  const auto pidFile = dir / "grandchild.pid";
  const auto path = script("fork.sh", "sleep 30 & echo $! > '" + pidFile.string() + "'; echo parent done");
  ProcessRequest request;
  request.arguments = {path};
  request.timeout = 200ms;
  request.killGrace = 200ms;
  const ProcessResult result = runner.run(request);
  // The script itself finished; only the time-out ended the wait for the output it shared.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "parent done\n");
  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  // The group kill was sent before the runner returned; the kernel may still be finishing it off.
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!processIsGone(grandchild) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_TRUE(processIsGone(grandchild));
  expectNoChildLeft();
}

TEST_F(PosixProcessRunnerTest, findsOnlyExecutableFilesInAbsoluteFoldersOfTheSearchPath) {
  const auto a = dir / "a";
  const auto b = dir / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b / "tool");  // a folder of that name is no program
  script("a/plain", "exit 0", 0644);
  const auto second = script("b/plain", "exit 0");
  const auto first = script("a/tool", "exit 0");
  struct Case {
    std::string name;
    std::string path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain", a.string() + ":" + b.string(), second},
      {"tool", b.string() + ":" + a.string(), first},
      {"tool", a.string() + ":" + b.string(), first},
      {"missing", a.string() + ":" + b.string(), std::nullopt},
      {"tool", "", std::nullopt},
      // Relative and empty entries name the current folder: never searched.
      {"tool", "a:b::.", std::nullopt},
      {"a/tool", dir.path().string(), std::nullopt},
      {"", a.string(), std::nullopt},
  };
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const Case& c : cases) {
    EXPECT_EQ(runner.findExecutable(c.name, c.path), c.expected) << c.name << " in " << c.path;
  }
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(runner.isExecutableFile(first));
  EXPECT_FALSE(runner.isExecutableFile((a / "plain").string()));
  EXPECT_FALSE(runner.isExecutableFile((b / "tool").string()));
}

}  // namespace
}  // namespace koravo
