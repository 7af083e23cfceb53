#include "ui/settings/settings_window.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/settings_save_state.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/menu/menu_bar_content.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace koravo {
namespace {

class SettingsWindowTest : public testing::Test, public test::SettingsFixture {
 protected:
  std::unique_ptr<SettingsWindow> build() {
    SettingsWindow::PageFactory pages = [this](SettingsTab tab, QWidget* parent) -> QWidget* {
      asked.push_back(std::string(rawValue(tab)));
      if (tab != SettingsTab::ai) return nullptr;
      auto* page = new QWidget(parent);
      page->setObjectName(QStringLiteral("aiPage"));
      return page;
    };
    return std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, general(), input()}, pages);
  }
  std::optional<std::string> stored() const { return store->stringValue(settings_keys::selectedSettingsTab); }

  std::vector<std::string> asked;
};

TEST_F(SettingsWindowTest, sixTabsInOrderWithTitlesIconsAndTheFactoryPages) {
  auto window = build();
  auto& tabsView = window->tabView();
  std::vector<std::string> titles;
  for (int i = 0; i < tabsView.count(); ++i) {
    titles.push_back(tabsView.tabText(i).toStdString());
    EXPECT_FALSE(tabsView.tabIcon(i).isNull()) << i;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"一般", "入力", "編集モード", "AI", "辞書", "リンク"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"edit", "ai", "dictionary", "links"}));
  EXPECT_EQ(window->page(SettingsTab::ai)->objectName().toStdString(), "aiPage");
  EXPECT_NE(window->page(SettingsTab::links), nullptr);
  EXPECT_EQ(window->page(SettingsTab::connectors), nullptr);
  window->show();
  EXPECT_EQ(window->width(), SettingsWindow::kWidth);
  EXPECT_EQ(tabsView.iconSize(), QSize(18, 18));
  // From the second tab round to the first, so that each choice is a change.
  for (const SettingsTab tab : {SettingsTab::input, SettingsTab::edit, SettingsTab::ai, SettingsTab::dictionary,
                                SettingsTab::links, SettingsTab::general}) {
    tabsView.setCurrentWidget(window->page(tab));
    EXPECT_EQ(stored(), std::string(rawValue(tab))) << "choosing a tab stores it";
    test::saveScreenshot(*window, "settings", "window-" + std::string(rawValue(tab)), QColor(236, 236, 236));
  }
}

TEST_F(SettingsWindowTest, opensOnTheStoredTab) {
  struct Case {
    std::optional<std::string> stored;
    SettingsTab shown;
    std::optional<std::string> afterShow;
  };
  const Case cases[] = {
      {std::nullopt, SettingsTab::general, std::nullopt},
      {"input", SettingsTab::input, "input"},
      {"links", SettingsTab::links, "links"},
      // The connectors tab is never shown and its stored name is replaced.
      {"connectors", SettingsTab::general, "general"},
      // A name of no tab shows the general tab and is left alone.
      {"Links", SettingsTab::general, "Links"},
      {"", SettingsTab::general, ""},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      store->set(settings_keys::selectedSettingsTab, *c.stored);
    } else {
      store->remove(settings_keys::selectedSettingsTab);
    }
    auto window = build();
    window->show();
    EXPECT_EQ(window->shownTab(), c.shown) << c.stored.value_or("<none>");
    EXPECT_EQ(stored(), c.afterShow) << c.stored.value_or("<none>");
  }
}

TEST_F(SettingsWindowTest, theMenuOpensTheWindowOnItsTabAndStoresIt) {
  std::unique_ptr<SettingsWindow> window;
  tabs.setShowSettingsWindow([&] {
    if (!window) window = build();
    window->present();
  });
  QMenu menu;
  MenuBarContent::Actions actions;
  actions.openSettings = [this] { tabs.open(SettingsTab::general); };
  actions.openEditSettings = [this] { tabs.open(SettingsTab::edit); };
  actions.localizeReason = [](const std::string& reason) { return reason; };
  MenuBarContent content(menu, actions);
  content.update(MenuBarState{});
  auto trigger = [&](const std::string& title) {
    for (QAction* action : menu.actions()) {
      if (action->text().toStdString() == title) return action->trigger();
    }
    ADD_FAILURE() << "no menu item " << title;
  };

  trigger("編集モードの指示…");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->shownTab(), SettingsTab::edit);
  EXPECT_EQ(stored(), "edit");

  trigger("設定…");
  EXPECT_EQ(window->shownTab(), SettingsTab::general);
  EXPECT_EQ(stored(), "general");

  // Other parts of the application switch the open window too.
  tabs.open(SettingsTab::links);
  EXPECT_EQ(window->shownTab(), SettingsTab::links);
  EXPECT_EQ(stored(), "links");
  tabs.open(SettingsTab::connectors);
  EXPECT_EQ(window->shownTab(), SettingsTab::general);
  EXPECT_EQ(stored(), "general");

  // Closing and opening again shows the last tab.
  window->tabView().setCurrentWidget(window->page(SettingsTab::input));
  window->close();
  tabs.open(tabs.selectedTab());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->shownTab(), SettingsTab::input);
}

TEST_F(SettingsWindowTest, thePrivacyButtonShowsTheAiTab) {
  auto window = build();
  window->show();
  GeneralTab::Services services = general();
  services.openAISettings = [this] { tabs.open(SettingsTab::ai); };
  auto second = std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, services, input()}, nullptr);
  second->show();
  test::child<QPushButton>(second->generalTab(), "privacy.openAI")->click();
  EXPECT_EQ(second->shownTab(), SettingsTab::ai);
  EXPECT_EQ(window->shownTab(), SettingsTab::ai);
  EXPECT_EQ(stored(), "ai");
}

// While the settings folder refuses every write, the notice above the tabs says so, naming the folder the
// user must make writable (not the file in it), in the display language.
TEST_F(SettingsWindowTest, theUnsavedNoticeNamesTheSettingsFolder) {
  const std::string folder = (dir.path() / "config").string();
  struct Case {
    DisplayLanguage language;
    std::string notice;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "変更はまだ保存されていません。設定フォルダに書き込めるようになると保存します: " + folder},
      {DisplayLanguage::English, "Your changes are not saved yet. They are saved once the settings folder can be written: " + folder},
  };
  store->setFileWriter([](const std::filesystem::path&, std::string_view) { return std::make_error_code(std::errc::no_space_on_device); });
  SettingsSaveState state(*store, scheduler);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    setCurrentDisplayLanguage(c.language);
    auto window = std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, general(), input(), &state}, nullptr);
    window->show();
    settings.setPlaySounds(!settings.playSounds());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->unsavedNotice().isVisible(); }, 10'000)) << "the window does not say it";
    EXPECT_EQ(window->unsavedNotice().text().toStdString(), c.notice);
    test::saveScreenshot(*window, "settings", c.language == DisplayLanguage::English ? "window-unsaved-en" : "window-unsaved",
                         QColor(236, 236, 236));
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

}  // namespace
}  // namespace koravo
