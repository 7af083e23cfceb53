#include "platform/linux/xdg/desktop_browser.h"

#include <QGuiApplication>
#include <QScreen>

namespace koravo {

using BrowserTabOpener::Failure;
using BrowserTabOpener::FailureError;

std::optional<std::pair<pid_t, std::string>> DesktopBrowser::frontmostApplication() {
  const auto app = front_.frontmost();
  if (!app || !app->bundleIdentifier) return std::nullopt;
  return std::make_pair(app->pid, *app->bundleIdentifier);
}

std::optional<std::uint64_t> DesktopBrowser::focusedWindow(pid_t pid) {
  const auto app = front_.frontmost();
  if (!app || app->pid != pid || app->window == 0) return std::nullopt;
  return app->window;
}

bool DesktopBrowser::reportsFrontmost(pid_t pid) {
  const auto app = front_.frontmost();
  return app && app->pid == pid;
}

// No browser on this desktop answers scripted requests for its windows and tabs.
std::int64_t DesktopBrowser::firstWindowID(pid_t) { throw FailureError(Failure::unavailable); }
void DesktopBrowser::createTab(pid_t, bool, std::int64_t, const std::string&) { throw FailureError(Failure::unavailable); }
void DesktopBrowser::activateNewTab(pid_t, bool, std::int64_t) { throw FailureError(Failure::unavailable); }
std::unique_ptr<BrowserTabOpener::Element> DesktopBrowser::windowElement(const BrowserTabOpener::Target&) {
  return nullptr;
}

std::optional<ScreenRect> DesktopBrowser::mainScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  const QRect g = screen->geometry();
  return ScreenRect{static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
                    static_cast<double>(g.height())};
}

}  // namespace koravo
