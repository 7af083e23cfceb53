// The real scheduler: monotonic time from the system clock, delays run by Qt timers on the thread that
// owns this object (the main thread in the application).
#pragma once

#include "KoravoCore/support/clock.h"

#include <QObject>

#include <unordered_map>

class QTimer;

namespace koravo {

class QtScheduler final : public QObject, public Scheduler {
  Q_OBJECT
 public:
  explicit QtScheduler(QObject* parent = nullptr);
  ~QtScheduler() override;

  TimePoint now() const override;
  WallTime wallNow() const override;
  TimerId schedule(Duration delay, std::function<void()> callback) override;
  void cancel(TimerId id) override;

 private:
  TimerId nextId_ = 1;
  std::unordered_map<TimerId, QTimer*> timers_;
};

}  // namespace koravo
