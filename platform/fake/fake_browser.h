// A scriptable browser for the tab route: which window is in front, what each request answers, and the
// requests that were made, in order.
#pragma once

#include "KoravoCore/launch/browser_tab.h"

#include <functional>
#include <string>
#include <vector>

namespace koravo::fake {

// The failure a call to the opener or a browser throws; none when it returns.
inline std::optional<BrowserTabOpener::Failure> failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const BrowserTabOpener::FailureError& e) {
    return e.failure();
  }
  return std::nullopt;
}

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
  std::optional<BrowserTabOpener::FrontWindow> front;
  std::optional<ScreenRect> frame = ScreenRect{100, 50, 800, 600};
  std::optional<BrowserTabOpener::Failure> failOpen;
  std::string failCause;  // what the refusal says for the log
  // Runs after the window's frame was read: lets a test switch windows between the two checks.
  std::function<void()> afterFrame;
  std::optional<ScreenRect> button;
  std::optional<ScreenRect> screen = ScreenRect{0, 0, 1440, 900};
  std::vector<std::string> requests;

  // A window of `windowClass` in front.
  void putInFront(pid_t pid, std::uint64_t window, std::string windowClass = "Chromium") {
    front = BrowserTabOpener::FrontWindow{pid, std::nullopt, std::move(windowClass), window};
  }

  std::optional<BrowserTabOpener::FrontWindow> frontWindow() override { return front; }
  std::optional<ScreenRect> windowFrame(std::uint64_t) override {
    requests.push_back("window frame");
    if (afterFrame) afterFrame();
    return frame;
  }
  void openTab(const BrowserTabOpener::Target& target, const std::string& url) override {
    requests.push_back(target.bundleID + " new tab: " + url);
    if (failOpen) throw BrowserTabOpener::FailureError(*failOpen, failCause);
  }
  std::optional<ScreenRect> newTabButton(const BrowserTabOpener::Target&, const ScreenRect&) override {
    requests.push_back("new tab button");
    return button;
  }
  std::optional<ScreenRect> mainScreen() override { return screen; }
};

}  // namespace koravo::fake
