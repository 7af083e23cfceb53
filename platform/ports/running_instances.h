// Other running copies of the application, found by bundle identifier, and this copy's own presence so
// that a later launch can find it and bring it to the front.
#pragma once

#include "KoravoCore/support/clock.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace koravo {

struct RunningApplication {
  pid_t pid = 0;
  std::optional<std::string> bundleIdentifier;
  std::optional<WallTime> launchDate;
  bool terminated = false;
  // The backend's handle for activation (a bus name on Linux).
  std::string address;
};

class RunningInstances {
 public:
  virtual ~RunningInstances() = default;
  // The running copies that present one of `bundleIdentifiers`, this process included when it does.
  virtual std::vector<RunningApplication> runningApplications(const std::vector<std::string>& bundleIdentifiers) = 0;
  // This process as the list would show it.
  virtual RunningApplication currentApplication() = 0;
  // Brings that copy to the front; false when it could not be reached.
  virtual bool activate(const RunningApplication& application) = 0;
  // Presents this process under `bundleIdentifier`; `onActivate` runs on the main thread whenever
  // another launch activates it. False when the identifier could not be taken.
  virtual bool publish(const std::string& bundleIdentifier, std::function<void()> onActivate) = 0;
  // The socket over which this process holds what publish() took: shutting it down gives the identifier
  // up at once, with no answer awaited (a forced end does). None before a publish, or where unknown.
  virtual std::optional<int> publishedSocket() const = 0;
};

}  // namespace koravo
