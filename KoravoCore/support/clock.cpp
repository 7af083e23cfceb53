/*
 * Reads the machine's clocks through one stateless object that all callers share.
 */
#include "KoravoCore/support/clock.h"

#include <time.h>

namespace koravo {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override {
    timespec ts{};
    // On Linux, CLOCK_MONOTONIC would stand still during suspend, and delays would then stretch.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace koravo
