/*
 * Checks that opening a settings tab stores the choice, then activates the application, then shows
 * the window. The fixture's callbacks record what the store holds at the moment each runs, so one
 * list proves both the order and the stored value.
 */
#include "app/shell/settings_tab_opener.h"

#include "KoravoCore/settings/settings_keys.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

struct OpenerFixture {
  // Declaration order matters: the store opens in dir, and opener is built on the store.
  test::TempDir dir;
  std::shared_ptr<DefaultsStore> store = DefaultsStore::forDomain("com.brenwick.koravovoice.preview", dir.path());
  std::vector<std::string> calls;
  SettingsTabOpener opener{*store, [this] { calls.push_back("activate:" + stored()); }};

  OpenerFixture() {
    opener.setShowSettingsWindow([this] { calls.push_back("show:" + stored()); });
  }
  // The placeholder tells a key that was never stored from one stored as an empty string.
  std::string stored() const { return store->stringValue(settings_keys::selectedSettingsTab).value_or("<none>"); }
};

TEST(SettingsTabOpener, storesTheTabThenActivatesThenOpensTheWindow) {
  const std::pair<SettingsTab, std::string> cases[] = {
      {SettingsTab::general, "general"}, {SettingsTab::input, "input"},       {SettingsTab::edit, "edit"},
      {SettingsTab::ai, "ai"},           {SettingsTab::dictionary, "dictionary"}, {SettingsTab::links, "links"},
      // The connectors tab is not shown.
      {SettingsTab::connectors, "general"},
  };
  for (const auto& [tab, raw] : cases) {
    OpenerFixture f;
    QSignalSpy changed(&f.opener, &SettingsTabOpener::selectedTabChanged);
    f.opener.open(tab);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"activate:" + raw, "show:" + raw})) << raw;
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the tab really selected, so asking for connectors announces general.
    EXPECT_EQ(rawValue(changed[0][0].value<SettingsTab>()), raw);
    EXPECT_EQ(rawValue(f.opener.selectedTab()), raw);
    // Kept for the next start: the store writes it on its own thread.
    EXPECT_EQ(DefaultsStore::forDomain("com.brenwick.koravovoice.preview", f.dir.path())
                  ->stringValue(settings_keys::selectedSettingsTab),
              raw);
  }
}

TEST(SettingsTabOpener, aMissingOrUnknownStoredTabReadsAsGeneral) {
  OpenerFixture f;
  EXPECT_EQ(f.opener.selectedTab(), SettingsTab::general);
  // Names are matched exactly: "AI" differs from the valid "ai" only in case and still reads as
  // general.
  for (const char* stored : {"AI", "connectorz", ""}) {
    f.store->set(settings_keys::selectedSettingsTab, stored);
    EXPECT_EQ(f.opener.selectedTab(), SettingsTab::general) << stored;
  }
  f.store->set(settings_keys::selectedSettingsTab, "links");
  EXPECT_EQ(f.opener.selectedTab(), SettingsTab::links);
}

TEST(SettingsTabOpener, withoutAWindowTheTabIsStillStored) {
  OpenerFixture f;
  // An empty function takes the window callback away; storing and activating must still happen.
  f.opener.setShowSettingsWindow({});
  f.opener.open(SettingsTab::ai);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"activate:ai"}));
  EXPECT_EQ(f.opener.selectedTab(), SettingsTab::ai);
}

}  // namespace
}  // namespace koravo
