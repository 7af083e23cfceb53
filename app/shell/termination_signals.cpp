#include "app/shell/termination_signals.h"

#include "KoravoCore/log/debug_log.h"

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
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
std::atomic<const Clock*> watchdogClock{nullptr};
// How long the watchdog sleeps between looks at its clock, and how long it waits for its log line.
constexpr int kWatchSliceMs = 50;
constexpr auto kLogLineLimit = std::chrono::milliseconds(300);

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

std::int64_t nowMs() {
  const Clock* clock = watchdogClock.load();
  const TimePoint now = clock != nullptr ? clock->now() : systemClock().now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

const char* signalName(int number) {
  switch (number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal";
  }
}

// The line is written on a thread of its own: should the stuck main thread hold the log, the process
// still ends, without its line.
void logForcedQuit(int number, std::int64_t graceMilliseconds) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(graceMilliseconds) / 1000.0);
  auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto written = std::make_shared<bool>(false);
  std::string line = std::string("[App] ") + signalName(number) + " から " + seconds +
                     " 秒たっても終了処理が終わらないため強制終了";
  std::thread([state, written, line = std::move(line)] {
    debugLog(line);
    std::lock_guard lock(state->first);
    *written = true;
    state->second.notify_all();
  }).detach();
  std::unique_lock lock(state->first);
  state->second.wait_for(lock, kLogLineLimit, [&] { return *written; });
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
    const std::int64_t deadline = nowMs() + graceMs.load();
    bool disarmed = false;
    for (std::int64_t left = graceMs.load(); left > 0 && !disarmed; left = deadline - nowMs()) {
      pollfd wake{watchdogFds[0], POLLIN, 0};
      if (::poll(&wake, 1, static_cast<int>(std::min<std::int64_t>(left, kWatchSliceMs))) > 0) {
        unsigned char next = 1;
        if (::read(watchdogFds[0], &next, 1) == 1 && next == 0) disarmed = true;
      }
      if (!armed.load()) disarmed = true;
    }
    if (disarmed) continue;
    logForcedQuit(number, graceMs.load());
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
                                       std::chrono::milliseconds grace, const Clock& clock)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  watchdogClock.store(&clock);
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
  watchdogClock.store(nullptr);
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
