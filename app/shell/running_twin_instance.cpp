/*
 * Decides whether a launch should give way to a copy already running. The backend overload fetches
 * the list and the current application and passes them to the overload over plain data, which
 * filters the entries and ranks them by isOlder.
 */
#include "app/shell/running_twin_instance.h"

#include <algorithm>

namespace koravo {

const std::vector<std::string>& twinBundleIdentifiers() {
  static const std::vector<std::string> identifiers{"com.brenwick.koravovoice", "com.brenwick.koravovoice.dev",
                                                    "com.brenwick.tandel", "com.brenwick.tandel.dev"};
  return identifiers;
}

namespace {

// A strict order, so two copies that see the same data cannot both find the other older. Dates
// 10:00 and 10:05 decide whatever the pids; with a date missing or both equal, pid 40 is older
// than pid 41.
bool isOlder(const RunningApplication& entry, const RunningApplication& self) {
  if (entry.launchDate && self.launchDate && *entry.launchDate != *self.launchDate) {
    return *entry.launchDate < *self.launchDate;
  }
  return entry.pid < self.pid;
}

}  // namespace

std::optional<RunningApplication> runningTwinInstance(const std::vector<RunningApplication>& running,
                                                      const RunningApplication& self,
                                                      const std::vector<std::string>& identifiers) {
  for (const auto& entry : running) {
    if (entry.pid == self.pid || entry.terminated || !entry.bundleIdentifier) continue;
    if (std::find(identifiers.begin(), identifiers.end(), *entry.bundleIdentifier) == identifiers.end()) continue;
    if (isOlder(entry, self)) return entry;
  }
  return std::nullopt;
}

std::optional<RunningApplication> runningTwinInstance(RunningInstances& instances,
                                                      const std::vector<std::string>& identifiers) {
  return runningTwinInstance(instances.runningApplications(identifiers), instances.currentApplication(),
                             identifiers);
}

}  // namespace koravo
