// Opening a voice-launched address in a new tab of the browser window that was in front when recording
// began: which windows count as a browser's, the checks that the same window is still in front, and where
// the new tab appeared (the end of the link flight). The desktop is reached through the Browser interface.
#pragma once

#include "KoravoCore/links/web_address.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace koravo {

struct ScreenPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// Origin at the top left of the main display, y growing downwards.
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ScreenRect&) const = default;
};

namespace BrowserTabOpener {

// Google Chrome or Chromium, and Firefox in the place of the other scriptable browser.
inline constexpr std::string_view kChrome = "com.google.Chrome";
inline constexpr std::string_view kFirefox = "org.mozilla.firefox";

enum class Failure { changed, permission, unavailable };
std::string description(Failure failure);

class FailureError : public std::runtime_error {
 public:
  // `cause` says in the desktop's own words what went wrong, for the debug log; the user sees the description.
  explicit FailureError(Failure failure, std::string cause = {})
      : std::runtime_error(description(failure)), failure_(failure), cause_(std::move(cause)) {}
  Failure failure() const { return failure_; }
  const std::string& cause() const { return cause_; }

 private:
  Failure failure_;
  std::string cause_;
};

// The window in front as the window system names it.
struct FrontWindow {
  pid_t pid = 0;
  std::optional<std::string> desktopEntry;  // the window's desktop-entry id, else its WM_CLASS instance
  std::string windowClass;                  // WM_CLASS class, may be empty
  std::uint64_t window = 0;
  bool operator==(const FrontWindow&) const = default;
};

// The browser window in front at the start of recording.
struct Target {
  pid_t pid = 0;
  std::string bundleID;  // kChrome or kFirefox
  std::uint64_t window = 0;
  // How the window named itself, which tells the browser's own desktop entry.
  std::optional<std::string> desktopEntry;
  std::string windowClass;
  bool operator==(const Target&) const = default;
};

// One element of a window's accessibility tree, as the new-tab search reads it.
class Element {
 public:
  virtual ~Element() = default;
  // Title, description and identifier, each when it reads as a string.
  virtual std::vector<std::string> labels() const = 0;
  virtual std::optional<ScreenRect> frame() const = 0;
  virtual std::vector<std::unique_ptr<Element>> children() const = 0;
};

// What the opener needs of the desktop and the browser. Every request may throw FailureError.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual std::optional<FrontWindow> frontWindow() = 0;
  // The window's frame as the window system has it; none when it cannot be read.
  virtual std::optional<ScreenRect> windowFrame(std::uint64_t window) = 0;
  // Hands the address to the running browser of the target, which opens it as the new, active tab of its
  // last focused window. Throws unavailable when the browser did not take it.
  virtual void openTab(const Target& target, const std::string& url) = 0;
  // The frame of the window's new-tab button, searched as findNewTabButton does; none when not found.
  virtual std::optional<ScreenRect> newTabButton(const Target& target, const ScreenRect& windowFrame) = 0;
  // The main display in the same coordinates, with its height; none without a screen.
  virtual std::optional<ScreenRect> mainScreen() = 0;
};

// The front window when it belongs to Chrome, Chromium or Firefox.
std::optional<Target> frontmostTarget(Browser& browser);

// Throws FailureError, or the launch failure invalidURL for an address that is no saved-link address.
// Returns the screen point (origin bottom left) where the new tab's button is, when it can be measured.
std::optional<ScreenPoint> openInNewTab(const WebAddress& url, const Target& target, Browser& browser);

// The frame of the new-tab button within the top 90 points of the window: depth first, depth 6 and 160
// elements at most.
std::optional<ScreenRect> findNewTabButton(const Element& window, const ScreenRect& windowFrame);

// The centre of the button, else 22 points below the window's top edge at its horizontal centre; in
// screen coordinates with the origin at the bottom left. None without a screen.
std::optional<ScreenPoint> newTabPoint(const ScreenRect& windowFrame, const std::optional<ScreenRect>& button,
                                       const std::optional<ScreenRect>& screen);

}  // namespace BrowserTabOpener
}  // namespace koravo
