/*
 * Assigns keysyms to a fixed set of keycode slots and works out how long to wait before a used
 * slot may change meaning. plan proposes bindings without changing anything, apply records them,
 * and sent feeds the times that plan sorts and waits by.
 */
#include "platform/linux/x11/spare_keycode_pool.h"

#include <algorithm>

namespace koravo::x11 {

SpareKeycodePool::SpareKeycodePool(std::vector<unsigned> codes, std::chrono::milliseconds settle) : settle_(settle) {
  for (unsigned code : codes) slots_.push_back(Slot{code, std::nullopt, std::nullopt});
}

bool SpareKeycodePool::contains(unsigned code) const {
  return std::any_of(slots_.begin(), slots_.end(), [code](const Slot& s) { return s.code == code; });
}

std::optional<unsigned> SpareKeycodePool::codeFor(Keysym keysym) const {
  for (const Slot& s : slots_) {
    if (s.keysym == keysym) return s.code;
  }
  return std::nullopt;
}

std::optional<SpareKeycodePool::Keysym> SpareKeycodePool::keysymOf(unsigned code) const {
  for (const Slot& s : slots_) {
    if (s.code == code) return s.keysym;
  }
  return std::nullopt;
}

std::optional<SpareKeycodePool::Plan> SpareKeycodePool::plan(const std::vector<Keysym>& keysyms,
                                                             const std::set<unsigned>& keep) const {
  std::vector<Keysym> missing;
  for (Keysym k : keysyms) {
    // A keysym asked for twice takes one slot: {A, A, B} with B already bound leaves just A
    // missing.
    if (!codeFor(k) && std::find(missing.begin(), missing.end(), k) == missing.end()) missing.push_back(k);
  }
  // Keycodes never sent first (empty ones before those holding a keysym that may come again), then the
  // least recently sent; a keycode still needed is not free.
  std::vector<const Slot*> free;
  for (const Slot& s : slots_) {
    // A slot already bound to one of `keysyms` counts as free too unless its code is in `keep`.
    if (!keep.count(s.code)) free.push_back(&s);
  }
  if (free.size() < missing.size()) return std::nullopt;
  std::stable_sort(free.begin(), free.end(), [](const Slot* a, const Slot* b) {
    if (a->lastSent.has_value() != b->lastSent.has_value()) return !a->lastSent.has_value();
    if (a->lastSent && *a->lastSent != *b->lastSent) return *a->lastSent < *b->lastSent;
    return !a->keysym.has_value() && b->keysym.has_value();
  });
  Plan result;
  bool rebinding = false;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    result.bindings.push_back(Binding{free[i]->code, missing[i]});
    rebinding = rebinding || free[i]->lastSent.has_value();
  }
  // A keycode never sent has no key left in anyone's queue: it can be bound at once.
  if (rebinding) result.notBefore = *lastSent_ + settle_;
  return result;
}

void SpareKeycodePool::apply(const Plan& plan) {
  for (const Binding& b : plan.bindings) {
    for (Slot& s : slots_) {
      // Clears the keysym's former slot first, so that codeFor finds one slot per keysym.
      if (s.keysym == b.keysym) s.keysym.reset();
    }
    for (Slot& s : slots_) {
      if (s.code == b.code) s.keysym = b.keysym;
    }
  }
}

void SpareKeycodePool::sent(unsigned code, TimePoint at) {
  for (Slot& s : slots_) {
    if (s.code == code) {
      s.lastSent = at;
      if (!lastSent_ || at > *lastSent_) lastSent_ = at;
    }
  }
}

void SpareKeycodePool::forget(unsigned code) {
  for (Slot& s : slots_) {
    // lastSent stays, so a later rebinding still waits for keys sent through this code.
    if (s.code == code) s.keysym.reset();
  }
}

}  // namespace koravo::x11
