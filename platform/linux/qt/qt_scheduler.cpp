/*
 * Runs delayed callbacks as single-shot Qt timers kept in a map by id, where an entry lasts until
 * its timer fires or cancel() takes it out.
 */
#include "platform/linux/qt/qt_scheduler.h"

#include <QTimer>

#include <chrono>

namespace koravo {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

QtScheduler::~QtScheduler() {
  for (auto& [id, timer] : timers_) delete timer;
}

TimePoint QtScheduler::now() const { return systemClock().now(); }

WallTime QtScheduler::wallNow() const { return systemClock().wallNow(); }

TimerId QtScheduler::schedule(Duration delay, std::function<void()> callback) {
  const TimerId id = nextId_++;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  // Rounded up so the interval is not shorter than the delay: 1.2 ms becomes 2 ms, and a negative
  // delay becomes 0.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
  timer->setInterval(ms);
  connect(timer, &QTimer::timeout, this, [this, id, cb = std::move(callback)] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // deleteLater() because the timer is still emitting; the entry goes before cb(), which may
    // schedule or cancel.
    it->second->deleteLater();
    timers_.erase(it);
    cb();
  });
  timers_.emplace(id, timer);
  timer->start();
  return id;
}

void QtScheduler::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

}  // namespace koravo
