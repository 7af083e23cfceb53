/*
 * Computes animated values from an injected clock instead of stepping them. EasedValue and
 * SpringValue store start, target and timing and work out value() afresh at each call, so skipped
 * frames do not alter the motion. FrameClock is separate and supplies the regular callback in
 * which a view can redraw.
 */
#include "ui/agent_cards/card_motion.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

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
  // During a delay the progress is negative; clamping it to 0 holds an EasedValue at its start.
  return curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

EasedValue::EasedValue(const Clock& clock, double initial) : clock_(clock), from_(initial), to_(initial) {}

void EasedValue::animateTo(double target, Duration duration, Duration delay) {
  if (duration <= Duration::zero()) {
    jumpTo(target);
    return;
  }
  // Read before the other fields change, as value() depends on them. Starting from the current
  // value avoids a jump when a running motion gets a new target.
  from_ = value();
  to_ = target;
  start_ = clock_.now() + std::max(delay, Duration::zero());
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

// Still waiting for its delay counts as animating: the value is about to move.
bool EasedValue::animating() const {
  return duration_ > Duration::zero() && clock_.now() - start_ < duration_;
}

SpringValue::SpringValue(const Clock& clock, double initial) : clock_(clock), from_(initial), to_(initial) {}

void SpringValue::animateTo(double target, Duration response, double damping) {
  if (response <= Duration::zero()) {
    jumpTo(target);
    return;
  }
  // Only the position carries over: the new motion starts from rest, whatever the speed of the old
  // one.
  from_ = value();
  to_ = target;
  start_ = clock_.now();
  // A response of 0.5 s gives 2π / 0.5, about 12.57 radians per second.
  omega_ = 2 * std::numbers::pi / std::chrono::duration<double>(response).count();
  // The lower bound makes the oscillation die out, so that animating() ends; the upper one leaves
  // offsetAt no overdamped case to handle.
  damping_ = std::clamp(damping, 0.05, 1.0);
}

void SpringValue::jumpTo(double target) {
  from_ = target;
  to_ = target;
  omega_ = 0;
}

// The remaining share of the distance (1 at the start, 0 at rest) of a spring released from rest.
double SpringValue::offsetAt(double t) const {
  const double decay = std::exp(-damping_ * omega_ * t);
  // Critical damping needs its own formula, because omegaD would be 0 and the one below divides by
  // it.
  if (damping_ >= 1) return decay * (1 + omega_ * t);
  const double omegaD = omega_ * std::sqrt(1 - damping_ * damping_);
  return decay * (std::cos(omegaD * t) + damping_ * omega_ / omegaD * std::sin(omegaD * t));
}

// A bound of |offsetAt| from `t` on.
double SpringValue::envelopeAt(double t) const {
  const double decay = std::exp(-damping_ * omega_ * t);
  if (damping_ >= 1) return decay * (1 + omega_ * t);
  const double omegaD = omega_ * std::sqrt(1 - damping_ * damping_);
  // Takes cosine and sine at their largest, 1. offsetAt itself passes through 0 at each crossing
  // of the target, which would end the motion too early.
  return decay * (1 + damping_ * omega_ / omegaD);
}

double SpringValue::value() const {
  if (!animating()) return to_;
  const double t = std::chrono::duration<double>(clock_.now() - start_).count();
  return to_ + (from_ - to_) * offsetAt(t);
}

bool SpringValue::animating() const {
  if (omega_ <= 0 || from_ == to_) return false;
  return envelopeAt(std::chrono::duration<double>(clock_.now() - start_).count()) > 0.001;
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
  // Scheduled before the callback, so that a stop() from inside onFrame_ finds this timer and
  // cancels it. The other way round, the clock would run on after such a stop.
  timer_ = scheduler_.schedule(kFrameInterval, [this] { tick(); });
  ++frames_;
  if (onFrame_) onFrame_();
}

}  // namespace koravo
