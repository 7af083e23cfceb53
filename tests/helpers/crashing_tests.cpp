// Tests that crash on purpose, as KORAVO_CRASH tells: the test binary that the crash report's own test runs,
// with each of the test mains, the way CTest runs a unit test binary. Without KORAVO_CRASH nothing crashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string told() {
  const char* kind = std::getenv("KORAVO_CRASH");
  return kind != nullptr ? kind : "";
}

void writeThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

void crash(const std::string& kind) {
  if (kind == "null") writeThroughNull();
  if (kind == "thread") std::thread(writeThroughNull).join();
  if (kind == "abort") std::abort();
  if (kind == "overflow") {
    char* block = new char[4];
    volatile char* past = block + 4;
    *past = 1;
    delete[] block;
  }
}

// Crashes after every test has run, outside any.
class CrashingEnvironment : public testing::Environment {
  void TearDown() override {
    if (told() == "after") writeThroughNull();
  }
};
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new CrashingEnvironment);

TEST(Crashing, passesBefore) { SUCCEED(); }
TEST(Crashing, crashesAsTold) { crash(told()); }
TEST(Crashing, passesAfter) { SUCCEED(); }

}  // namespace
