// What a test binary, run as CTest runs one, leaves on its output when a test crashes: the name of that test,
// once, and still the sanitizer's own report of the crash; with either test main.
#include "tests/support/crash_report.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>

namespace koravo {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(CrashReport, aCrashNamesItsTestOnceAndKeepsTheSanitizersReport) {
  const std::string inTheTest = "crashed in Crashing.crashesAsTold\n";
  struct Case {
    const char* kind;
    std::string named;
    // What the sanitizer says of it besides.
    std::string report;
  };
  const Case cases[] = {
      {"null", inTheTest, "ERROR: AddressSanitizer: SEGV"},
      {"thread", inTheTest, "ERROR: AddressSanitizer: SEGV"},
      {"abort", inTheTest, ""},
      {"overflow", inTheTest, "ERROR: AddressSanitizer: heap-buffer-overflow"},
      {"after", "crashed after Crashing.passesAfter, outside any test\n", "ERROR: AddressSanitizer: SEGV"},
  };
  for (const char* binary : {KORAVO_CRASHING_CORE_TESTS, KORAVO_CRASHING_QT_TESTS}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(binary) + ", " + c.kind);
#if !defined(__SANITIZE_ADDRESS__)
      // Without the sanitizer an overflow goes unseen, and there is no report to keep.
      if (std::string(c.kind) == "overflow") continue;
      const std::string report;
#else
      const std::string& report = c.report;
#endif
      QProcess run;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("KORAVO_CRASH"), QString::fromLatin1(c.kind));
      run.setProcessEnvironment(env);
      run.setProcessChannelMode(QProcess::MergedChannels);
      // As CTest runs a unit test binary: passing tests print nothing.
      run.start(QString::fromLatin1(binary), {QStringLiteral("--gtest_brief=1")});
      ASSERT_TRUE(run.waitForFinished(120000));
      const std::string output = run.readAll().toStdString();
      EXPECT_TRUE(run.exitStatus() == QProcess::CrashExit || run.exitCode() != 0) << "the crash went unnoticed";
      EXPECT_EQ(occurrences(output, "\ncrashed "), 1u) << output;
      EXPECT_NE(output.find("\n" + c.named), std::string::npos) << output;
      if (!report.empty()) {
        EXPECT_NE(output.find(report), std::string::npos) << output;
      }
    }
  }
}

}  // namespace
}  // namespace koravo
