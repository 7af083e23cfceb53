// Test main for tests that need Qt: an offscreen platform unless the environment chose one, one
// application object for the whole run, and a crash that names its test.
#include "app/support/sleep.h"
#include "tests/support/crash_report.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  koravo::test::nameTheTestOnCrash();
  int status = 0;
  {
    QApplication app(argc, argv);
    status = RUN_ALL_TESTS();
    // Sleeps cancelled after the last turn of the event loop end here, as at the application's exit.
    koravo::finishCancelledSleeps();
  }
  koravo::test::stopNamingTests();
  // Qt Multimedia's PulseAudio engine can fail an assertion of libpulse while static objects are torn
  // down at exit, after every test has passed; the results are in, so the process ends here. Leaks are
  // still checked first.
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::fflush(nullptr);
  std::_Exit(status);
}
