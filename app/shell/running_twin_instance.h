// Finds an older running copy of the application under any of the identifiers that count as the same
// application, so a new launch can hand over to it and quit.
#pragma once

#include "platform/ports/running_instances.h"

#include <optional>
#include <string>
#include <vector>

namespace koravo {

// The release identifier, its development variant and the two former ones. The preview identifier is
// deliberately absent: a running preview build is never handed over to.
const std::vector<std::string>& twinBundleIdentifiers();

// The first entry (in the given order) that is another, live process with one of `identifiers` and that
// started before `self`: by launch date when both are known and differ, else by the smaller pid.
std::optional<RunningApplication> runningTwinInstance(const std::vector<RunningApplication>& running,
                                                      const RunningApplication& self,
                                                      const std::vector<std::string>& identifiers);

// The same over the backend's list.
std::optional<RunningApplication> runningTwinInstance(RunningInstances& instances,
                                                      const std::vector<std::string>& identifiers);

}  // namespace koravo
