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

  // From wherever it stands now to `target` over `duration`; a zero duration jumps.
  void animateTo(double target, Duration duration);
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
