#include "app/shell/termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace koravo {

namespace {

int pipeFds[2] = {-1, -1};
// Wakes the watchdog thread: written by the signal handler, and at disarming.
int watchdogFds[2] = {-1, -1};

std::mutex forcedQuitMutex;
std::vector<std::string> forcedQuitFiles;
std::atomic<bool> armed{false};
std::atomic<long long> graceMs{TerminationSignals::kDefaultGrace.count()};

void forward(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Async-signal-safe; a full pipe already holds a quit request.
  (void)!::write(pipeFds[1], &number, 1);
  if (armed.load()) (void)!::write(watchdogFds[1], &number, 1);
  errno = saved;
}

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

std::int64_t monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the first signal, gives the orderly quit its grace period, then ends the process the way
// the signal's default action would. Disarming (a zero byte) sends it back to waiting.
void watch() {
  for (;;) {
    unsigned char number = 0;
    if (::read(watchdogFds[0], &number, 1) != 1) {
      if (errno == EINTR) continue;
      return;
    }
    if (number == 0 || !armed.load()) continue;
    const std::int64_t deadline = monotonicMs() + graceMs.load();
    bool disarmed = false;
    for (std::int64_t left = graceMs.load(); left > 0 && !disarmed; left = deadline - monotonicMs()) {
      pollfd wake{watchdogFds[0], POLLIN, 0};
      if (::poll(&wake, 1, static_cast<int>(left)) > 0) {
        unsigned char next = 1;
        if (::read(watchdogFds[0], &next, 1) == 1 && next == 0) disarmed = true;
      }
      if (!armed.load()) disarmed = true;
    }
    if (disarmed) continue;
    {
      std::lock_guard lock(forcedQuitMutex);
      for (const std::string& path : forcedQuitFiles) ::unlink(path.c_str());
    }
    ::signal(number, SIG_DFL);
    ::kill(::getpid(), number);
    _exit(128 + number);
  }
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent,
                                       std::chrono::milliseconds grace)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (watchdogFds[0] < 0) {
    if (::pipe2(watchdogFds, O_CLOEXEC) != 0) return;
    ::fcntl(watchdogFds[1], F_SETFL, O_NONBLOCK);
    std::thread(watch).detach();
  }
  graceMs.store(grace.count());
  armed.store(true);
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
  setHandler(SIGTERM, forward);
  setHandler(SIGINT, forward);
}

TerminationSignals::~TerminationSignals() {
  setHandler(SIGTERM, SIG_DFL);
  setHandler(SIGINT, SIG_DFL);
  armed.store(false);
  if (watchdogFds[1] >= 0) {
    const unsigned char disarm = 0;
    (void)!::write(watchdogFds[1], &disarm, 1);
  }
}

void TerminationSignals::removeOnForcedQuit(const std::string& path) {
  std::lock_guard lock(forcedQuitMutex);
  forcedQuitFiles.push_back(path);
}

void TerminationSignals::drain() {
  unsigned char numbers[16];
  ssize_t count;
  while ((count = ::read(pipeFds[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      if (onSignal_) onSignal_(numbers[i]);
    }
  }
}

}  // namespace koravo
