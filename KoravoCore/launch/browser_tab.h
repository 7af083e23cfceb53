// Opening a voice-launched address in a new tab of the browser window that was in front when recording
// began: the checks that the same window is still in front, the order of the browser requests, and where
// the new tab appeared (the end of the link flight). The browser is reached through the Browser interface.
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

inline constexpr std::string_view kChrome = "com.google.Chrome";
inline constexpr std::string_view kSafari = "com.apple.Safari";

enum class Failure { changed, permission, unavailable };
std::string description(Failure failure);

class FailureError : public std::runtime_error {
 public:
  explicit FailureError(Failure failure) : std::runtime_error(description(failure)), failure_(failure) {}
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
};

// The browser window in front at the start of recording.
struct Target {
  pid_t pid = 0;
  std::string bundleID;
  std::uint64_t window = 0;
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
  // The application in front: its process and identifier.
  virtual std::optional<std::pair<pid_t, std::string>> frontmostApplication() = 0;
  virtual std::optional<std::uint64_t> focusedWindow(pid_t pid) = 0;
  // The application's own report that it is in front.
  virtual bool reportsFrontmost(pid_t pid) = 0;
  // The id of the application's first window.
  virtual std::int64_t firstWindowID(pid_t pid) = 0;
  // A new tab at the end of the window, holding the address.
  virtual void createTab(pid_t pid, bool chrome, std::int64_t windowID, const std::string& url) = 0;
  // Makes the tab just created the window's active one.
  virtual void activateNewTab(pid_t pid, bool chrome, std::int64_t windowID) = 0;
  virtual std::unique_ptr<Element> windowElement(const Target& target) = 0;
  // The main display in the same coordinates, with its height; none without a screen.
  virtual std::optional<ScreenRect> mainScreen() = 0;
};

// The front browser window when the front application is Chrome or Safari.
std::optional<Target> frontmostTarget(Browser& browser);

// Throws FailureError, or the launch failure invalidURL for an address that is no saved-link address.
// Returns the screen point (origin bottom left) where the new tab's button is, when it can be measured.
std::optional<ScreenPoint> openInNewTab(const WebAddress& url, const Target& target, Browser& browser);

// The centre of the new-tab button found within the top 90 points of the window (depth 6, 160 elements
// at most), else 22 points below the window's top edge; in screen coordinates with the origin at the
// bottom left. None when the window or the screen cannot be measured.
std::optional<ScreenPoint> newTabPoint(const Element& window, const std::optional<ScreenRect>& screen);

}  // namespace BrowserTabOpener
}  // namespace koravo
