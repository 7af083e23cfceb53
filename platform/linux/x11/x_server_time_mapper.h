// Places X server timestamps (32-bit milliseconds that wrap after ~49.7 days) on our monotonic clock,
// so a key event's time says when the key moved, not when the event reached us.
#pragma once

#include "KoravoCore/support/clock.h"

#include <cstdint>
#include <optional>

namespace koravo::x11 {

class XServerTimeMapper {
 public:
  // Delivery delays longer than this are taken as a clock jump (suspend, server restart), not latency.
  static constexpr Duration resyncGap = std::chrono::seconds(2);

  // `now` is our clock when the event arrived; the result is never later than it.
  TimePoint map(std::uint32_t serverTime, TimePoint now);

 private:
  std::optional<std::uint32_t> lastRaw_;
  std::int64_t unwrappedMs_ = 0;
  // Our clock minus the server clock, from the quickest delivery seen so far.
  std::optional<Duration> offset_;
};

}  // namespace koravo::x11
