// SIGTERM, SIGINT and SIGHUP end the application the way its own quit does: the signal handler only
// writes the signal number to a pipe, and the main loop reads it and runs the given action (the
// application's quit, so the shut-down sequence runs). A watchdog outside the main loop ends the process
// when that quit, or the application's own once it has begun, has not finished within the grace period,
// after saying so in the debug log (with what the quit had made ready to say should it hang) and removing
// the files named for it: a main loop stuck inside a library or on a hung disk must not make the
// application unkillable but by SIGKILL. One instance per process.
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
