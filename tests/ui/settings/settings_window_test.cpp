/*
 * Builds real settings windows over the fixture's stores and drives them through their tab view,
 * the menu, the tab opener and the keyboard focus. What ties most of it together is the stored tab
 * name: a new window reads it, choosing a tab writes it, and the opener changes it and switches
 * windows already open. A test therefore sets the store or the opener before it builds a window,
 * then compares the shown tab with the stored name. The later tests read the unsaved notice,
 * window positions and grabbed pixels instead, and several save pictures along the way.
 */
#include "ui/settings/settings_window.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/settings_keys.h"
#include "app/shell/settings_save_state.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/menu/menu_bar_content.h"

#include <QAction>
#include <QComboBox>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace koravo {
namespace {

// The test framework makes a new object for each test, so the folder, the store and asked start
// fresh. Windows built within one test share them.
class SettingsWindowTest : public testing::Test, public test::SettingsFixture {
 protected:
  // The factory notes each tab it is asked for, which lets a test check both the order and that no
  // tab is asked for twice.
  std::unique_ptr<SettingsWindow> build() {
    SettingsWindow::PageFactory pages = [this](SettingsTab tab, QWidget* parent) -> QWidget* {
      asked.push_back(std::string(rawValue(tab)));
      // Null is a valid answer: the window still has a page for the links tab, as the first test
      // checks.
      if (tab != SettingsTab::ai) return nullptr;
      auto* page = new QWidget(parent);
      page->setObjectName(QStringLiteral("aiPage"));
      return page;
    };
    return std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, general(), input()}, pages);
  }
  // Reads the store itself rather than the opener, and keeps a missing name (nullopt) apart from
  // an empty one.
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
  // The general and input tabs are missing here because the window makes them from its own
  // services. The connectors tab is not asked for at all.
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
    // A tab widget signals only a change of tab. The window opens on the general tab with nothing
    // stored, so choosing that one first would store nothing and the check would fail.
    tabsView.setCurrentWidget(window->page(tab));
    EXPECT_EQ(stored(), std::string(rawValue(tab))) << "choosing a tab stores it";
    test::saveScreenshot(*window, "settings", "window-" + std::string(rawValue(tab)), QColor(236, 236, 236));
  }
}

TEST_F(SettingsWindowTest, opensOnTheStoredTab) {
  struct Case {
    std::optional<std::string> stored;
    SettingsTab shown;
    // Differs from stored only where showing the window rewrites the name. Elsewhere, showing must
    // leave the store as it was, even when the name is absent or unknown.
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
      // The cases share one store, so a case without a name has to clear what another may have
      // left. This keeps the cases free of their order.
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
  // The first open makes the window and later ones reuse it, so the steps below test both opening
  // on a tab and switching a window that is already there.
  tabs.setShowSettingsWindow([&] {
    if (!window) window = build();
    window->present();
  });
  QMenu menu;
  MenuBarContent::Actions actions;
  // The menu reaches the window only through the opener, which is what stores the tab and brings
  // the window up.
  actions.openSettings = [this] { tabs.open(SettingsTab::general); };
  actions.openEditSettings = [this] { tabs.open(SettingsTab::edit); };
  actions.localizeReason = [](const std::string& reason) { return reason; };
  MenuBarContent content(menu, actions);
  content.update(MenuBarState{});
  // Finds an item by its exact title, the "…" included, and stops at the first match.
  auto trigger = [&](const std::string& title) {
    for (QAction* action : menu.actions()) {
      if (action->text().toStdString() == title) return action->trigger();
    }
    ADD_FAILURE() << "no menu item " << title;
  };

  trigger("編集モードの指示…");
  // The window exists only if the menu item reached the opener, and the lines below use it.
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
  // The connectors tab has no page, so asking for it shows the general tab and stores that name,
  // as a stored "connectors" does at opening.
  tabs.open(SettingsTab::connectors);
  EXPECT_EQ(window->shownTab(), SettingsTab::general);
  EXPECT_EQ(stored(), "general");

  // Closing and opening again shows the last tab.
  window->tabView().setCurrentWidget(window->page(SettingsTab::input));
  window->close();
  // The opener has to have followed the choice made in the tab view: it is asked for the selected
  // tab and must answer input. The window object survives close, which only hides it here.
  tabs.open(tabs.selectedTab());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->shownTab(), SettingsTab::input);
}

TEST_F(SettingsWindowTest, thePrivacyButtonShowsTheAiTab) {
  auto window = build();
  window->show();
  GeneralTab::Services services = general();
  // Replaces the fixture's callback, which would only record "openAI", with one that goes through
  // the opener.
  services.openAISettings = [this] { tabs.open(SettingsTab::ai); };
  // The window also accepts having no page factory.
  auto second = std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, services, input()}, nullptr);
  second->show();
  test::child<QPushButton>(second->generalTab(), "privacy.openAI")->click();
  EXPECT_EQ(second->shownTab(), SettingsTab::ai);
  // Only the second window's button was clicked. The first follows because both listen to the same
  // opener.
  EXPECT_EQ(window->shownTab(), SettingsTab::ai);
  EXPECT_EQ(stored(), "ai");
}

// While the settings folder refuses every write, the notice above the tabs says so, naming the folder the
// user must make writable (not the file in it), in the display language.
TEST_F(SettingsWindowTest, theUnsavedNoticeNamesTheSettingsFolder) {
  // The same folder the fixture gives the store, so the notice can be compared to the letter.
  const std::string folder = (dir.path() / "config").string();
  struct Case {
    DisplayLanguage language;
    std::string notice;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, "変更はまだ保存されていません。設定フォルダに書き込めるようになると保存します: " + folder},
      {DisplayLanguage::English, "Your changes are not saved yet. They are saved once the settings folder can be written: " + folder},
  };
  // Every write now fails, so a changed setting stays unsaved. It has to be in place before the
  // first change below.
  store->setFileWriter([](const std::filesystem::path&, std::string_view) { return std::make_error_code(std::errc::no_space_on_device); });
  SettingsSaveState state(*store, scheduler);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    // Set before the window is built, so that its texts are made in this language.
    setCurrentDisplayLanguage(c.language);
    auto window = std::make_unique<SettingsWindow>(SettingsWindow::Services{tabs, general(), input(), &state}, nullptr);
    window->show();
    // Flipped rather than set to a fixed value, so that the second case makes a real change too.
    settings.setPlaySounds(!settings.playSounds());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->unsavedNotice().isVisible(); }, 10'000)) << "the window does not say it";
    EXPECT_EQ(window->unsavedNotice().text().toStdString(), c.notice);
    test::saveScreenshot(*window, "settings", c.language == DisplayLanguage::English ? "window-unsaved-en" : "window-unsaved",
                         QColor(236, 236, 236));
  }
  // The language is shared by the whole process, so it is put back for tests that do not use this
  // fixture.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// Opened from the guide, the window goes beside it where the screen has room, else over it; whole on the guide's
// screen either way, and not at the screen's corner when the guide is elsewhere.
TEST_F(SettingsWindowTest, opensBesideTheWindowItIsOpenedFromAndWholeOnItsScreen) {
  enum class Where { right, left, over };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The guide takes 10 + 180 = 190 pixels from the edge and the gap 12 more, so the window needs
  // its own width and 202. The 224 asked for leaves 22 to spare.
  ASSERT_GE(screen.width(), SettingsWindow::kWidth + 200 + 24) << "a screen too narrow for the cases";
  struct Case {
    const char* name;
    QRect guide;
    Where where;
  };
  const Case cases[] = {
      {"right", QRect(screen.left() + 10, screen.top() + 40, 180, 300), Where::right},
      {"left", QRect(screen.right() - 190, screen.top() + 60, 180, 300), Where::left},
      {"over", QRect(screen.center().x() - 250, screen.top() + 50, 500, 420), Where::over},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget guide;
    guide.setWindowTitle(QStringLiteral("guide"));
    guide.setGeometry(c.guide);
    guide.show();
    // Frame positions are read below, and they count only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
    auto window = build();
    window->present(&guide);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The frame includes the title bar, so the check that the window is whole on the screen covers
    // it too.
    const QRect shown = window->frameGeometry();
    const QRect from = guide.frameGeometry();
    EXPECT_TRUE(screen.contains(shown)) << "not whole on the screen: " << shown.x() << "," << shown.y() << " "
                                        << shown.width() << "x" << shown.height();
    // A window left at the screen's corner would pass the check above, so that spot is ruled out
    // by itself.
    EXPECT_NE(shown.topLeft(), screen.topLeft());
    switch (c.where) {
      case Where::right: EXPECT_GT(shown.left(), from.right()); break;
      case Where::left: EXPECT_LT(shown.right(), from.left()); break;
      case Where::over: EXPECT_TRUE(shown.contains(from.center())); break;
    }
    // The screen as it would show the two windows.
    QImage picture(screen.size(), QImage::Format_RGB32);
    picture.fill(QColor(90, 110, 130));
    {
      // The painter lives in its own block so that it has finished with the picture before the
      // picture is saved. Positions are taken relative to the screen's corner, since the picture
      // starts at 0,0.
      QPainter painter(&picture);
      guide.render(&painter, from.topLeft() - screen.topLeft());
      // The guide is an empty widget, so a half-clear tint marks where it stands.
      painter.fillRect(QRect(from.topLeft() - screen.topLeft(), from.size()), QColor(200, 160, 60, 120));
      window->render(&painter, shown.topLeft() - screen.topLeft(), QRegion(), QWidget::DrawChildren);
    }
    const auto folder = test::artifactDirectory() / "settings";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(picture.save(QString::fromStdString((folder / ("placement-" + std::string(c.name) + ".png")).string())));
  }

  // The placement itself, on a screen that is not the first: beside, over, and a window larger than the screen.
  const QRect second(1920, 0, 1280, 1024);
  // Right of the guide: 2000 + 400 + 12 = 2412, and 2412 + 580 = 2992 is still within the screen's
  // 3200.
  EXPECT_EQ(SettingsWindow::placement(QRect(2000, 100, 400, 500), QSize(580, 700), second), QPoint(2412, 100));
  // The right side would end at 3692, past 3200, so the window goes left: 2700 - 12 - 580 = 2108,
  // which is not below 1920.
  EXPECT_EQ(SettingsWindow::placement(QRect(2700, 100, 400, 500), QSize(580, 700), second), QPoint(2108, 100));
  // Neither side has room, so the two centres meet. The guide's centre is 2549,649 in whole
  // pixels, and taking off half of 580 by 700 gives 2259,299.
  EXPECT_EQ(SettingsWindow::placement(QRect(2200, 300, 700, 700), QSize(580, 700), second), QPoint(2259, 299));
  // Centring would give a top of 99, but 1100 is taller than the screen's 1024, so the window
  // starts at the top edge and runs over at the bottom.
  EXPECT_EQ(SettingsWindow::placement(QRect(2200, 300, 700, 700), QSize(580, 1100), second), QPoint(2259, 0));
}

// A picker with the keyboard focus shows the ring the buttons have, in the highlight colour, whole on its four
// sides, and only while it has the focus.
TEST_F(SettingsWindowTest, aFocusedPickerShowsARingInTheHighlightColourOnItsFourSides) {
  tabs.setSelectedTab(SettingsTab::input);
  auto window = build();
  window->present();
  // A widget gets the keyboard focus only in the active window, so without this wait no ring would
  // appear.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  const QColor highlight = window->palette().color(QPalette::Highlight);
  // Counts the sides of a control that have the highlight colour just outside them. Pending events
  // run first, so that a focus change has been drawn before the window is grabbed.
  const auto ringSides = [&](const QWidget& control) {
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    const QRect box(control.mapTo(window.get(), QPoint(0, 0)), control.size());
    // One pixel outside each side, at its middle.
    const QPoint outside[] = {{box.left() - 1, box.center().y()},
                              {box.right() + 1, box.center().y()},
                              {box.center().x(), box.top() - 1},
                              {box.center().x(), box.bottom() + 1}};
    int sides = 0;
    for (const QPoint& at : outside) {
      const QColor seen = shot.pixelColor(at);
      // The three channel differences are added up, which lets a slightly blended ring count: 7
      // off in each channel is 21 and passes, 8 in each is 24 and does not.
      if (std::abs(seen.red() - highlight.red()) + std::abs(seen.green() - highlight.green()) +
              std::abs(seen.blue() - highlight.blue()) <
          24) {
        ++sides;
      }
    }
    return sides;
  };
  struct Case {
    SettingsTab tab;
    const char* picker;
  };
  const Case cases[] = {{SettingsTab::input, "speechProvider.picker"},
                        {SettingsTab::input, "input.mode"},
                        {SettingsTab::input, "input.language"},
                        {SettingsTab::input, "input.sendKey"},
                        {SettingsTab::general, "display.language"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picker);
    window->tabView().setCurrentWidget(window->page(c.tab));
    auto* picker = window->findChild<QComboBox*>(QString::fromLatin1(c.picker));
    ASSERT_NE(picker, nullptr);
    picker->ensurePolished();
    // Scrolled into view, as the keyboard's focus does.
    if (auto* scroll = qobject_cast<QScrollArea*>(window->page(c.tab)->findChild<QScrollArea*>())) {
      // A picker outside the visible part of the page would not be in the grabbed picture, and the
      // probes would read whatever lies there instead.
      scroll->ensureWidgetVisible(picker);
    }
    // The focus first goes to the tab bar, so that the picker starts without it even if showing
    // the page had given it the focus.
    window->tabView().tabBar()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringSides(*picker), 0) << "a ring before the picker has the focus";
    picker->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringSides(*picker), 4);
    if (std::string(c.picker) == "input.mode") {
      test::saveScreenshot(*window, "settings", "window-picker-focus", QColor(236, 236, 236));
    }
    window->tabView().tabBar()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringSides(*picker), 0) << "the ring stayed once the focus went on";
  }
}

}  // namespace
}  // namespace koravo
