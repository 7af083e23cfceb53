// Motion for the agent card views on injected time: a value that eases towards a target over a fixed
// duration, and a frame clock that redraws a view while it runs. Main thread only.
#pragma once

#include "KoravoCore/support/clock.h"

#include <functional>

namespace koravo {

// Seconds since the reference date 2001-01-01 00:00 UTC, the epoch the card's turning shapes count from.
double secondsSinceReferenceDate(WallTime wall);

// The ease-out curve of the card's animations: 0 at 0, 1 at 1.
double easeOut(double progress);

class EasedValue {
 public:
  EasedValue(const Clock& clock, double initial);

  // From wherever it stands now to `target` over `duration`, starting after `delay`; a zero duration
  // jumps (at once, whatever the delay).
  void animateTo(double target, Duration duration, Duration delay = Duration::zero());
  void jumpTo(double target);

  double value() const;
  double target() const { return to_; }
  bool animating() const;

 private:
  const Clock& clock_;
  double from_;
  double to_;
  TimePoint start_{};
  Duration duration_{};
};

// A value that follows its target like a damped spring released from rest: `response` is the period of
// the undamped oscillation, `damping` the fraction of critical damping (below 1 it overshoots a little).
class SpringValue {
 public:
  SpringValue(const Clock& clock, double initial);

  void animateTo(double target, Duration response, double damping);
  void jumpTo(double target);

  double value() const;
  double target() const { return to_; }
  // False once the value stays within 0.001 of the distance it travels.
  bool animating() const;

 private:
  double offsetAt(double seconds) const;
  double envelopeAt(double seconds) const;

  const Clock& clock_;
  double from_;
  double to_;
  TimePoint start_{};
  double omega_ = 0;
  double damping_ = 1;
};

// Calls `onFrame` every frame (16 ms) between start() and stop().
class FrameClock {
 public:
  FrameClock(Scheduler& scheduler, std::function<void()> onFrame);
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  void start();
  void stop();
  bool running() const { return timer_ != 0; }
  // Frames delivered since construction.
  long frames() const { return frames_; }

 private:
  void tick();

  Scheduler& scheduler_;
  std::function<void()> onFrame_;
  TimerId timer_ = 0;
  long frames_ = 0;
};

}  // namespace koravo
