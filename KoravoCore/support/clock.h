// Injected time: every delay, time-out and "now" of the program goes through these interfaces, so tests
// can run long waits in virtual time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace koravo {

using Duration = std::chrono::nanoseconds;
// A point on a monotonic timeline that keeps counting while the machine sleeps.
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual WallTime wallNow() const = 0;
};

using TimerId = std::uint64_t;

// Runs callbacks after a delay on the thread that owns the scheduler (the main thread for the real one).
class Scheduler : public Clock {
 public:
  // Returns an id that is never 0.
  virtual TimerId schedule(Duration delay, std::function<void()> callback) = 0;
  // Cancelling an id that already fired or was cancelled does nothing.
  virtual void cancel(TimerId id) = 0;
};

// The machine's clocks: CLOCK_BOOTTIME for the monotonic timeline, the system clock for dates.
const Clock& systemClock();

}  // namespace koravo
