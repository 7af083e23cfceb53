// The permission list of a snapshot: one row per permission or requirement, with its state mark,
// title, explanation and at most one action. Shared by the permissions section and the onboarding pages.
#pragma once

#include "app/permissions/microphone_check.h"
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
// The microphone with what the check heard: the desktop lets every application record, so the row passes
// only once the default input delivered samples, and otherwise names the input and says what to do.
PermissionRow microphoneRow(const PermissionSnapshot& snapshot, const MicrophoneCheckResult& check);
// The Avalon key while Avalon is chosen and none is saved; its button opens the key's field.
PermissionRow avalonKeyRow();

// The button's caption in the language of this run.
std::string buttonTitle(PermissionRow::Button button);

}  // namespace koravo
