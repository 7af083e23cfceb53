// The machine going to sleep and waking, and the user's session becoming active again (after a switch
// of user or an unlock). Handlers run on the main thread.
#pragma once

#include <functional>

namespace koravo {

class SessionEvents {
 public:
  struct Handlers {
    std::function<void()> willSleep;
    std::function<void()> didWake;
    std::function<void()> sessionDidBecomeActive;
  };

  virtual ~SessionEvents() = default;
  // Replaces any earlier handlers. A desktop that cannot tell never calls them.
  virtual void observe(Handlers handlers) = 0;
};

}  // namespace koravo
