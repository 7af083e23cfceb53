#include "KoravoCore/launch/browser_tab.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/launch/browser_command.h"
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

bool isBrowser(std::string_view id) { return id == kChrome || id == kFirefox; }

// Firefox on the Linux desktop names its button "Open a new tab (Ctrl+T)": the shortcut hint in
// parentheses at the end is no part of the name.
std::string withoutShortcutHint(const std::string& label) {
  if (label.empty() || label.back() != ')') return label;
  const auto open = label.rfind(" (");
  return open == std::string::npos || open == 0 ? label : label.substr(0, open);
}

bool isNewTabLabel(const std::string& label) {
  static const std::array<std::string, 5> names = {"newtab", "newtabbutton", "新しいタブ", "新規タブ", "openanewtab"};
  const std::string key = LaunchMatching::normalize(withoutShortcutHint(label));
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

// The window the user had in front is still the active window, in the same process.
void checkSameWindow(const Target& target, Browser& browser) {
  const auto front = browser.frontWindow();
  if (!front || front->pid != target.pid || front->window != target.window) throw FailureError(Failure::changed);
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
  const auto front = browser.frontWindow();
  if (!front || front->window == 0) return std::nullopt;
  const BrowserCommand::Family* family = BrowserCommand::familyOf(front->desktopEntry, front->windowClass);
  if (family == nullptr) return std::nullopt;
  return Target{front->pid, std::string(family->bundleID), front->window, front->desktopEntry, front->windowClass};
}

std::optional<ScreenPoint> openInNewTab(const WebAddress& url, const Target& target, Browser& browser) {
  if (!SavedLinkURL::normalize(url.absoluteString())) {
    throw VoiceLaunchController::LaunchFailure(VoiceLaunchController::Failure::invalidURL);
  }
  if (!isBrowser(target.bundleID)) throw FailureError(Failure::changed);
  checkSameWindow(target, browser);
  const std::optional<ScreenRect> frame = browser.windowFrame(target.window);
  checkSameWindow(target, browser);
  // The address as given, not its normalized form, is what the browser receives.
  browser.openTab(target, url.absoluteString());
  if (!frame) return std::nullopt;
  return newTabPoint(*frame, browser.newTabButton(target, *frame), browser.mainScreen());
}

std::optional<ScreenRect> findNewTabButton(const Element& window, const ScreenRect& windowFrame) {
  int budget = kSearchBudget;
  return findButton(window, 0, budget, windowFrame);
}

std::optional<ScreenPoint> newTabPoint(const ScreenRect& windowFrame, const std::optional<ScreenRect>& button,
                                       const std::optional<ScreenRect>& screen) {
  if (!screen) return std::nullopt;
  ScreenPoint p;
  if (button) {
    p = {button->x + button->width / 2, button->y + button->height / 2};
  } else {
    p = {windowFrame.x + windowFrame.width / 2, windowFrame.y + kFallbackDrop};
  }
  // Screen coordinates have their origin at the bottom left of the main display.
  p.y = screen->y + screen->height - p.y;
  return p;
}

}  // namespace koravo::BrowserTabOpener
