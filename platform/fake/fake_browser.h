// A scriptable browser for the tab route: which window is in front, what each request answers, and the
// requests that were made, in order.
#pragma once

#include "KoravoCore/launch/browser_tab.h"

#include <functional>
#include <string>
#include <vector>

namespace koravo::fake {

class FakeElement final : public BrowserTabOpener::Element {
 public:
  std::vector<std::string> labelTexts;
  std::optional<ScreenRect> rect;
  std::vector<std::function<std::unique_ptr<FakeElement>()>> makeChildren;

  std::vector<std::string> labels() const override { return labelTexts; }
  std::optional<ScreenRect> frame() const override { return rect; }
  std::vector<std::unique_ptr<BrowserTabOpener::Element>> children() const override {
    std::vector<std::unique_ptr<BrowserTabOpener::Element>> out;
    for (const auto& make : makeChildren) out.push_back(make());
    return out;
  }
};

class FakeBrowser final : public BrowserTabOpener::Browser {
 public:
  std::optional<std::pair<pid_t, std::string>> front;
  std::optional<std::uint64_t> window;
  bool frontmostFlag = true;
  std::optional<BrowserTabOpener::Failure> failCreate;
  // Runs after the window id was read: lets a test switch windows between the two checks.
  std::function<void()> afterWindowID;
  std::function<std::unique_ptr<BrowserTabOpener::Element>()> makeWindow;
  std::optional<ScreenRect> screen = ScreenRect{0, 0, 1440, 900};
  std::vector<std::string> requests;

  std::optional<std::pair<pid_t, std::string>> frontmostApplication() override { return front; }
  std::optional<std::uint64_t> focusedWindow(pid_t pid) override {
    if (!front || front->first != pid) return std::nullopt;
    return window;
  }
  bool reportsFrontmost(pid_t) override { return frontmostFlag; }
  std::int64_t firstWindowID(pid_t) override {
    requests.push_back("window id");
    if (afterWindowID) afterWindowID();
    return 42;
  }
  void createTab(pid_t, bool chrome, std::int64_t windowID, const std::string& url) override {
    requests.push_back(std::string(chrome ? "chrome" : "safari") + " new tab in " + std::to_string(windowID) + ": " + url);
    if (failCreate) throw BrowserTabOpener::FailureError(*failCreate);
  }
  void activateNewTab(pid_t, bool chrome, std::int64_t windowID) override {
    requests.push_back(std::string(chrome ? "chrome" : "safari") + " activate in " + std::to_string(windowID));
  }
  std::unique_ptr<BrowserTabOpener::Element> windowElement(const BrowserTabOpener::Target&) override {
    return makeWindow ? makeWindow() : nullptr;
  }
  std::optional<ScreenRect> mainScreen() override { return screen; }
};

}  // namespace koravo::fake
