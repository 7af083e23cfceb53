// Integration tests call this for each outside service they need: on a developer machine without the
// service the test is skipped, but under CI (KORAVO_REQUIRE_INTEGRATION=1) a missing service fails it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace koravo::test {

inline bool integrationRequired() {
  const char* v = std::getenv("KORAVO_REQUIRE_INTEGRATION");
  return v != nullptr && std::string(v) == "1";
}

}  // namespace koravo::test

// Use at the top of a test body: returns from the test when the service is absent.
#define requireService(available, what)                                                    \
  do {                                                                                     \
    if (!(available)) {                                                                    \
      if (::koravo::test::integrationRequired()) {                                         \
        FAIL() << "required service unavailable: " << (what);                              \
      } else {                                                                             \
        GTEST_SKIP() << "service unavailable: " << (what);                                 \
      }                                                                                    \
    }                                                                                      \
  } while (0)
