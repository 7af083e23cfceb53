/*
 * Keeps a queue of key events, oldest first, behind one mutex: record appends with the current
 * time, consume removes the first match, and both drop outdated entries beforehand.
 */
#include "platform/linux/x11/posted_key_ledger.h"

#include <algorithm>

namespace koravo::x11 {

PostedKeyLedger::PostedKeyLedger(const Clock& clock) : clock_(clock) {}

PostedKeyLedger& PostedKeyLedger::shared() {
  static PostedKeyLedger ledger(systemClock());
  return ledger;
}

void PostedKeyLedger::record(unsigned xKeycode, bool press) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.now();
  expire(now);
  entries_.push_back({xKeycode, press, now});
}

bool PostedKeyLedger::consume(unsigned xKeycode, bool press) {
  std::lock_guard lock(mutex_);
  expire(clock_.now());
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.keycode == xKeycode && e.press == press; });
  if (it == entries_.end()) return false;
  // One entry per call, so a key posted twice is matched twice.
  entries_.erase(it);
  return true;
}

// Stops at the first entry young enough; callers hold mutex_.
void PostedKeyLedger::expire(TimePoint now) {
  while (!entries_.empty() && now - entries_.front().at > lifetime) entries_.pop_front();
}

}  // namespace koravo::x11
