/*
 * Maps a privacy pane's name to the first settings program that is installed, and launches it. The
 * lookup is passed in as a function, so the choice itself does not depend on the machine.
 */
#include "app/permissions/desktop_settings.h"

#include "KoravoCore/log/debug_log.h"

#include <QStandardPaths>

#include <vector>

namespace koravo {

std::optional<DesktopExec::Command> desktopSettingsCommand(const std::string& anchor,
                                                           const std::function<bool(const std::string&)>& installed) {
  // The settings programs of the common desktops, most common first; each with its page for the pane.
  using Arguments = std::vector<std::string>;
  // Stays empty for an anchor not listed below, and the result is then nullopt.
  std::vector<Arguments> candidates;
  if (anchor == "Privacy_Accessibility") {
    candidates = {{"gnome-control-center", "universal-access"}, {"systemsettings", "kcm_access"},
                  {"xfce4-accessibility-settings"}, {"mate-at-properties"}};
  } else if (anchor == "Privacy_Microphone") {
    candidates = {{"gnome-control-center", "sound"}, {"systemsettings", "kcm_pulseaudio"}, {"pavucontrol", "--tab=4"}};
  }
  for (Arguments& arguments : candidates) {
    // List order is preference. For the microphone pane, with systemsettings and pavucontrol
    // installed but no gnome-control-center, systemsettings opens kcm_pulseaudio.
    if (installed(arguments.front())) return DesktopExec::Command{std::move(arguments), std::nullopt};
  }
  return std::nullopt;
}

bool openDesktopSettings(WorkspacePort& workspace, const std::string& anchor) {
  const auto command = desktopSettingsCommand(anchor, [](const std::string& name) {
    return !QStandardPaths::findExecutable(QString::fromStdString(name)).isEmpty();
  });
  if (!command) {
    debugLog("[Permission] no desktop settings program for " + anchor);
    return false;
  }
  // A value here is the text of the failure; an empty one means the program was started.
  if (const auto failure = workspace.launch(*command)) {
    debugLog("[Permission] settings program did not start: " + *failure);
    return false;
  }
  return true;
}

}  // namespace koravo
