/*
 * Pins how readRegularFile and checkRegularFile answer for whatever may stand at a path: a folder,
 * a FIFO, a broken link, nothing at all, a file too large, or a file that reports no size. Most
 * tests build the path in a fresh temporary folder, read it under a byte limit, and ask the check
 * for the same verdict without the contents. Failures come back as a FileReadError value, and the
 * tests for refused kinds and sizes also guard against blocking, changing what is there, or
 * loading it.
 */
#include "KoravoCore/support/regular_file.h"

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_child.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>


namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::Unreadable;

// Above every file these tests read.
constexpr std::uintmax_t kLimit = 1024 * 1024;

TEST(RegularFile, WhateverStandsInTheFilesPlaceIsAnErrorValueNeverAWait) {
  struct Case {
    const char* name;
    Unreadable kind;
    FileReadError error;
    const char* reason;
  };
  const Case cases[] = {
      {"folder", Unreadable::directory, FileReadError::notRegularFile, "not a regular file"},
      {"FIFO", Unreadable::fifo, FileReadError::notRegularFile, "not a regular file"},
      {"dangling link", Unreadable::danglingLink, FileReadError::cannotOpen,
       "the file cannot be opened (No such file or directory)"},
  };
  for (const Case& c : cases) {
    test::TempDir dir{"rf"};
    const fs::path path = dir / "file.json";
    SCOPED_TRACE(c.name);
    // A true result here means the planting itself failed, so the case stops before it can judge
    // the reader on the wrong kind of path.
    ASSERT_FALSE(test::plantUnreadable(path, c.kind));
    const FileContents read = readRegularFile(path, kLimit);
    EXPECT_EQ(read.error, c.error);
    EXPECT_TRUE(read.bytes.empty());
    // The check must agree with the read for the same path and limit, so a caller can ask first
    // and get the same answer.
    EXPECT_EQ(checkRegularFile(path, kLimit), c.error);
    EXPECT_EQ(read.reason(), c.reason);
    EXPECT_TRUE(test::holdsPlanted(path, c.kind)) << "reading changes nothing";
  }
}

// Run where permission bits hold even for root.
TEST(RegularFile, AFileItMayNotOpenIsPresentButUnreadable) {
  test::TempDir dir{"rf"};
  const fs::path path = dir / "file.json";
  test::writeFile(path, "{}");
  fs::permissions(path, fs::perms::none);
  // The callback reports through its return value: 1 if the read gave another error, 2 if the
  // check did, 0 if both said cannotOpen.
  const int status = test::runUnprivileged([&] {
    const FileContents read = readRegularFile(path, kLimit);
    if (read.error != FileReadError::cannotOpen) return 1;
    if (checkRegularFile(path, kLimit) != FileReadError::cannotOpen) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(RegularFile, AFifoWithAWriterIsRefusedWithoutTakingItsBytes) {
  test::TempDir dir{"rf"};
  const fs::path path = dir / "pipe";
  ASSERT_FALSE(test::plantUnreadable(path, Unreadable::fifo));
  // Opening with O_RDWR holds both ends of the pipe, so this neither waits for a reader nor needs
  // a second descriptor to look at the bytes later. O_NONBLOCK makes the final read fail instead
  // of hanging if the bytes were taken.
  const int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "{}", 2), 2);
  EXPECT_EQ(readRegularFile(path, kLimit).error, FileReadError::notRegularFile);
  char left[2];
  EXPECT_EQ(::read(writer, left, 2), 2) << "the bytes stay in the pipe";
  ::close(writer);
}

TEST(RegularFile, NothingAtThePathIsMissingRatherThanUnreadable) {
  test::TempDir dir{"rf"};
  test::writeFile(dir / "plain", "x");
  // The three paths fail in different ways: no such name, no such parent folder, and a parent that
  // is a plain file. All must count as missing, unlike a dangling link, where an entry does exist.
  for (const fs::path& path : {dir / "absent.json", dir / "no-folder" / "absent.json", dir / "plain" / "below"}) {
    SCOPED_TRACE(path.string());
    const FileContents read = readRegularFile(path, kLimit);
    EXPECT_EQ(read.error, FileReadError::missing);
    EXPECT_EQ(checkRegularFile(path, kLimit), FileReadError::missing);
  }
}

TEST(RegularFile, ReadsTheWholeFileThroughLinksUpToTheLimit) {
  test::TempDir dir{"rf"};
  std::string big(200'000, 'a');
  big.back() = 'z';
  test::writeFile(dir / "big", big);
  test::writeFile(dir / "empty", "");
  fs::create_symlink(dir / "big", dir / "link");

  EXPECT_EQ(readRegularFile(dir / "big", kLimit).bytes, big);
  EXPECT_EQ(readRegularFile(dir / "link", kLimit).bytes, big);
  // The limit is inclusive: 200,000 bytes pass a limit of 200,000 and are refused at 199,999, with
  // no partial contents.
  EXPECT_EQ(readRegularFile(dir / "big", big.size()).bytes, big);
  const FileContents over = readRegularFile(dir / "big", big.size() - 1);
  EXPECT_EQ(over.error, FileReadError::tooLarge);
  EXPECT_TRUE(over.bytes.empty());
  const FileContents empty = readRegularFile(dir / "empty", kLimit);
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.bytes, "");
  EXPECT_EQ(checkRegularFile(dir / "link", kLimit), FileReadError::none);
}

// A file above the limit is judged by its size: a sparse file of 8 GiB is refused at once, unread.
TEST(RegularFile, AFileAboveTheLimitIsRefusedBeforeAnyByteIsRead) {
  test::TempDir dir{"rf"};
  const fs::path path = dir / "huge";
  test::writeFile(path, "");
  // Growing the file this way sets its size without writing data. The shift is done in uintmax_t
  // because 8 << 30 does not fit in a 32-bit int.
  fs::resize_file(path, std::uintmax_t{8} << 30);
  const FileContents read = readRegularFile(path, kLimit);
  EXPECT_EQ(read.error, FileReadError::tooLarge);
  EXPECT_EQ(read.reason(), "the file is too large");
  EXPECT_EQ(checkRegularFile(path, kLimit), FileReadError::tooLarge);
  // Only the check runs with the raised limit, since a read would have to load all 8 GiB.
  EXPECT_EQ(checkRegularFile(path, std::uintmax_t{8} << 30), FileReadError::none);
}

// Files of the kernel give no size and still have content; the limit holds for them as well.
TEST(RegularFile, FilesThatReportNoSizeAreReadToTheirEnd) {
  const FileContents own = readRegularFile("/proc/self/cmdline", kLimit);
  ASSERT_TRUE(own.ok()) << describe(own.error);
  EXPECT_FALSE(own.bytes.empty());
  // The reported size of 0 would pass any limit, so this refusal has to come from counting bytes
  // during the read.
  EXPECT_EQ(readRegularFile("/proc/self/cmdline", 1).error, FileReadError::tooLarge);
}

}  // namespace
}  // namespace koravo
