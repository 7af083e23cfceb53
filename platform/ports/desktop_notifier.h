// The desktop's notification service: a message it shows stays on screen (or in its list) after the
// application has ended, which a window or a tray balloon of the application's own does not. Callable
// from any thread; a call waits for the service for a bounded time only.
#pragma once

#include <string>

namespace koravo {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;

  // Shows `body` under `summary`; false when no service took it (none runs, or it did not answer in time).
  virtual bool notify(const std::string& summary, const std::string& body) = 0;
};

// A desktop without a notification service: nothing is shown.
DesktopNotifier& missingDesktopNotifier();

}  // namespace koravo
