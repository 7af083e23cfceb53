/*
 * Exercises the debug log through real files in temporary folders: line format, time stamps,
 * redaction, permissions, rotation, failures and concurrent writers. The fixture holds a manual
 * clock at one instant, so the bytes around a message do not vary and `lineBytes` can turn a
 * message length into an exact file size. The rotation tests build messages from that number to
 * land on the limit or just past it. Tests of unwritable paths go on to log through the same
 * object once the obstacle is gone, to show that it recovers.
 */
#include "KoravoCore/log/debug_log.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/returns_within.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using namespace std::chrono_literals;

// 2026-12-15 04:40:27.123 UTC.
WallTime fixedTime() { return WallTime(std::chrono::milliseconds(1797309627123LL)); }

// Sets TZ for the life of the object and makes the C library read it again both ways.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all, a state the destructor can restore only with unsetenv.
  std::optional<std::string> previous_;
};

class DebugLogTest : public ::testing::Test {
 protected:
  DebugLogTest() { clock.setWallTime(fixedTime()); }
  // Two levels below the temporary folder and not created here, so a log's first line has to make
  // both directories.
  fs::path folder() const { return dir.path() / "state" / "Koravo Voice Preview"; }
  fs::path file(const char* name = "debug.log") const { return folder() / name; }
  // The bytes one line from a.cpp:1 takes for a message of `messageBytes` bytes (the clock fixes the
  // timestamp, so every such line has the same prefix).
  std::size_t lineBytes(std::size_t messageBytes) {
    // Zero means not measured yet. The probe logs an empty message, so its file size is the prefix
    // plus the closing newline, and lineBytes(5) is that size plus 5.
    if (prefixBytes == 0) {
      test::TempDir probeDir;
      DebugLog probe(probeDir.path(), clock);
      probe.log("", "a.cpp", 1);
      prefixBytes = fs::file_size(probeDir.path() / "debug.log");
    }
    return prefixBytes + messageBytes;
  }
  std::size_t prefixBytes = 0;
  test::ManualScheduler clock;
  test::TempDir dir;
};

// POSIX zone texts count hours west of Greenwich, so "JST-9" is nine hours ahead and 04:40 UTC
// prints as 13:40+0900. The newline inside the message is kept as it is.
TEST_F(DebugLogTest, LineFormat) {
  TimeZone tz("JST-9");
  DebugLog log(folder(), clock);
  log.log("[DC] 録音を始めた\n二行目", "/src/app/dictation/dictation_controller.cpp", 42);
  const std::string expected = "[2026-12-15 13:40:27.123+0900] [pid=" + std::to_string(getpid()) +
                               "] [dictation_controller:42] [DC] 録音を始めた\n二行目\n";
  EXPECT_EQ(readFile(file()), expected);
}

TEST_F(DebugLogTest, TheSharedLogRecordsTheCallersFileAndLine) {
  DebugLog& shared = DebugLog::shared();
  // The shared log outlives this test, so its folder is put back before the expectation, and later
  // lines do not go to this temporary folder.
  const auto previous = shared.folder();
  shared.setFolder(folder());
  // The debugLog call has to stay directly below this statement: the expected number is this line
  // plus one, and anything put between them breaks the match.
  const auto line = __LINE__ + 1;
  debugLog("[Test] 共有ログ");
  shared.setFolder(previous);
  EXPECT_NE(readFile(file()).find("] [debug_log_test:" + std::to_string(line) + "] [Test] 共有ログ\n"),
            std::string::npos);
}

// The last path part counts, and ".cpp" is taken out wherever it occurs there: "my.cppx.cpp" loses
// it twice and leaves "myx". A leading dot, as in ".hidden", starts no extension.
TEST(DebugLogFormat, SourceNameIsTheFileNameWithoutItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"Settings/LegacyMigration.swift", "LegacyMigration"},
      {"/work/app/shell/tandel_settings.cpp", "tandel_settings"},
      {"debug_log.h", "debug_log"},
      {"a.cpp.cpp", "a"},
      {"my.cppx.cpp", "myx"},
      {"dir.d/Makefile", "Makefile"},
      {"/x/.hidden", ".hidden"},
      {"", ""},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(DebugLog::sourceName(path), name) << path;
  }
}

// "EST5" is five hours behind, which moves 04:40 to 23:40 of the day before; "NST3:30" checks that
// a negative offset keeps its minutes.
TEST(DebugLogFormat, TimestampIsLocalWithMillisecondsAndNumericOffset) {
  const std::pair<const char*, const char*> cases[] = {
      {"JST-9", "2026-12-15 13:40:27.123+0900"},
      {"UTC0", "2026-12-15 04:40:27.123+0000"},
      {"EST5", "2026-12-14 23:40:27.123-0500"},
      {"IST-5:30", "2026-12-15 10:10:27.123+0530"},
      {"NST3:30", "2026-12-15 01:10:27.123-0330"},
  };
  for (const auto& [tz, text] : cases) {
    TimeZone zone(tz);
    EXPECT_EQ(DebugLog::formatTimestamp(fixedTime()), text) << tz;
  }
  TimeZone zone("UTC0");
  EXPECT_EQ(DebugLog::formatTimestamp(WallTime(std::chrono::milliseconds(1797309627000LL))),
            "2026-12-15 04:40:27.000+0000");
  // The fraction is cut, not rounded: 27.999999 seconds gives .999, where rounding would carry
  // into second 28.
  EXPECT_EQ(DebugLog::formatTimestamp(WallTime(std::chrono::microseconds(1797309627999999LL))),
            "2026-12-15 04:40:27.999+0000");
}

// The marker counts user-perceived characters, not bytes or code points. The joined family emoji
// is one, so with three more characters the count is 4; a kana with its combining mark is 1; CR LF
// is one, so "a\r\nb" gives 3.
TEST(DebugLogRedact, HidesTextUnlessDetailedLoggingIsOn) {
  const std::pair<const char*, const char*> hidden[] = {
      {"", "‹0字›"},
      {"hello", "‹5字›"},
      {"こんにちは", "‹5字›"},
      {"👨‍👩‍👧‍👦が来た", "‹4字›"},
      {"か\u3099", "‹1字›"},
      {"a\r\nb", "‹3字›"},
  };
  for (const auto& [text, marker] : hidden) {
    EXPECT_EQ(DebugLog::redact(text, false), marker) << text;
    EXPECT_EQ(DebugLog::redact(text, true), text);
  }
  EXPECT_EQ(DebugLog::redact("一行目\n二行目", true), "一行目\n二行目");
}

TEST_F(DebugLogTest, FolderAndFileAreCreatedPrivateAndExistingOnesKeepTheirPermissions) {
  DebugLog log(folder(), clock);
  log.log("one", "a.cpp", 1);
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const auto other = dir.path() / "other";
  fs::create_directories(other);
  // Set explicitly because the mode create_directories gives depends on the umask. 0750 differs
  // from the 0700 of a folder the log makes, so a log that reset the mode would show.
  fs::permissions(other, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // The temporary stream closes at the end of the statement, so these 8 bytes are in the file
  // before the log appends to it.
  std::ofstream(other / "debug.log") << "earlier\n";
  fs::permissions(other / "debug.log", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  DebugLog existing(other, clock);
  existing.log("two", "a.cpp", 1);
  EXPECT_EQ(fs::status(other).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(fs::status(other / "debug.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(readFile(other / "debug.log").substr(0, 8), "earlier\n");
}

struct RotationCase {
  const char* name;
  std::uint64_t totalAfterSecondLine;  // bytes debug.log would hold after the second line
  bool rotates;
};

TEST_F(DebugLogTest, RotatesOnlyWhenTheNextLineWouldPassTheLimit) {
  const RotationCase cases[] = {
      {"exactly the limit", DebugLog::kRotationLimit, false},
      {"one byte over", DebugLog::kRotationLimit + 1, true},
      {"far below", 2000, false},
  };
  const std::string japanese = "日本語の文";  // 15 bytes, 5 characters: lines count in bytes
  const auto prefix = lineBytes(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir local;
    DebugLog log(local.path(), clock);
    // The first line opens the file; the second fills it up to the total exactly.
    const std::string first(1000 - prefix, 'x');
    log.log(first, "a.cpp", 1);
    // The first line is 1000 bytes with its prefix and newline, and the second needs `prefix`
    // bytes of its own. For a total of 2000 the message gets 1000 - prefix bytes, so the second
    // line is 1000 bytes again.
    const std::size_t remaining = c.totalAfterSecondLine - 1000 - prefix;
    std::string second;
    while (second.size() + japanese.size() <= remaining) second += japanese;
    // Whole 15-byte phrases leave a gap of 0 to 14 bytes, which ASCII letters close exactly.
    second += std::string(remaining - second.size(), 'y');
    log.log(second, "a.cpp", 1);
    if (c.rotates) {
      EXPECT_EQ(fs::file_size(local.path() / "debug.1.log"), 1000u);
      EXPECT_EQ(fs::file_size(local.path() / "debug.log"), prefix + second.size());
    } else {
      EXPECT_FALSE(fs::exists(local.path() / "debug.1.log"));
      EXPECT_EQ(fs::file_size(local.path() / "debug.log"), c.totalAfterSecondLine);
    }
  }
}

// A log object does not hold its first line against the limit, so a file already 10 bytes too long
// still grows by one line before the second line moves it away.
TEST_F(DebugLogTest, TheFirstLineIsAppendedUncheckedAndTheSecondRotates) {
  fs::create_directories(folder());
  const std::string big(DebugLog::kRotationLimit + 10, 'o');
  std::ofstream(file(), std::ios::binary) << big;
  DebugLog log(folder(), clock);
  log.log("first", "a.cpp", 1);
  EXPECT_FALSE(fs::exists(file("debug.1.log")));
  EXPECT_EQ(fs::file_size(file()), big.size() + lineBytes(5));
  log.log("second", "a.cpp", 1);
  EXPECT_EQ(fs::file_size(file("debug.1.log")), big.size() + lineBytes(5));
  EXPECT_EQ(readFile(file()).find("second\n") + 7, fs::file_size(file()));
  EXPECT_EQ(fs::file_size(file()), lineBytes(6));
}

// Nothing is cut or dropped for its size: "small" moves to debug.1.log and the oversize message is
// written whole into the new file.
TEST_F(DebugLogTest, ALineLongerThanTheLimitRotatesFirstAndLandsAlone) {
  DebugLog log(folder(), clock);
  log.log("small", "a.cpp", 1);
  const std::string huge(DebugLog::kRotationLimit + 5, 'h');
  log.log(huge, "a.cpp", 1);
  EXPECT_EQ(fs::file_size(file("debug.1.log")), lineBytes(5));
  EXPECT_EQ(fs::file_size(file()), lineBytes(huge.size()));
  // The next line goes past the limit again and rotates the huge one away.
  log.log("after", "a.cpp", 1);
  EXPECT_EQ(fs::file_size(file("debug.2.log")), lineBytes(5));
  EXPECT_EQ(fs::file_size(file("debug.1.log")), lineBytes(huge.size()));
  EXPECT_EQ(fs::file_size(file()), lineBytes(5));
}

TEST_F(DebugLogTest, ThreeRotationsKeepTwoOlderGenerations) {
  DebugLog log(folder(), clock);
  // Prefix, newline and this text add up to the limit exactly. The generation letter replaces the
  // first byte of it, so the length stays the same.
  const std::string fill(DebugLog::kRotationLimit - lineBytes(0), 'f');
  for (char generation : {'A', 'B', 'C', 'D'}) {
    log.log(std::string(1, generation) + fill.substr(1), "a.cpp", 1);
  }
  // Each line fills a file exactly, so each next line rotated once: three rotations.
  auto firstMessageChar = [&](const char* name) {
    const auto text = readFile(file(name));
    // lineBytes(0) includes the newline that ends the line, so the first byte of the message sits
    // one index lower.
    return text.at(lineBytes(0) - 1);
  };
  EXPECT_EQ(firstMessageChar("debug.log"), 'D');
  EXPECT_EQ(firstMessageChar("debug.1.log"), 'C');
  EXPECT_EQ(firstMessageChar("debug.2.log"), 'B');
  // The line starting with 'A' would be the third older generation; the last rotation dropped it.
  EXPECT_FALSE(fs::exists(file("debug.3.log")));
}

TEST_F(DebugLogTest, ALogThatCannotBeWrittenLosesTheLineAndRecovers) {
  const auto blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "a file where the folder should be";
  // A regular file cannot hold a subfolder, so creating "logs" fails until the blocker is removed.
  // The same object then tries again, and the lost line is not held back for later.
  DebugLog log(blocker / "logs", clock);
  log.log("lost", "a.cpp", 1);  // must not throw or crash
  fs::remove(blocker);
  log.log("kept", "a.cpp", 1);
  const auto text = readFile(blocker / "logs" / "debug.log");
  EXPECT_EQ(text.find("lost"), std::string::npos);
  EXPECT_NE(text.find("kept\n"), std::string::npos);
}

// What stands where "debug.log" should be: the log neither waits on it nor writes into it, says so once
// on standard error, and writes again as soon as a file can be opened there.
TEST_F(DebugLogTest, ABadFileInPlaceOfTheLogIsLeftAloneAndSaidOnce) {
  const test::UnreadableCase cases[] = {
      {"a folder", test::Unreadable::directory},
      {"a FIFO", test::Unreadable::fifo},
      {"a file without write permission", test::Unreadable::noPermission},
      {"a dangling link", test::Unreadable::danglingLink},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.name);
    fs::remove_all(folder());
    test::PermissionBitsHold bits;
    if (const auto skip = test::plantUnreadable(file(), bad.kind)) {
      std::cout << "skipped " << bad.name << ": " << *skip << "\n";
      continue;
    }
    DebugLog log(folder(), clock);
    testing::internal::CaptureStderr();
    // Opening a FIFO for writing blocks while it has no reader, so the calls run under a time
    // limit and a log that waits fails the test instead of hanging it.
    const bool returned = test::returnsWithin([&] {
      // Capabilities belong to a thread: this one meets the permission bits too.
      test::PermissionBitsHold workerBits;
      log.log("lost one", "a.cpp", 1);
      log.log("lost two", "a.cpp", 2);
    });
    // Taken before the assertion below, which leaves the test when it fails; the capture of
    // standard error must have ended by then.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned) << "the log waited on " << bad.name;
    EXPECT_TRUE(test::holdsPlanted(file(), bad.kind));
    EXPECT_EQ(said.find("debug log: cannot write " + file().string()), 0u) << said;
    // The first newline is also the last byte, so two lost lines produced a single message.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;

    fs::remove_all(file());
    log.log("kept", "a.cpp", 3);
    const std::string text = readFile(file());
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("kept\n"), std::string::npos);
  }
}

TEST_F(DebugLogTest, AFifoWithAReaderIsNotWrittenInto) {
  fs::create_directories(folder());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  // Non-blocking, so that open returns without a writer and the read below cannot hang. With this
  // reader present a writer could open the pipe at once, so the log has to look at the file type.
  const int reader = ::open(file().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DebugLog log(folder(), clock);
  testing::internal::CaptureStderr();
  log.log("not for the pipe", "a.cpp", 1);
  const std::string said = testing::internal::GetCapturedStderr();
  char byte;
  // Both outcomes mean no data: 0 when no writer has the pipe open, -1 when one does but wrote
  // nothing.
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
}

TEST_F(DebugLogTest, LinesFromManyThreadsNeverInterleave) {
  DebugLog log(folder(), clock);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        log.log("[T] thread " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(50, 'a' + t),
                "a.cpp", 7);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(readFile(file()));
  // The back-reference asks for 49 more copies of the captured letter, 50 in all, so a line with
  // another thread's bytes in it does not match. One digit and the letters a to h fit at most
  // eight threads.
  const std::regex pattern(R"(\[[^\]]+\] \[pid=\d+\] \[a:7\] \[T\] thread (\d) line \d+ ([a-h])\2{49})");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
    EXPECT_EQ(match[2].str()[0], 'a' + std::stoi(match[1].str()));
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(DebugLogTest, InvalidUtf8IsWrittenAsReplacementCharacters) {
  DebugLog log(folder(), clock);
  // The byte 0xFF occurs nowhere in valid UTF-8; it becomes U+FFFD, three bytes in the file. The
  // space after the escape matters, since a hex escape would swallow the "b" that follows.
  log.log(std::string("bad \xff byte"), "a.cpp", 1);
  EXPECT_NE(readFile(file()).find("bad \xEF\xBF\xBD byte\n"), std::string::npos);
}

TEST(DebugLogLegacy, RemovesTheLegacyFileAndIgnoresAMissingOne) {
  test::TempDir dir;
  const auto legacy = dir.path() / "tandel-debug.log";
  std::ofstream(legacy) << "old";
  // The path is a parameter, so the test works on a file of its own and only compares the real
  // location as text. The second call must accept that the file is gone.
  DebugLog::removeLegacyLog(legacy);
  EXPECT_FALSE(fs::exists(legacy));
  DebugLog::removeLegacyLog(legacy);
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(DebugLog::kLegacyLogPath, "/tmp/tandel-debug.log");
}

}  // namespace
}  // namespace koravo
