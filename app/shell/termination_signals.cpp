#include "app/shell/termination_signals.h"

#include "KoravoCore/log/debug_log.h"

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace koravo {

namespace {

int pipeFds[2] = {-1, -1};
// Wakes the watchdog thread: written by the signal handler, when the application's own quit begins, and
// at disarming (a zero byte).
int watchdogFds[2] = {-1, -1};
// What the watchdog is woken with when no signal started the quit.
constexpr unsigned char kOwnQuit = 0xFF;

std::mutex forcedQuitMutex;
std::vector<std::string> forcedQuitFiles;
std::atomic<bool> armed{false};
std::atomic<int> forcedQuitLock{-1};
std::atomic<int> forcedQuitBusSocket{-1};
// SIGHUP is left alone when the process was started to ignore it (nohup).
std::atomic<bool> hangUpHandled{false};
std::atomic<long long> graceMs{TerminationSignals::kDefaultGrace.count()};
std::atomic<const Clock*> watchdogClock{nullptr};
// How long the watchdog sleeps between looks at its clock.
constexpr int kWatchSliceMs = 50;

// The quit's words; the watchdog takes them with a bounded wait, so a holder that hangs cannot keep it
// from ending the process.
std::timed_mutex wordsMutex;
std::optional<ForcedQuitWords> preparedWords;
std::atomic<bool> ending{false};
constexpr auto kWordsLockLimit = std::chrono::milliseconds(100);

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

bool ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

std::int64_t nowMs() {
  const Clock* clock = watchdogClock.load();
  const TimePoint now = clock != nullptr ? clock->now() : systemClock().now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

std::string forcedQuitLine(unsigned char number, std::int64_t graceMilliseconds) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(graceMilliseconds) / 1000.0);
  std::string start;
  switch (number) {
    case SIGTERM: start = "SIGTERM から "; break;
    case SIGINT: start = "SIGINT から "; break;
    case SIGHUP: start = "SIGHUP から "; break;
    case kOwnQuit: start = "終了を始めてから "; break;
    default: start = "signal から "; break;
  }
  return "[App] " + start + seconds + " 秒たっても終了処理が終わらないため強制終了";
}

// Waits, bounded, for the helpers that say the last words.
struct LastWords {
  std::mutex mutex;
  std::condition_variable said;
  int left = 0;

  void done() {
    std::lock_guard lock(mutex);
    --left;
    said.notify_all();
  }
};

// The lines and the notification go out on threads of their own: should the stuck main thread hold the
// log, or the notification service not answer, the process still ends, without them.
void sayLastWords(unsigned char number, std::int64_t graceMilliseconds) {
  ending.store(true);
  std::optional<ForcedQuitWords> words;
  {
    std::unique_lock lock(wordsMutex, std::defer_lock);
    if (lock.try_lock_for(kWordsLockLimit)) words = preparedWords;
  }
  std::vector<std::string> lines{forcedQuitLine(number, graceMilliseconds)};
  if (words && !words->logLine.empty()) lines.push_back(words->logLine);
  auto state = std::make_shared<LastWords>();
  state->left = words && words->notify ? 2 : 1;
  std::thread([state, lines = std::move(lines)] {
    for (const std::string& line : lines) debugLog(line);
    state->done();
  }).detach();
  if (words && words->notify) {
    std::thread([state, notify = std::move(words->notify)] {
      notify();
      state->done();
    }).detach();
  }
  std::unique_lock lock(state->mutex);
  state->said.wait_for(lock, TerminationSignals::kLastWordsLimit, [&] { return state->left == 0; });
}

// Waits for the first signal (or the application's own quit), gives the orderly quit its grace period,
// then ends the process the way the signal's default action would. Disarming (a zero byte) sends it back
// to waiting.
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
    sayLastWords(number, graceMs.load());
    {
      std::lock_guard lock(forcedQuitMutex);
      for (const std::string& path : forcedQuitFiles) ::unlink(path.c_str());
    }
    // After the last words, whose notification may travel over that same bus connection.
    if (const int lock = forcedQuitLock.load(); lock >= 0) ::flock(lock, LOCK_UN);
    if (const int bus = forcedQuitBusSocket.load(); bus >= 0) ::shutdown(bus, SHUT_RDWR);
    if (number == kOwnQuit) _exit(EXIT_FAILURE);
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
  // The end of the terminal or session the application was started from.
  hangUpHandled.store(!ignored(SIGHUP));
  if (hangUpHandled.load()) setHandler(SIGHUP, forward);
}

TerminationSignals::~TerminationSignals() {
  setHandler(SIGTERM, SIG_DFL);
  setHandler(SIGINT, SIG_DFL);
  if (hangUpHandled.exchange(false)) setHandler(SIGHUP, SIG_DFL);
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

void TerminationSignals::releaseOnForcedQuit(int lockDescriptor, int busSocket) {
  forcedQuitLock.store(lockDescriptor);
  forcedQuitBusSocket.store(busSocket);
}

void TerminationSignals::quitBegan() {
  if (armed.load() && watchdogFds[1] >= 0) (void)!::write(watchdogFds[1], &kOwnQuit, 1);
}

void TerminationSignals::prepareForcedQuit(std::optional<ForcedQuitWords> words) {
  std::unique_lock lock(wordsMutex);
  if (ending.load()) {
    // The watchdog is ending the process and may be using the words: nothing this thread would go on to
    // do (tearing down what they reach) may happen first.
    lock.unlock();
    for (;;) ::pause();
  }
  std::swap(preparedWords, words);
  lock.unlock();
  // The words taken back go here, outside the lock.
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
