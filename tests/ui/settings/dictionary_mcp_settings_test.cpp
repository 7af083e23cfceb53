// The MCP panel over the real bridge: the switch opens the socket, the copy buttons follow it, the
// copied text, and the bridge's start failure.
#include "ui/settings/dictionary_mcp_settings.h"

#include "KoravoCore/settings/build_variant.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/settings/settings_page_fixture.h"

#include <QCheckBox>
#include <QPushButton>

namespace koravo {
namespace {

using test::child;
using test::shown;
using test::text;

// Looks at the path itself without following a link, so a link whose target is gone still counts
// as existing. A missing path gives false and does not throw.
bool socketExists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

TEST(DictionaryMCPSettingsPanel, TheSwitchOpensTheSocketAndEnablesTheCopyButtons) {
  test::SettingsPageFixture f;
  std::vector<std::string> copied;
  // The false picks the dictionary's variant; the links panel further down passes true. Copied
  // text goes to the vector, where each copy can be read back. The program path holds a space on
  // purpose for the check of the quoted command.
  DictionaryMCPSettings panel(f.settings, false, f.bridge, "/opt/Koravo Voice/koravo-mcp",
                              [&copied](const QString& text) { copied.push_back(text.toStdString()); });
  panel.resize(480, 200);
  panel.show();
  f.settle();
  auto* claude = child<QPushButton>(panel, "copyClaudeCode");
  auto* codex = child<QPushButton>(panel, "copyCodex");
  EXPECT_FALSE(claude->isEnabled());
  EXPECT_FALSE(codex->isEnabled());
  EXPECT_FALSE(shown(child<QLabel>(panel, "copiedLabel")));
  test::saveScreenshot(panel, "settings", "mcp-panel-off");

  child<QCheckBox>(panel, "mcpToggle")->click();
  f.settle();
  EXPECT_TRUE(f.store->boolValue("dictionary.mcp.enabled"));
  EXPECT_TRUE(socketExists(f.bridge.path()));
  EXPECT_TRUE(claude->isEnabled());

  // Fixes the build variant for the rest of the test, since the copied text depends on it: the
  // release text has empty args.
  const BundleIdentifierOverride release{std::string(kReleaseBundleIdentifier)};
  QTest::mouseClick(codex, Qt::LeftButton);
  QTest::mouseClick(codex, Qt::LeftButton);
  // Two clicks must give two copies, also when the label is already showing. It is an assertion
  // because copied[0] is read next.
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0], "[mcp_servers.koravo_dictionary]\ncommand = \"/opt/Koravo Voice/koravo-mcp\"\nargs = []\n");
  EXPECT_TRUE(shown(child<QLabel>(panel, "copiedLabel")));
  {
    // Holds for this block alone. Once it ends the release identifier applies again, which the
    // later comparison with copied[0] relies on.
    const BundleIdentifierOverride preview{std::string(kPreviewBundleIdentifier)};
    QTest::mouseClick(claude, Qt::LeftButton);
  }
  EXPECT_NE(copied.back().find("\"--preview\""), std::string::npos);
  test::saveScreenshot(panel, "settings", "mcp-panel-copied");

  // The links variant copies the same text.
  DictionaryMCPSettings links(f.settings, true, f.bridge, "/opt/Koravo Voice/koravo-mcp",
                              [&copied](const QString& text) { copied.push_back(text.toStdString()); });
  links.show();
  // The dictionary's switch is on at this point, yet the links panel's button stays disabled: it
  // follows its own setting.
  EXPECT_FALSE(child<QPushButton>(links, "copyCodex")->isEnabled());
  // Changed in the settings, not by a click, so the panel has to pick up a change made elsewhere.
  f.settings.setLinkMCPEnabled(true);
  f.settle();
  QTest::mouseClick(child<QPushButton>(links, "copyCodex"), Qt::LeftButton);
  EXPECT_EQ(copied.back(), copied[0]);

  child<QCheckBox>(panel, "mcpToggle")->click();
  // A click toggles, so this turns the switch off only if the box has followed the setting made
  // above. The socket is looked for once both switches are off.
  child<QCheckBox>(links, "mcpToggle")->click();
  f.settle();
  EXPECT_FALSE(socketExists(f.bridge.path()));
}

TEST(DictionaryMCPSettingsPanel, ASocketThatCannotOpenShowsTheBridgesFailureText) {
  // In a folder of its own: the bridge secures the socket's folder, which must never be a shared one.
  test::TempDir folder("kvm");
  // The file name alone is 125 characters, 120 and ".sock", which is more than the address of a
  // Unix domain socket can hold, whatever the folder's length.
  const std::string tooLong = (folder.path() / (std::string(120, 'k') + ".sock")).string();
  test::SettingsPageFixture f(tooLong);
  DictionaryMCPSettings panel(f.settings, false, f.bridge, "/usr/bin/koravo-mcp", nullptr);
  panel.resize(480, 200);
  panel.show();
  f.settle();
  // The path is already too long here, but nothing is reported until the switch asks for the
  // socket.
  EXPECT_FALSE(shown(child<QLabel>(panel, "mcpErrorLabel")));
  child<QCheckBox>(panel, "mcpToggle")->click();
  f.settle();
  EXPECT_TRUE(shown(child<QLabel>(panel, "mcpErrorLabel")));
  EXPECT_EQ(text(child<QLabel>(panel, "mcpErrorLabel")), DictionaryMCPBridge::kStartFailureText);
  test::saveScreenshot(panel, "settings", "mcp-panel-start-failure");

  // The second click turns the switch off, and the failure text must go with it.
  child<QCheckBox>(panel, "mcpToggle")->click();
  f.settle();
  EXPECT_FALSE(shown(child<QLabel>(panel, "mcpErrorLabel")));
}

}  // namespace
}  // namespace koravo
