// Keys this process posted through XTest, so the key monitor can tell our own strokes from the
// user's: an XTest event that matches an entry is ours and is consumed; anything else is the user's
// (or another program's). Thread-safe: keys may be posted from a worker queue.
#pragma once

#include "KoravoCore/support/clock.h"

#include <deque>
#include <mutex>

namespace koravo::x11 {

class PostedKeyLedger {
 public:
  // An entry the monitor never saw (it was not running) is forgotten after this long.
  static constexpr Duration lifetime = std::chrono::seconds(2);

  explicit PostedKeyLedger(const Clock& clock);
  // The process-wide ledger on the system clock.
  static PostedKeyLedger& shared();

  void record(unsigned xKeycode, bool press);
  // True, and forgotten, when this event is one we posted.
  bool consume(unsigned xKeycode, bool press);

 private:
  struct Entry {
    unsigned keycode;
    bool press;
    TimePoint at;
  };
  void expire(TimePoint now);

  const Clock& clock_;
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace koravo::x11
