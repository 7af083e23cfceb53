// Test main for the core library's tests: GoogleTest's own, and a crash that names its test.
#include "tests/support/crash_report.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  koravo::test::nameTheTestOnCrash();
  const int status = RUN_ALL_TESTS();
  koravo::test::stopNamingTests();
  return status;
}
