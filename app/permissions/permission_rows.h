// The permission list of a snapshot: one row per permission or requirement, with its state mark,
// title, explanation and at most one action. Shared by the permissions section and the onboarding pages.
#pragma once

#include "app/permissions/permission_status.h"

#include <string>
#include <vector>

namespace koravo {

// Microphone, Accessibility and, unless the speech provider is Avalon, the speech model.
std::vector<PermissionRow> requiredRows(const PermissionSnapshot& snapshot);
std::vector<PermissionRow> optionalRows(const PermissionSnapshot& snapshot);
PermissionRow microphoneRow(const PermissionSnapshot& snapshot);
PermissionRow accessibilityRow(const PermissionSnapshot& snapshot);
PermissionRow speechModelRow(const PermissionSnapshot& snapshot);
PermissionRow languageRow(const PermissionSnapshot& snapshot);

// The button's caption in the language of this run.
std::string buttonTitle(PermissionRow::Button button);

}  // namespace koravo
