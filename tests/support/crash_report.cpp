#include "tests/support/crash_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace koravo::test {
namespace {

// A signal handler may only write(2) what is ready: the line is made when a test starts, in the one of two
// buffers that is not in force, and then put in force.
constexpr std::size_t kLineSize = 1024;
char lines[2][kLineSize];
std::size_t lengths[2];
std::atomic<int> inForce{-1};
std::atomic_flag told = ATOMIC_FLAG_INIT;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
struct sigaction before[NSIG];

void publish(const std::string& line) {
  const int next = inForce.load() == 0 ? 1 : 0;
  lengths[next] = std::min(line.size(), kLineSize);
  std::memcpy(lines[next], line.data(), lengths[next]);
  inForce.store(next);
}

void tell() {
  if (told.test_and_set()) return;
  const int line = inForce.load();
  if (line < 0) return;
  const ssize_t written = ::write(STDERR_FILENO, lines[line], lengths[line]);
  static_cast<void>(written);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
  tell();
  // The handler that was there before (the sanitizer's, with its report) takes over, and a second fault
  // reaches it directly.
  const struct sigaction& earlier = before[signal];
  ::sigaction(signal, &earlier, nullptr);
  if ((earlier.sa_flags & SA_SIGINFO) != 0 && earlier.sa_sigaction != nullptr) {
    earlier.sa_sigaction(signal, info, context);
    return;
  }
  if ((earlier.sa_flags & SA_SIGINFO) == 0 && earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
    earlier.sa_handler(signal);
    return;
  }
  // The default action: a fault comes again when the handler returns; a signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

// A stack overflow leaves no stack to handle its fault on; the sanitizers set up their own.
void ensureSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  static char stack[64 * 1024];
  stack_t ours{};
  ours.ss_sp = stack;
  ours.ss_size = sizeof stack;
  ::sigaltstack(&ours, nullptr);
}

class CrashNamer final : public testing::EmptyTestEventListener {
  static std::string nameOf(const testing::TestInfo& test) {
    return std::string(test.test_suite_name()) + "." + test.name();
  }
  void OnTestStart(const testing::TestInfo& test) override { publish("\ncrashed in " + nameOf(test) + "\n"); }
  void OnTestEnd(const testing::TestInfo& test) override {
    publish("\ncrashed after " + nameOf(test) + ", outside any test\n");
  }
};

}  // namespace

void nameTheTestOnCrash() {
  testing::UnitTest::GetInstance()->listeners().Append(new CrashNamer);
  ensureSignalStack();
  for (const int signal : kFatalSignals) {
    struct sigaction ours{};
    ours.sa_sigaction = onFatalSignal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    ::sigaction(signal, &ours, &before[signal]);
  }
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer's report of its own (an overflow, undefined behaviour) ends the process without a signal.
  __sanitizer_set_death_callback(tell);
#endif
}

void stopNamingTests() { inForce.store(-1); }

}  // namespace koravo::test
