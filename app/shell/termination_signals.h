// SIGTERM and SIGINT end the application the way its own quit does: the signal handler only writes
// the signal number to a pipe, and the main loop reads it and runs the given action (the application's
// quit, so the shut-down sequence runs). One instance per process.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace koravo {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  // Puts the default handlers back.
  ~TerminationSignals() override;

 private:
  void drain();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace koravo
