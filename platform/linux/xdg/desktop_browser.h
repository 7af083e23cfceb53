// The browser-tab route on this desktop: the front window (EWMH) tells the browser by its desktop entry
// or WM_CLASS; an address goes to the running browser by starting the browser's own desktop entry with
// it (no shell), which the running instance opens as a new, active tab of its last focused window; the
// new-tab button is searched on the window's accessibility tree.
#pragma once

#include "KoravoCore/launch/browser_tab.h"
#include "platform/ports/front_app_port.h"
#include "platform/ports/process_runner.h"

#include <chrono>
#include <functional>

namespace koravo {

class DesktopBrowser final : public BrowserTabOpener::Browser {
 public:
  // Runs `work` where the accessibility bus may be called, waiting at most `limit`; false when it did
  // not finish in time (its answer is then not used).
  using AccessibilityRunner = std::function<bool(const std::function<void()>& work, std::chrono::milliseconds limit)>;
  using WindowFrames = std::function<std::optional<ScreenRect>(std::uint64_t window)>;

  static constexpr std::chrono::milliseconds kCommandLimit{5000};
  static constexpr std::chrono::milliseconds kSearchLimit{2000};

  DesktopBrowser(FrontAppPort& front, WindowFrames frames, ProcessRunner& processes,
                 AccessibilityRunner accessibility = onAccessibilityThread);

  std::optional<BrowserTabOpener::FrontWindow> frontWindow() override;
  std::optional<ScreenRect> windowFrame(std::uint64_t window) override;
  void openTab(const BrowserTabOpener::Target& target, const std::string& url) override;
  std::optional<ScreenRect> newTabButton(const BrowserTabOpener::Target& target, const ScreenRect& windowFrame) override;
  std::optional<ScreenRect> mainScreen() override;

  // The request openTab makes; throws unavailable when no desktop entry of the browser can take the address.
  ProcessRequest tabCommand(const BrowserTabOpener::Target& target, const std::string& url);

  // Runs the search on the accessibility thread, waiting at most `limit`.
  static bool onAccessibilityThread(const std::function<void()>& work, std::chrono::milliseconds limit);

 private:
  FrontAppPort& front_;
  WindowFrames frames_;
  ProcessRunner& processes_;
  AccessibilityRunner accessibility_;
};

}  // namespace koravo
