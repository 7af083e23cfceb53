// SIGTERM and SIGINT end the application the way its own quit does: the signal handler only writes
// the signal number to a pipe, and the main loop reads it and runs the given action (the application's
// quit, so the shut-down sequence runs). A watchdog outside the main loop ends the process when that
// quit has not finished within the grace period, after saying so in the debug log and removing the
// files named for it: a main loop stuck inside a library must not make the application unkillable but
// by SIGKILL. One instance per process.
#pragma once

#include "KoravoCore/support/clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <string>

class QSocketNotifier;

namespace koravo {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDefaultGrace{2000};

  explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr,
                              std::chrono::milliseconds grace = kDefaultGrace, const Clock& clock = systemClock());
  // Puts the default handlers back and disarms the watchdog: the orderly quit got this far.
  ~TerminationSignals() override;

  // A file (the MCP socket) that a forced end removes, as the orderly shut-down would have.
  static void removeOnForcedQuit(const std::string& path);

 private:
  void drain();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace koravo
