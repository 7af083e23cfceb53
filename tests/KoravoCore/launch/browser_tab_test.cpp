/*
 * Checks that a link opens as a new tab only in the browser window remembered earlier, and that
 * the flight animation gets a point to end on. frontmostTarget records the front window as a
 * Target, and openInNewTab compares that record with the window in front when it runs. It then
 * reads the window frame, asks for the tab and looks for the new tab button, whose centre it
 * returns. The fake browser logs each request, which shows the order of the steps and how far a
 * refused call got. The point tests run the button search alone over trees of fake elements.
 */
#include "KoravoCore/launch/browser_tab.h"

#include "KoravoCore/launch/voice_launch.h"
#include "platform/fake/fake_browser.h"

#include <gtest/gtest.h>

namespace koravo::BrowserTabOpener {
namespace {

using fake::FakeBrowser;
using fake::FakeElement;
using fake::failureOf;

const WebAddress kURL = *WebAddress::parse("https://example.com/a?q=1");

// The front window has pid 50 and window id 7. Tests change these fields after taking a Target to
// make the two differ.
FakeBrowser frontBrowser(std::string windowClass, std::optional<std::string> desktopEntry = std::nullopt) {
  FakeBrowser b;
  b.front = FrontWindow{50, std::move(desktopEntry), std::move(windowClass), 7};
  return b;
}

TEST(BrowserTabTarget, ChromeChromiumAndFirefoxWindowsAreRemembered) {
  struct Case {
    const char* windowClass;
    std::optional<std::string> desktopEntry;
    std::optional<std::string_view> browser;
  };
  // Either name can identify the browser: the rows with an empty class rest on the desktop entry
  // alone. Names must match as a whole, so `chromium-like` and `mychromium` are not taken for
  // Chromium although both contain the word.
  const Case cases[] = {
      {"Chromium", "chromium", kChrome},
      // Chromium on a profile folder of its own names the folder in its instance.
      {"Chromium", "chromium (/tmp/profile one)", kChrome},
      {"Google-chrome", "google-chrome", kChrome},
      {"", "org.chromium.Chromium", kChrome},
      {"firefox-esr", "Navigator", kFirefox},
      {"firefox", "Navigator", kFirefox},
      {"", "org.mozilla.firefox", kFirefox},
      {"org.gnome.Nautilus", "org.gnome.Nautilus", std::nullopt},
      {"Epiphany", "epiphany", std::nullopt},
      {"chromium-like", "mychromium", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowClass + std::string(" / ") + c.desktopEntry.value_or("-"));
    auto b = frontBrowser(c.windowClass, c.desktopEntry);
    const auto target = frontmostTarget(b);
    // Past this check both optionals are set or both are empty, so after the skip below it is fine
    // to dereference each of them.
    ASSERT_EQ(target.has_value(), c.browser.has_value());
    if (!target) continue;
    EXPECT_EQ(*target, (Target{50, std::string(*c.browser), 7, c.desktopEntry, c.windowClass}));
  }
  auto nothing = frontBrowser("Chromium");
  nothing.front.reset();
  EXPECT_FALSE(frontmostTarget(nothing));
  auto noWindow = frontBrowser("Chromium");
  // A window id of 0 counts as no window, even when the class names a known browser.
  noWindow.front->window = 0;
  EXPECT_FALSE(frontmostTarget(noWindow));
}

TEST(BrowserTabOpen, OpensTheAddressAsGivenWhileTheSameWindowIsInFront) {
  auto b = frontBrowser("firefox-esr");
  b.button = ScreenRect{880, 60, 20, 20};
  const auto end = openInNewTab(kURL, *frontmostTarget(b), b);
  // The frame is read before the tab is asked for, and the button is looked up only afterwards.
  EXPECT_EQ(b.requests, (std::vector<std::string>{"window frame", "org.mozilla.firefox new tab: https://example.com/a?q=1",
                                                  "new tab button"}));
  // The button's centre is (880 + 10, 60 + 10) = (890, 70) counted from the top. The returned
  // point counts from the bottom of a screen 900 high, which gives y = 830.
  EXPECT_EQ(end, (ScreenPoint{890, 900 - 70}));

  // A window whose frame cannot be read still gets the tab; the flight has no end.
  auto unmeasured = frontBrowser("Chromium");
  unmeasured.frame.reset();
  EXPECT_EQ(openInNewTab(kURL, *frontmostTarget(unmeasured), unmeasured), std::nullopt);
  // The two requests are the frame and the tab. Without a frame the button is not looked for.
  EXPECT_EQ(unmeasured.requests.size(), 2U);
}

TEST(BrowserTabOpen, RefusesWhenTheWindowChangedOrTheBrowserDidNotTakeIt) {
  struct Case {
    const char* name;
    std::function<void(FakeBrowser&)> change;
    Failure failure;
    // Requests logged before the refusal: 0 if the first window check fails, 1 if only the frame
    // was read, 2 if the tab was asked for as well.
    std::size_t requests;
  };
  // The window is compared twice. In the afterFrame case it passes the first check and becomes
  // window 9 during the frame read, so a second check has to stop the call before the tab is
  // requested.
  const Case cases[] = {
      {"another application in front", [](FakeBrowser& b) { b.front->pid = 51; }, Failure::changed, 0},
      {"another window of the browser", [](FakeBrowser& b) { b.front->window = 8; }, Failure::changed, 0},
      {"no window in front", [](FakeBrowser& b) { b.front.reset(); }, Failure::changed, 0},
      {"the window changed after it was read", [](FakeBrowser& b) { b.afterFrame = [&b] { b.front->window = 9; }; },
       Failure::changed, 1},
      {"the browser command failed", [](FakeBrowser& b) { b.failOpen = Failure::unavailable; }, Failure::unavailable, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = frontBrowser("Chromium");
    // Taken before the change is applied, so the target still describes the old window.
    const Target target = *frontmostTarget(b);
    c.change(b);
    EXPECT_EQ(failureOf([&] { openInNewTab(kURL, target, b); }), c.failure);
    EXPECT_EQ(b.requests.size(), c.requests);
  }
  auto b = frontBrowser("Chromium");
  const Target target = *frontmostTarget(b);
  EXPECT_THROW(openInNewTab(*WebAddress::parse("ftp://example.com/"), target, b), VoiceLaunchController::LaunchFailure);
  // Pid, window id and class all match the front window; the browser id alone differs, and that is
  // enough to count as changed.
  EXPECT_EQ(failureOf([&] { openInNewTab(kURL, Target{50, "com.apple.Safari", 7, std::nullopt, "Chromium"}, b); }),
            Failure::changed);
  EXPECT_TRUE(b.requests.empty());
  EXPECT_EQ(description(Failure::changed), "ブラウザのウィンドウが変わったため、リンクを開きませんでした");
}

std::unique_ptr<FakeElement> element(std::vector<std::string> labels, std::optional<ScreenRect> rect) {
  auto e = std::make_unique<FakeElement>();
  e->labelTexts = std::move(labels);
  e->rect = rect;
  return e;
}

// The end of the flight over a window element whose own frame is the window's.
std::optional<ScreenPoint> pointOf(const FakeElement& window, const std::optional<ScreenRect>& screen) {
  // The window element must have a rect, since both the search and the fallback point are measured
  // from it.
  return newTabPoint(*window.rect, findNewTabButton(window, *window.rect), screen);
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
  EXPECT_EQ(pointOf(*window, screen), (ScreenPoint{890, 830}));

  // A button too far down, or one without a frame, does not count.
  auto low = element({}, windowFrame);
  low->makeChildren.push_back([] { return element({"新しいタブ"}, ScreenRect{120, 140, 20, 20}); });
  low->makeChildren.push_back([] { return element({"new-tab"}, std::nullopt); });
  // The fallback is the middle of the window's width, 100 + 800 / 2 = 500, and 22 below its top
  // edge, 50 + 22 = 72. The rejected button starts 90 below that edge.
  EXPECT_EQ(pointOf(*low, screen), (ScreenPoint{500, 900 - 72}));

  // Without the screen's height the point cannot be turned to bottom-left coordinates, so there is
  // none.
  EXPECT_FALSE(pointOf(*window, std::nullopt));

  // Firefox's own name for its button, with the shortcut hint it carries on the Linux desktop.
  auto firefox = element({}, windowFrame);
  firefox->makeChildren.push_back([] { return element({"Open a new tab (Ctrl+T)"}, ScreenRect{300, 60, 20, 20}); });
  EXPECT_EQ(pointOf(*firefox, screen), (ScreenPoint{310, 830}));
  // Same place and nearly the same wording as the Firefox button, so only the label can rule it
  // out.
  auto other = element({}, windowFrame);
  other->makeChildren.push_back([] { return element({"Open a new window (Ctrl+N)"}, ScreenRect{300, 60, 20, 20}); });
  EXPECT_EQ(pointOf(*other, screen), (ScreenPoint{500, 900 - 72}));
}

TEST(BrowserTabPoint, TheSearchStopsAtItsDepthAndBudget) {
  const ScreenRect screen{0, 0, 1000, 1000};
  const ScreenRect windowFrame{0, 0, 400, 300};
  // The button seven levels down is deeper than the search goes.
  std::function<std::unique_ptr<FakeElement>(int)> chain = [&](int depth) {
    if (depth == 7) return element({"newtab"}, ScreenRect{10, 10, 10, 10});
    auto e = element({}, ScreenRect{0, 0, 1, 1});
    // Children are functions that run when the search asks for them, after this call has returned.
    // So depth is captured by value, and chain, captured by reference, must outlive the tree.
    e->makeChildren.push_back([&chain, depth] { return chain(depth + 1); });
    return e;
  };
  auto deep = element({}, windowFrame);
  deep->makeChildren.push_back([&chain] { return chain(1); });
  // The fallback point: 400 / 2 = 200 and 1000 - 22 = 978. Finding the button would have given
  // (15, 985).
  EXPECT_EQ(pointOf(*deep, screen), (ScreenPoint{200, 978}));

  // 200 plain siblings before the button: the 160-element budget runs out first.
  auto wide = element({}, windowFrame);
  for (int i = 0; i < 200; ++i) wide->makeChildren.push_back([] { return element({"tab"}, ScreenRect{0, 0, 1, 1}); });
  wide->makeChildren.push_back([] { return element({"newtabbutton"}, ScreenRect{10, 10, 10, 10}); });
  EXPECT_EQ(pointOf(*wide, screen), (ScreenPoint{200, 978}));
  // With 100 siblings left the button is the 101st child, well within the budget, so its centre is
  // returned: 10 + 5 = 15 and 1000 - 15 = 985.
  wide->makeChildren.erase(wide->makeChildren.begin(), wide->makeChildren.begin() + 100);
  EXPECT_EQ(pointOf(*wide, screen), (ScreenPoint{15, 985}));
}

}  // namespace
}  // namespace koravo::BrowserTabOpener
