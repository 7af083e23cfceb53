#include "KoravoCore/launch/browser_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/launch/voice_launch.h"
#include "KoravoCore/links/launch_matching.h"
#include "KoravoCore/links/saved_link_url.h"

#include <array>

namespace koravo::BrowserTabOpener {
namespace {

constexpr int kMaxDepth = 6;
constexpr int kSearchBudget = 160;
constexpr double kButtonBand = 90;
constexpr double kFallbackDrop = 22;

bool isBrowser(std::string_view id) { return id == kChrome || id == kSafari; }

bool isNewTabLabel(const std::string& label) {
  static const std::array<std::string, 4> names = {"newtab", "newtabbutton", "新しいタブ", "新規タブ"};
  const std::string key = LaunchMatching::normalize(label);
  for (const auto& n : names) {
    if (key == n) return true;
  }
  return false;
}

// Depth first, each element before its children; one budget for the whole search.
std::optional<ScreenRect> findButton(const Element& element, int depth, int& budget, const ScreenRect& window) {
  if (depth > kMaxDepth || budget <= 0) return std::nullopt;
  --budget;
  for (const auto& label : element.labels()) {
    if (!isNewTabLabel(label)) continue;
    const auto frame = element.frame();
    if (frame && frame->y - window.y < kButtonBand) return frame;
    break;
  }
  for (const auto& child : element.children()) {
    if (auto found = findButton(*child, depth + 1, budget, window)) return found;
    if (budget <= 0) break;
  }
  return std::nullopt;
}

void checkSameWindow(const Target& target, Browser& browser) {
  const auto front = browser.frontmostApplication();
  if (!front || front->first != target.pid) throw FailureError(Failure::changed);
  const auto window = browser.focusedWindow(target.pid);
  if (!window || *window != target.window) throw FailureError(Failure::changed);
}

}  // namespace

std::string description(Failure failure) {
  switch (failure) {
    case Failure::changed: return localized("ブラウザのウィンドウが変わったため、リンクを開きませんでした");
    case Failure::permission:
      return localized("新規タブで開くには、システム設定の「オートメーション」でブラウザの操作を許可してください");
    case Failure::unavailable: return localized("ブラウザに新規タブを開けませんでした");
  }
  return {};
}

std::optional<Target> frontmostTarget(Browser& browser) {
  const auto front = browser.frontmostApplication();
  if (!front || !isBrowser(front->second)) return std::nullopt;
  const auto window = browser.focusedWindow(front->first);
  if (!window) return std::nullopt;
  return Target{front->first, front->second, *window};
}

std::optional<ScreenPoint> openInNewTab(const WebAddress& url, const Target& target, Browser& browser) {
  if (!SavedLinkURL::normalize(url.absoluteString())) {
    throw VoiceLaunchController::LaunchFailure(VoiceLaunchController::Failure::invalidURL);
  }
  if (!isBrowser(target.bundleID)) throw FailureError(Failure::changed);
  const bool chrome = target.bundleID == kChrome;
  checkSameWindow(target, browser);
  if (!browser.reportsFrontmost(target.pid)) throw FailureError(Failure::changed);
  const std::int64_t windowID = browser.firstWindowID(target.pid);
  checkSameWindow(target, browser);
  // The address as given, not its normalized form, is what the browser receives.
  browser.createTab(target.pid, chrome, windowID, url.absoluteString());
  browser.activateNewTab(target.pid, chrome, windowID);
  const auto window = browser.windowElement(target);
  if (!window) return std::nullopt;
  return newTabPoint(*window, browser.mainScreen());
}

std::optional<ScreenPoint> newTabPoint(const Element& window, const std::optional<ScreenRect>& screen) {
  const auto frame = window.frame();
  if (!frame || !screen) return std::nullopt;
  int budget = kSearchBudget;
  ScreenPoint p;
  if (const auto button = findButton(window, 0, budget, *frame)) {
    p = {button->x + button->width / 2, button->y + button->height / 2};
  } else {
    p = {frame->x + frame->width / 2, frame->y + kFallbackDrop};
  }
  // Screen coordinates have their origin at the bottom left of the main display.
  p.y = screen->y + screen->height - p.y;
  return p;
}

}  // namespace koravo::BrowserTabOpener
