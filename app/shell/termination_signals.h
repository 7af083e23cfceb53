// SIGTERM, SIGINT and SIGHUP end the application the way its own quit does: the signal handler only
// writes the signal number to a pipe, and the main loop reads it and runs the given action (the
// application's quit, so the shut-down sequence runs). A watchdog outside the main loop ends the process
// when that quit, or the application's own once it has begun, has not finished within the grace period,
// after saying so in the debug log (with what the quit had made ready to say should it hang), removing
// the files named for it and letting go of what makes the process the single instance: a main loop stuck
// inside a library or on a hung disk must not make the application unkillable but by SIGKILL, nor keep
// the next start from running while a thread stuck in the kernel keeps the process from finishing. One
// instance per process.
#pragma once

#include "KoravoCore/support/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QSocketNotifier;

namespace koravo {

// What a forced end says besides its own line, made ready before a step of the quit that may hang.
struct ForcedQuitWords {
  // A line for the debug log, written after the watchdog's own.
  std::string logLine;
  // Tells the user where it outlives the application; run on a thread of its own, and not waited for
  // past a bound.
  std::function<void()> notify;
};

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDefaultGrace{2000};
  // How long the forced end waits for its log lines and its notification before it ends the process.
  static constexpr std::chrono::milliseconds kLastWordsLimit{600};

  explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr,
                              std::chrono::milliseconds grace = kDefaultGrace, const Clock& clock = systemClock());
  // Puts the default handlers back and disarms the watchdog: the orderly quit got this far.
  ~TerminationSignals() override;

  // A file (the MCP socket) that a forced end removes, as the orderly shut-down would have.
  static void removeOnForcedQuit(const std::string& path);
  // What makes this process the single instance, let go of by a forced end with system calls that wait
  // on nothing: the lock held on `lockDescriptor` is released, and `busSocket` (the bus connection that
  // owns the process's names) is shut down, so the bus drops the names. -1 for none.
  static void releaseOnForcedQuit(int lockDescriptor, int busSocket);
  // The application's own quit has begun (no signal asked for it): it too is ended after the grace period.
  static void quitBegan();
  // Hands the watchdog what a forced end says from now on; none takes it back. Safe from any thread.
  static void prepareForcedQuit(std::optional<ForcedQuitWords> words);

 private:
  void drain();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace koravo
