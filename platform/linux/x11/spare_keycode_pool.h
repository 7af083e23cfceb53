// The keycodes no key of the keymap uses, which the typist binds to the keysyms the keymap lacks.
// A client reads the whole keymap when told it changed, which may be well after keys were sent: so no
// keycode is rebound until the last key sent through any of them is old enough for a client to have
// caught up (a client reading early would take keys still queued for the new meaning); a keycode never
// sent is bound at once. Keycodes never sent go first, then the least recently sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

namespace koravo::x11 {

class SpareKeycodePool {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Keysym = unsigned long;

  struct Binding {
    unsigned code = 0;
    Keysym keysym = 0;
    bool operator==(const Binding&) const = default;
  };
  struct Plan {
    std::vector<Binding> bindings;
    TimePoint notBefore;  // no binding of the plan may be made earlier
  };

  SpareKeycodePool(std::vector<unsigned> codes, std::chrono::milliseconds settle);

  bool empty() const { return slots_.empty(); }
  std::size_t size() const { return slots_.size(); }
  bool contains(unsigned code) const;
  // The keycode bound to `keysym` now, if any.
  std::optional<unsigned> codeFor(Keysym keysym) const;
  // The keysym we bound to `code`, if any.
  std::optional<Keysym> keysymOf(unsigned code) const;

  // Keycodes for those of `keysyms` not bound yet, none of them in `keep` (keycodes still needed).
  // Absent when there are not enough keycodes.
  std::optional<Plan> plan(const std::vector<Keysym>& keysyms, const std::set<unsigned>& keep) const;
  void apply(const Plan& plan);
  void sent(unsigned code, TimePoint at);
  // Someone else changed the keycode's meaning: it holds nothing of ours any more.
  void forget(unsigned code);

 private:
  struct Slot {
    unsigned code = 0;
    std::optional<Keysym> keysym;
    std::optional<TimePoint> lastSent;
  };
  std::vector<Slot> slots_;
  std::optional<TimePoint> lastSent_;  // through any keycode
  std::chrono::milliseconds settle_;
};

}  // namespace koravo::x11
