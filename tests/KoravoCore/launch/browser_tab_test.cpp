#include "KoravoCore/launch/browser_tab.h"

#include "KoravoCore/launch/voice_launch.h"
#include "platform/fake/fake_browser.h"

#include <gtest/gtest.h>

namespace koravo::BrowserTabOpener {
namespace {

using fake::FakeBrowser;
using fake::FakeElement;

const WebAddress kURL = *WebAddress::parse("https://example.com/a?q=1");

std::optional<Failure> failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const FailureError& e) {
    return e.failure();
  }
  return std::nullopt;
}

FakeBrowser frontBrowser(std::string_view id) {
  FakeBrowser b;
  b.front = std::make_pair(pid_t{50}, std::string(id));
  b.window = 7;
  return b;
}

TEST(BrowserTabTarget, OnlyChromeAndSafariWindowsAreRemembered) {
  EXPECT_EQ(frontmostTarget(*std::make_unique<FakeBrowser>(frontBrowser(kChrome))), (Target{50, std::string(kChrome), 7}));
  EXPECT_TRUE(frontmostTarget(*std::make_unique<FakeBrowser>(frontBrowser(kSafari))));
  // On this desktop the front application is named by its desktop entry: never a target.
  for (std::string_view id : {"google-chrome.desktop", "firefox.desktop", "org.gnome.Nautilus.desktop"}) {
    auto b = frontBrowser(id);
    EXPECT_FALSE(frontmostTarget(b)) << id;
  }
  auto noWindow = frontBrowser(kSafari);
  noWindow.window.reset();
  EXPECT_FALSE(frontmostTarget(noWindow));
}

TEST(BrowserTabOpen, SendsTheRequestsInOrderWhileTheSameWindowIsInFront) {
  auto chrome = frontBrowser(kChrome);
  openInNewTab(kURL, *frontmostTarget(chrome), chrome);
  EXPECT_EQ(chrome.requests, (std::vector<std::string>{"window id", "chrome new tab in 42: https://example.com/a?q=1",
                                                        "chrome activate in 42"}));
  auto safari = frontBrowser(kSafari);
  openInNewTab(kURL, *frontmostTarget(safari), safari);
  EXPECT_EQ(safari.requests.back(), "safari activate in 42");
}

TEST(BrowserTabOpen, RefusesWhenTheWindowChangedOrTheBrowserSaysNo) {
  struct Case {
    const char* name;
    std::function<void(FakeBrowser&)> change;
    Failure failure;
    std::size_t requests;
  };
  const Case cases[] = {
      {"another application in front", [](FakeBrowser& b) { b.front->first = 51; }, Failure::changed, 0},
      {"another window of the browser", [](FakeBrowser& b) { b.window = 8; }, Failure::changed, 0},
      {"the browser does not report itself in front", [](FakeBrowser& b) { b.frontmostFlag = false; }, Failure::changed, 0},
      {"the window changed after its id was read",
       [](FakeBrowser& b) { b.afterWindowID = [&b] { b.window = 9; }; }, Failure::changed, 1},
      {"automation not allowed", [](FakeBrowser& b) { b.failCreate = Failure::permission; }, Failure::permission, 2},
      {"no answer", [](FakeBrowser& b) { b.failCreate = Failure::unavailable; }, Failure::unavailable, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = frontBrowser(kChrome);
    const Target target = *frontmostTarget(b);
    c.change(b);
    EXPECT_EQ(failureOf([&] { openInNewTab(kURL, target, b); }), c.failure);
    EXPECT_EQ(b.requests.size(), c.requests);
  }
  auto b = frontBrowser(kChrome);
  const Target target = *frontmostTarget(b);
  EXPECT_THROW(openInNewTab(*WebAddress::parse("ftp://example.com/"), target, b), VoiceLaunchController::LaunchFailure);
  EXPECT_EQ(failureOf([&] { openInNewTab(kURL, Target{50, "org.mozilla.firefox", 7}, b); }), Failure::changed);
  EXPECT_TRUE(b.requests.empty());
  EXPECT_EQ(description(Failure::changed), "ブラウザのウィンドウが変わったため、リンクを開きませんでした");
}

std::unique_ptr<FakeElement> element(std::vector<std::string> labels, std::optional<ScreenRect> rect) {
  auto e = std::make_unique<FakeElement>();
  e->labelTexts = std::move(labels);
  e->rect = rect;
  return e;
}

TEST(BrowserTabPoint, FindsTheNewTabButtonOrFallsBackBelowTheTopEdge) {
  const ScreenRect screen{0, 0, 1440, 900};
  const ScreenRect windowFrame{100, 50, 800, 600};
  auto window = element({"Window"}, windowFrame);
  // Centre of the button, turned to bottom-left coordinates: y = 900 - 70.
  window->makeChildren.push_back([] {
    auto bar = element({"Tab bar"}, ScreenRect{100, 50, 800, 40});
    bar->makeChildren.push_back([] { return element({"New Tab"}, ScreenRect{880, 60, 20, 20}); });
    return bar;
  });
  EXPECT_EQ(newTabPoint(*window, screen), (ScreenPoint{890, 830}));

  // A button too far down, or one without a frame, does not count.
  auto low = element({}, windowFrame);
  low->makeChildren.push_back([] { return element({"新しいタブ"}, ScreenRect{120, 140, 20, 20}); });
  low->makeChildren.push_back([] { return element({"new-tab"}, std::nullopt); });
  EXPECT_EQ(newTabPoint(*low, screen), (ScreenPoint{500, 900 - 72}));

  EXPECT_FALSE(newTabPoint(*element({}, std::nullopt), screen));
  EXPECT_FALSE(newTabPoint(*window, std::nullopt));
}

TEST(BrowserTabPoint, TheSearchStopsAtItsDepthAndBudget) {
  const ScreenRect screen{0, 0, 1000, 1000};
  const ScreenRect windowFrame{0, 0, 400, 300};
  // The button seven levels down is deeper than the search goes.
  std::function<std::unique_ptr<FakeElement>(int)> chain = [&](int depth) {
    if (depth == 7) return element({"newtab"}, ScreenRect{10, 10, 10, 10});
    auto e = element({}, ScreenRect{0, 0, 1, 1});
    e->makeChildren.push_back([&chain, depth] { return chain(depth + 1); });
    return e;
  };
  auto deep = element({}, windowFrame);
  deep->makeChildren.push_back([&chain] { return chain(1); });
  EXPECT_EQ(newTabPoint(*deep, screen), (ScreenPoint{200, 978}));

  // 200 plain siblings before the button: the 160-element budget runs out first.
  auto wide = element({}, windowFrame);
  for (int i = 0; i < 200; ++i) wide->makeChildren.push_back([] { return element({"tab"}, ScreenRect{0, 0, 1, 1}); });
  wide->makeChildren.push_back([] { return element({"newtabbutton"}, ScreenRect{10, 10, 10, 10}); });
  EXPECT_EQ(newTabPoint(*wide, screen), (ScreenPoint{200, 978}));
  wide->makeChildren.erase(wide->makeChildren.begin(), wide->makeChildren.begin() + 100);
  EXPECT_EQ(newTabPoint(*wide, screen), (ScreenPoint{15, 985}));
}

}  // namespace
}  // namespace koravo::BrowserTabOpener
