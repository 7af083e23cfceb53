/*
 * Checks two ways to notice another running copy. SingleInstanceGuard holds a lock on a file in a
 * given folder through an open descriptor, so the lock goes when the guard is destroyed or its
 * process dies. runningTwinInstance works on a list handed to it: among the copies with a listed
 * identifier it looks for one that started before this process, and goes by pid when launch dates
 * cannot decide.
 */
#include "app/shell/running_twin_instance.h"
#include "app/shell/single_instance_guard.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace koravo {
namespace {

using test::TempDir;

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits that st_mode also holds, so a private folder compares equal
  // to plain 0700.
  return info.st_mode & 07777;
}

TEST(SingleInstanceGuard, takesTheLockOnceAndMakesNewFoldersPrivate) {
  TempDir dir;
  const auto folder = dir / "a" / "b";
  SingleInstanceGuard guard;
  EXPECT_EQ(guard.descriptor(), -1);
  ASSERT_TRUE(guard.acquire(folder));
  const int fd = guard.descriptor();
  EXPECT_GE(fd, 0);
  // Each folder level that had to be made is private, not only the last one.
  EXPECT_EQ(modeOf(dir / "a"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "dictation.lock"), 0600u);
  // Close-on-exec keeps a program started from this process from inheriting the descriptor.
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  // A second call keeps the descriptor it has.
  EXPECT_TRUE(guard.acquire(folder));
  EXPECT_EQ(guard.descriptor(), fd);
  // The file stays empty: the lock on it carries the meaning, not its content.
  EXPECT_EQ(std::filesystem::file_size(folder / "dictation.lock"), 0u);
}

TEST(SingleInstanceGuard, anExistingFolderKeepsItsPermissions) {
  TempDir dir;
  const auto folder = dir / "support";
  // The mode is set explicitly afterwards, because the one create_directory gives depends on the
  // umask.
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  SingleInstanceGuard guard;
  ASSERT_TRUE(guard.acquire(folder));
  EXPECT_EQ(modeOf(folder), 0755u);
}

TEST(SingleInstanceGuard, aHeldLockIsRefusedUntilItsHolderIsGone) {
  TempDir dir;
  auto first = std::make_unique<SingleInstanceGuard>();
  ASSERT_TRUE(first->acquire(dir.path()));
  // Both guards live in one process and the second is still refused, which a plain per-process
  // fcntl record lock would not do.
  SingleInstanceGuard second;
  EXPECT_FALSE(second.acquire(dir.path()));
  EXPECT_EQ(second.descriptor(), -1);
  first.reset();
  EXPECT_TRUE(second.acquire(dir.path()));
}

TEST(SingleInstanceGuard, aKilledHolderNeverBlocksTheNextLaunch) {
  TempDir dir;
  // The pipe tells the parent when the child has tried the lock, so the parent's own attempt
  // cannot come too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleInstanceGuard guard;
    // The result travels as one character, since a failed expectation in the child would not reach
    // the parent's test. The child then pauses, holding the lock until it is killed.
    const char ok = guard.acquire(dir.path()) ? '1' : '0';
    (void)::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, '1');

  // SIGKILL runs no destructor, so the lock is freed by the kernel closing the child's
  // descriptors. The waitpid before the second attempt makes sure the child is gone by then.
  SingleInstanceGuard guard;
  EXPECT_FALSE(guard.acquire(dir.path()));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The lock file stays behind, unlocked.
  EXPECT_TRUE(std::filesystem::exists(dir / "dictation.lock"));
  EXPECT_TRUE(guard.acquire(dir.path()));
}

TEST(SingleInstanceGuard, aFolderThatCannotBeMadeThrowsWithItsReason) {
  TempDir dir;
  const auto file = dir / "plain-file";
  { std::ofstream(file) << "x"; }
  SingleInstanceGuard guard;
  try {
    // A regular file stands where a parent folder is needed, so making the folder fails whatever
    // the user's permissions are.
    guard.acquire(file / "sub");
    FAIL() << "expected an error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
  }
  // A failed attempt leaves the guard as it began, holding nothing.
  EXPECT_EQ(guard.descriptor(), -1);
}

// --- the twin among the running copies ---

WallTime at(int seconds) { return WallTime(std::chrono::seconds(1'000'000 + seconds)); }

RunningApplication app(pid_t pid, std::optional<std::string> identifier, std::optional<WallTime> launched,
                       bool terminated = false) {
  return RunningApplication{.pid = pid, .bundleIdentifier = std::move(identifier), .launchDate = launched,
                            .terminated = terminated, .address = {}};
}

TEST(RunningTwinInstance, picksTheFirstOlderCopyUnderTheFourIdentifiers) {
  // The preview's own identifier is not among those that count as twins, yet a preview still finds
  // the other copies.
  const auto self = app(500, "com.brenwick.koravovoice.preview", at(100));
  struct Case {
    const char* name;
    std::vector<RunningApplication> running;
    std::optional<pid_t> expected;
  };
  const Case cases[] = {
      {"nothing running", {}, std::nullopt},
      {"this process itself", {app(500, "com.brenwick.koravovoice", at(1))}, std::nullopt},
      {"older release build", {app(400, "com.brenwick.koravovoice", at(50))}, 400},
      {"former product name", {app(401, "com.brenwick.tandel", at(50))}, 401},
      {"former development variant", {app(402, "com.brenwick.tandel.dev", at(50))}, 402},
      {"a running preview is never a twin", {app(403, "com.brenwick.koravovoice.preview", at(50))}, std::nullopt},
      {"no identifier", {app(404, std::nullopt, at(50))}, std::nullopt},
      {"terminated", {app(405, "com.brenwick.koravovoice", at(50), true)}, std::nullopt},
      {"newer copy is passed over", {app(406, "com.brenwick.koravovoice", at(150))}, std::nullopt},
      {"newer then older: the older", {app(406, "com.brenwick.koravovoice", at(150)),
                                       app(407, "com.brenwick.koravovoice.dev", at(60))}, 407},
      {"launch dates win over pids", {app(900, "com.brenwick.koravovoice", at(10))}, 900},
      {"equal dates: the smaller pid", {app(499, "com.brenwick.koravovoice", at(100)),
                                        app(501, "com.brenwick.koravovoice.dev", at(100))}, 499},
      {"no date: the smaller pid", {app(501, "com.brenwick.koravovoice", std::nullopt),
                                    app(498, "com.brenwick.koravovoice", std::nullopt)}, 498},
  };
  for (const auto& c : cases) {
    // Against pid 500 launched at 100: a copy launched at 150 is passed over and one at 60 chosen.
    // At an equal 100, pid 499 counts as older and 501 does not. A copy launched at 10 wins
    // although its pid is 900.
    const auto twin = runningTwinInstance(c.running, self, twinBundleIdentifiers());
    EXPECT_EQ(twin ? std::optional<pid_t>(twin->pid) : std::nullopt, c.expected) << c.name;
  }
}

TEST(RunningTwinInstance, aSelfWithoutLaunchDateIsJudgedByPid) {
  const auto self = app(500, "com.brenwick.koravovoice", std::nullopt);
  // With no launch date for this process the dates 1 and 999 decide nothing: pid 600 is above 500
  // and passed over, pid 300 is below it and chosen.
  const std::vector<RunningApplication> running{app(600, "com.brenwick.koravovoice.dev", at(1)),
                                                app(300, "com.brenwick.koravovoice.dev", at(999))};
  const auto twin = runningTwinInstance(running, self, twinBundleIdentifiers());
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->pid, 300);
}

}  // namespace
}  // namespace koravo
