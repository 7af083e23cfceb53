// The X11 desktop's window manager as EWMH names it: the check window on the root that names itself while
// the window manager runs.
#pragma once

#include "platform/linux/x11/ewmh_front_app.h"
#include "platform/ports/window_manager_presence.h"

namespace koravo {

class EwmhWindowManager final : public WindowManagerPresence {
 public:
  explicit EwmhWindowManager(EwmhFrontApp& front) : front_(front) {}

  bool isRunning() override { return front_.available(); }

 private:
  EwmhFrontApp& front_;
};

}  // namespace koravo
