// The application in front on an X11 desktop, from the window manager's EWMH properties: the active
// window, its _NET_WM_PID, its desktop-entry id and WM_CLASS; activation by a _NET_ACTIVE_WINDOW
// request. Holds its own X connection; safe from any thread.
#pragma once

#include "KoravoCore/launch/browser_tab.h"
#include "platform/ports/front_app_port.h"

#include <mutex>
#include <vector>

typedef struct _XDisplay Display;

namespace koravo {

class EwmhFrontApp final : public FrontAppPort {
 public:
  EwmhFrontApp();
  ~EwmhFrontApp() override;
  EwmhFrontApp(const EwmhFrontApp&) = delete;
  EwmhFrontApp& operator=(const EwmhFrontApp&) = delete;

  std::optional<FrontApp> frontmost() override;
  bool isRunning(pid_t pid) override;
  void activate(const FrontApp& app) override;

  // Whether a display is reachable and a window manager publishes the active window.
  bool available();

  // Where the window is on the screen, without the window manager's frame; none when it is gone.
  std::optional<ScreenRect> frame(std::uint64_t window);
  // The windows the window manager lists for the process, in its order.
  std::vector<std::uint64_t> windowsOf(pid_t pid);

 private:
  bool connectLocked();
  std::vector<std::uint64_t> windowsOfLocked(pid_t pid);

  std::mutex mutex_;
  Display* display_ = nullptr;
  bool triedToConnect_ = false;
};

}  // namespace koravo
