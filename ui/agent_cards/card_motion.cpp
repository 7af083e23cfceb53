#include "ui/agent_cards/card_motion.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <chrono>

namespace koravo {

namespace {

constexpr Duration kFrameInterval = std::chrono::milliseconds(16);
// 2001-01-01T00:00:00Z in Unix seconds.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

}  // namespace

double secondsSinceReferenceDate(WallTime wall) {
  return std::chrono::duration<double>(wall.time_since_epoch()).count() - kReferenceDateUnixSeconds;
}

double easeOut(double progress) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

EasedValue::EasedValue(const Clock& clock, double initial) : clock_(clock), from_(initial), to_(initial) {}

void EasedValue::animateTo(double target, Duration duration) {
  if (duration <= Duration::zero()) {
    jumpTo(target);
    return;
  }
  from_ = value();
  to_ = target;
  start_ = clock_.now();
  duration_ = duration;
}

void EasedValue::jumpTo(double target) {
  from_ = target;
  to_ = target;
  duration_ = Duration::zero();
}

double EasedValue::value() const {
  if (!animating()) return to_;
  const double progress =
      std::chrono::duration<double>(clock_.now() - start_) / std::chrono::duration<double>(duration_);
  return from_ + (to_ - from_) * easeOut(progress);
}

bool EasedValue::animating() const {
  return duration_ > Duration::zero() && clock_.now() - start_ < duration_;
}

FrameClock::FrameClock(Scheduler& scheduler, std::function<void()> onFrame)
    : scheduler_(scheduler), onFrame_(std::move(onFrame)) {}

FrameClock::~FrameClock() { stop(); }

void FrameClock::start() {
  if (timer_ != 0) return;
  timer_ = scheduler_.schedule(kFrameInterval, [this] { tick(); });
}

void FrameClock::stop() {
  if (timer_ == 0) return;
  scheduler_.cancel(timer_);
  timer_ = 0;
}

void FrameClock::tick() {
  timer_ = scheduler_.schedule(kFrameInterval, [this] { tick(); });
  ++frames_;
  if (onFrame_) onFrame_();
}

}  // namespace koravo
