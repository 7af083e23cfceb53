#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/serial_queue.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;

TEST(ManualScheduler, FiresDueTimersInOrderIncludingOnesScheduledWhileFiring) {
  test::ManualScheduler s;
  std::vector<int> fired;
  s.schedule(300ms, [&] { fired.push_back(2); });
  s.schedule(100ms, [&] {
    fired.push_back(1);
    s.schedule(100ms, [&] { fired.push_back(3); });  // due at 200ms
  });
  const auto cancelled = s.schedule(150ms, [&] { fired.push_back(99); });
  s.cancel(cancelled);
  const auto start = s.now();

  s.advance(250ms);
  EXPECT_EQ(fired, (std::vector<int>{1, 3}));
  EXPECT_EQ(s.now() - start, 250ms);

  s.advance(50ms);
  EXPECT_EQ(fired, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(ManualScheduler, EqualDueTimesKeepSchedulingOrder) {
  test::ManualScheduler s;
  std::vector<int> fired;
  for (int i = 0; i < 5; ++i) s.schedule(1s, [&, i] { fired.push_back(i); });
  s.advance(1s);
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(CancellationToken, CopiesShareTheFlag) {
  CancellationToken a;
  CancellationToken b = a;
  EXPECT_FALSE(b.isCancelled());
  a.cancel();
  EXPECT_TRUE(b.isCancelled());
  EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(CancellationToken, CallbacksRunOnceAndNotAfterTheirRegistrationIsGone) {
  CancellationToken token;
  int kept = 0;
  int dropped = 0;
  auto registration = token.onCancel([&kept] { ++kept; });
  { auto gone = token.onCancel([&dropped] { ++dropped; }); }
  token.cancel();
  token.cancel();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  int late = 0;
  auto afterwards = token.onCancel([&late] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(SerialQueue, RunsJobsInOrderOnOneWorker) {
  std::vector<int> order;
  {
    SerialQueue q("test.queue");
    for (int i = 0; i < 100; ++i) q.async([&order, i] { order.push_back(i); });
    EXPECT_TRUE(q.sync([&q] { return q.isCurrent(); }));
    EXPECT_FALSE(q.isCurrent());
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// The caller of sync may wake while the worker is still inside the job's task: the task must outlive both.
// AddressSanitizer reports a task freed by its caller.
TEST(SerialQueue, AWaitedJobsTaskOutlivesTheCallerThatWokeUp) {
  SerialQueue q("test.queue");
  for (int i = 0; i < 2'000; ++i) {
    const std::string captured(512, static_cast<char>('a' + i % 26));
    const std::string result = q.sync([captured] { return captured + "!"; });
    ASSERT_EQ(result.size(), 513u);
  }
}

// A copy being written is locked from the first byte to its rename, so a later start's clean-up never takes
// it for a leftover. Watched from the folder: each write is large enough to be seen while it goes on.
TEST(AtomicFile, ACopyIsLockedWhileItIsWritten) {
  test::TempDir dir;
  const auto target = dir.path() / "doc.json";
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MODIFY), 0);
  const std::string bytes(48 * 1024 * 1024, 'x');
  int seenLocked = 0;
  for (int attempt = 0; attempt < 5 && seenLocked == 0; ++attempt) {
    std::error_code written;
    std::thread writer([&] { written = AtomicFile::write(target, bytes); });
    alignas(inotify_event) char buffer[4096];
    if (::read(watch, buffer, sizeof buffer) <= 0) {
      writer.join();
      FAIL() << "no write was seen";
    }
    const auto* event = reinterpret_cast<const inotify_event*>(buffer);
    const auto copy = dir.path() / event->name;
    const int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      EXPECT_NE(copy, target);
      EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), -1) << "the copy being written is not locked";
      EXPECT_EQ(errno, EWOULDBLOCK);
      close(fd);
      ++seenLocked;
    }
    writer.join();
    EXPECT_FALSE(written) << written.message();
    // What the rename and the reads left in the queue.
    while (true) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 0) <= 0) break;
      if (::read(watch, buffer, sizeof buffer) <= 0) break;
    }
  }
  close(watch);
  EXPECT_EQ(seenLocked, 1) << "every write was over before its copy could be opened";
  EXPECT_EQ(test::readFile(target).size(), bytes.size());
}

// A leftover that cannot be removed is reported, so the next write knows to try again.
TEST(AtomicFile, ALeftoverThatCannotBeRemovedIsReported) {
  test::TempDir dir;
  const auto target = dir.path() / "doc.json";
  const auto leftover = dir.path() / ".doc.json.Ab12Cd";
  test::writeFile(leftover, "{}");
  const int fd = open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  // An immutable file cannot be unlinked, by root either.
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
    close(fd);
    GTEST_SKIP() << "this folder cannot make a file immutable: " << std::strerror(errno);
  }
  EXPECT_FALSE(AtomicFile::removeLeftovers(target));
  EXPECT_TRUE(std::filesystem::exists(leftover));
  flags &= ~FS_IMMUTABLE_FL;
  ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  close(fd);
  EXPECT_TRUE(AtomicFile::removeLeftovers(target));
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

}  // namespace
}  // namespace koravo
