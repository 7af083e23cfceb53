// The desktop's software updater: a user-initiated check with the updater's own messages, and two
// observable properties (whether a check may start now, whether checks run on their own schedule). It
// stays unstarted outside the production bundle. Main thread only.
#pragma once

#include <functional>

namespace koravo {

class SoftwareUpdater {
 public:
  // Each handler is called with the property's current value at once and after every change.
  struct Observer {
    std::function<void(bool)> canCheckForUpdates;
    std::function<void(bool)> automaticallyChecksForUpdates;
  };

  virtual ~SoftwareUpdater() = default;

  virtual void start() = 0;
  virtual bool started() const = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  // The updater may refuse; its observers then hear the value it kept.
  virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
  // The check the user asked for, shown with the updater's own windows.
  virtual void checkForUpdates() = 0;
  virtual void observe(Observer observer) = 0;
};

}  // namespace koravo
