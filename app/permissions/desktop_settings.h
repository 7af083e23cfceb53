// The desktop's own settings program for a privacy pane ("Privacy_Accessibility", "Privacy_Microphone"):
// this desktop has no per-application privacy panes, so the nearest page of whichever settings program
// is installed is opened. Nothing is opened, and false returned, when none is installed.
#pragma once

#include "KoravoCore/launch/desktop_exec.h"
#include "platform/ports/workspace_port.h"

#include <functional>
#include <optional>
#include <string>

namespace koravo {

// The command for the pane; `installed` tells whether a program name is found in PATH.
std::optional<DesktopExec::Command> desktopSettingsCommand(const std::string& anchor,
                                                           const std::function<bool(const std::string&)>& installed);

// Starts the settings program for the pane (no shell); false when none is installed or it did not start.
bool openDesktopSettings(WorkspacePort& workspace, const std::string& anchor);

}  // namespace koravo
