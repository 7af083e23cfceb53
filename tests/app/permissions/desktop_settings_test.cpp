/*
 * Checks how a privacy pane's anchor is turned into a settings command, given a predicate that
 * tells which programs are installed, and that an anchor without a command launches nothing
 * through the fake workspace.
 */
#include "app/permissions/desktop_settings.h"

#include "platform/fake/fake_workspace.h"

#include <gtest/gtest.h>

#include <set>

namespace koravo {
namespace {

TEST(DesktopSettings, theInstalledSettingsProgramOpensTheNearestPage) {
  struct Case {
    const char* anchor;
    std::set<std::string> installed;
    std::vector<std::string> command;  // empty: nothing to open
  };
  // The first row has both programs installed and expects gnome-control-center. The calendar row
  // expects no command although that program is there, so an installed program alone is not
  // enough.
  const Case cases[] = {
      {"Privacy_Accessibility", {"gnome-control-center", "systemsettings"}, {"gnome-control-center", "universal-access"}},
      {"Privacy_Accessibility", {"systemsettings"}, {"systemsettings", "kcm_access"}},
      {"Privacy_Accessibility", {"xfce4-accessibility-settings"}, {"xfce4-accessibility-settings"}},
      {"Privacy_Accessibility", {}, {}},
      {"Privacy_Microphone", {"pavucontrol"}, {"pavucontrol", "--tab=4"}},
      {"Privacy_Calendars", {"gnome-control-center"}, {}},
  };
  for (const auto& c : cases) {
    const auto command =
        desktopSettingsCommand(c.anchor, [&](const std::string& name) { return c.installed.contains(name); });
    // A missing command compares as an empty vector, so the rows with nothing to open need no
    // branch.
    EXPECT_EQ(command ? command->arguments : std::vector<std::string>{}, c.command) << c.anchor;
    if (command) {
      EXPECT_EQ(command->workingDirectory, std::nullopt);
    }
  }
}

TEST(DesktopSettings, aPaneWithoutProgramOpensNothing) {
  fake::FakeWorkspace workspace;
  EXPECT_FALSE(openDesktopSettings(workspace, "Privacy_Unknown"));
  EXPECT_TRUE(workspace.launched.empty());
}

}  // namespace
}  // namespace koravo
