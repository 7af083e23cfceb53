#include "platform/linux/x11/x_server_time_mapper.h"

#include <algorithm>

namespace koravo::x11 {

TimePoint XServerTimeMapper::map(std::uint32_t serverTime, TimePoint now) {
  if (lastRaw_) {
    // The signed difference of two 32-bit times is right across a wrap, and for slightly older events.
    unwrappedMs_ += static_cast<std::int32_t>(serverTime - *lastRaw_);
  } else {
    unwrappedMs_ = serverTime;
  }
  lastRaw_ = serverTime;
  const auto server = TimePoint(std::chrono::milliseconds(unwrappedMs_));
  const Duration observed = now - server;
  if (!offset_ || observed < *offset_ || observed - *offset_ > resyncGap) offset_ = observed;
  return std::min(now, server + *offset_);
}

}  // namespace koravo::x11
