/*
 * Drives a crash report writer with payloads from a fake metrics service and checks the files and
 * log lines that result. The fixture subscribes the writer to the service in SetUp, so a delivery
 * reaches it without the test calling it, and the manual scheduler supplies the time that goes
 * into the file names. Log lines land in a vector, except in the debug log test, which passes
 * debugLogSink. The test of failing writes calls write directly in a child process without
 * privileges and judges it by the returned status.
 */
#include "app/shell/crash_reports.h"

#include "platform/fake/fake_metric_reports.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_child.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

namespace koravo {
namespace {

namespace fs = std::filesystem;
using Diagnostic = MetricReports::DiagnosticPayload;

// The mask drops the file type bits, so folders and regular files both compare against plain
// values such as 0700. If stat fails, the zeroed struct yields 0 beside the recorded failure.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}
// Opening the folder with an error code makes a missing one come back as an empty map instead of
// an exception. Keying by name makes comparisons independent of directory order.
std::map<std::string, std::string> files(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::ifstream in(it->path(), std::ios::binary);
    out[it->path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

class CrashReportsTest : public testing::Test {
 protected:
  void SetUp() override {
    // 2026-12-15T04:40:27.6Z: the fraction is dropped.
    scheduler.setWallTime(WallTime(std::chrono::milliseconds(1797309627600)));
    service.addSubscriber(reports.subscriber());
  }

  test::TempDir dir;
  test::ManualScheduler scheduler;
  std::vector<std::string> lines;
  // Its initializer uses dir and scheduler and its callback appends to lines, so all three have to
  // be declared before it.
  CrashReports reports{dir / "logs", scheduler, [this](const std::string& line) { lines.push_back(line); }};
  fake::FakeMetricReports service;
};

TEST_F(CrashReportsTest, eachPayloadIsKeptAsItCameUnderItsKindAndTime) {
  EXPECT_EQ(CrashReports::fileName("metric", scheduler.wallNow()), "metric-2026-12-15T04-40-27Z.json");
  // Nothing is made before the first payload.
  EXPECT_FALSE(fs::exists(dir / "logs"));

  service.deliverMetrics({R"({"a":1})"});
  // A metric payload is stored without a log line; a diagnostic one gets a line with the two
  // counts given after its JSON.
  EXPECT_TRUE(lines.empty());
  // Moves the clock from 04:40:27.6 to 04:40:28.6, hence 28Z in the diagnostic's name.
  scheduler.advance(std::chrono::seconds(1));
  service.deliverDiagnostics({Diagnostic{R"({"crash":[1,2]})", 2, 0}, Diagnostic{"{}", 0, 0}});
  EXPECT_EQ(lines, (std::vector<std::string>{"[Metrics] 診断を受け取った（クラッシュ 2 件・固まり 0 件）",
                                             "[Metrics] 診断を受け取った（クラッシュ 0 件・固まり 0 件）"}));
  // Two of a kind in the same second share a name: the later one is kept.
  EXPECT_EQ(files(dir / "logs" / "metrics"),
            (std::map<std::string, std::string>{{"metric-2026-12-15T04-40-27Z.json", R"({"a":1})"},
                                                {"diagnostic-2026-12-15T04-40-28Z.json", "{}"}}));
  // The owner alone may enter the folder and read or write the reports in it.
  EXPECT_EQ(modeOf(dir / "logs" / "metrics"), 0700u);
  EXPECT_EQ(modeOf(dir / "logs" / "metrics" / "metric-2026-12-15T04-40-27Z.json"), 0600u);

  // Files accumulate: a later day adds its own.
  scheduler.advance(std::chrono::hours(24));
  service.deliverMetrics({"{}"});
  // The clock now reads 2026-12-16T04:40:28, so this metric takes a fresh name beside the two
  // files already there.
  EXPECT_EQ(files(dir / "logs" / "metrics").size(), 3u);
}

// In the debug log each line names the line of this service that wrote it.
TEST_F(CrashReportsTest, debugLogLinesNameTheLineThatWroteThem) {
  test::DebugLogLines log(dir / "debug");
  const fs::path logs = dir / "blocked";
  fs::create_directories(logs);
  // A regular file where the metrics folder belongs makes the save fail, which adds a second line
  // after the one on receipt.
  std::ofstream(logs / "metrics") << "x";
  CrashReports writer(logs, scheduler, debugLogSink());
  fake::FakeMetricReports reporting;
  reporting.addSubscriber(writer.subscriber());
  reporting.deliverDiagnostics({Diagnostic{"{}", 1, 0}});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[Metrics] 診断を受け取った"), std::string::npos);
  EXPECT_NE(lines[1].find("[Metrics] 保存できなかった"), std::string::npos);
  for (const auto& line : lines) EXPECT_EQ(test::loggedSource(line), "crash_reports") << line;
  EXPECT_NE(test::loggedPlace(lines[0]), test::loggedPlace(lines[1]));
}

TEST_F(CrashReportsTest, aReportThatCannotBeWrittenIsNotTakenForWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& logs)> block;
  };
  const std::vector<Case> cases = {
      {"folder is a file", [](const fs::path& logs) { std::ofstream(logs / "metrics") << "x"; }},
      {"folder read-only",
       [](const fs::path& logs) {
         fs::create_directories(logs / "metrics");
         ::chmod((logs / "metrics").c_str(), 0500);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir logs;
    c.block(logs.path());
    // Root ignores permission bits, so the read-only case can fail only for an ordinary user. The
    // lambda answers by number: 1 when write gave no error, 2 when the log line was not the
    // expected one, 0 when both were right.
    const int status = test::runUnprivileged([&] {
      std::vector<std::string> logged;
      CrashReports writer(logs.path(), scheduler, [&](const std::string& line) { logged.push_back(line); });
      const auto error = writer.write("{}", "metric");
      if (!error) return 1;
      if (logged != std::vector<std::string>{"[Metrics] 保存できなかった: metric-2026-12-15T04-40-27Z.json（" +
                                             error.message() + "）"}) {
        return 2;
      }
      return 0;
    });
    EXPECT_EQ(status, 0);
    ::chmod((logs / "metrics").c_str(), 0700);
  }
}

}  // namespace
}  // namespace koravo
