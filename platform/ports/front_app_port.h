// The application in front and bringing one to the front: what paste delivery needs to address its
// text to the application that was in front when recording began.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace koravo {

struct FrontApp {
  pid_t pid = 0;
  // The desktop-entry id where the window names one, else its WM_CLASS instance; none without either.
  std::optional<std::string> bundleIdentifier;
  std::string windowClass;  // WM_CLASS class name, may be empty
  std::uint64_t window = 0;  // the window that was in front
  bool operator==(const FrontApp&) const = default;
};

class FrontAppPort {
 public:
  virtual ~FrontAppPort() = default;
  // Safe to call from any thread.
  virtual std::optional<FrontApp> frontmost() = 0;
  virtual bool isRunning(pid_t pid) = 0;
  // Asks the window manager to bring the application's window to the front; it may refuse.
  virtual void activate(const FrontApp& app) = 0;
};

}  // namespace koravo
