// The browser-tab route on this desktop: the front application is known (EWMH), but it is named by its
// desktop-entry id, never by the identifiers of the two scriptable browsers, and no browser takes scripted
// tab requests here. So no window is ever remembered and every address opens in the default browser.
#pragma once

#include "KoravoCore/launch/browser_tab.h"
#include "platform/ports/front_app_port.h"

namespace koravo {

class DesktopBrowser final : public BrowserTabOpener::Browser {
 public:
  explicit DesktopBrowser(FrontAppPort& front) : front_(front) {}

  std::optional<std::pair<pid_t, std::string>> frontmostApplication() override;
  std::optional<std::uint64_t> focusedWindow(pid_t pid) override;
  bool reportsFrontmost(pid_t pid) override;
  std::int64_t firstWindowID(pid_t pid) override;
  void createTab(pid_t pid, bool chrome, std::int64_t windowID, const std::string& url) override;
  void activateNewTab(pid_t pid, bool chrome, std::int64_t windowID) override;
  std::unique_ptr<BrowserTabOpener::Element> windowElement(const BrowserTabOpener::Target& target) override;
  std::optional<ScreenRect> mainScreen() override;

 private:
  FrontAppPort& front_;
};

}  // namespace koravo
