// Session events a test sends by hand.
#pragma once

#include "platform/ports/session_events.h"

namespace koravo::fake {

// Keeps the handlers last given to observe() and calls them synchronously when the test sends an
// event; an event whose handler is empty does nothing.
class FakeSessionEvents final : public SessionEvents {
 public:
  Handlers handlers;
  void observe(Handlers h) override { handlers = std::move(h); }

  void sleep() const { if (handlers.willSleep) handlers.willSleep(); }
  void wake() const { if (handlers.didWake) handlers.didWake(); }
  void activateSession() const { if (handlers.sessionDidBecomeActive) handlers.sessionDidBecomeActive(); }
};

}  // namespace koravo::fake
