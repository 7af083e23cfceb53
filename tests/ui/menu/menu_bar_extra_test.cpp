// The tray menu follows the application's updater: the update check is offered in the production
// bundle only, and is off while the updater says a check may not start.
#include "ui/menu/menu_bar_extra.h"

#include "KoravoCore/settings/build_variant.h"
#include "app/shell/app_updater.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/app/dictation/dictation_fixture.h"

#include <QAction>

namespace koravo::test {
namespace {

class MenuBarExtraTest : public DictationFixture {
 protected:
  QAction* updateItem(MenuBarExtra& extra) {
    for (QAction* action : extra.menu().actions()) {
      if (action->text() == QStringLiteral("アップデートを確認…")) return action;
    }
    return nullptr;
  }
};

TEST_F(MenuBarExtraTest, theUpdateCheckFollowsTheUpdater) {
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  for (const bool production : {true, false}) {
    SCOPED_TRACE(production ? "production" : "preview");
    BundleIdentifierOverride bundle{std::string(production ? kReleaseBundleIdentifier : kPreviewBundleIdentifier)};
    fake::FakeSoftwareUpdater updater;
    AppUpdater app(updater);
    int checks = 0;
    MenuBarContent::Actions actions;
    actions.checkForUpdates = [&] {
      ++checks;
      app.checkForUpdates();
    };
    MenuBarExtra extra(actions);
    extra.follow(*controller, *preferences, &app);
    if (!production) {
      EXPECT_EQ(updateItem(extra), nullptr);
      continue;
    }
    ASSERT_NE(updateItem(extra), nullptr);
    EXPECT_FALSE(updateItem(extra)->isEnabled());
    updater.setCanCheck(true);
    ASSERT_TRUE(updateItem(extra)->isEnabled());
    updateItem(extra)->trigger();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(updater.checks, 1);
    // A check under way turns the item off until the updater says otherwise.
    updater.setCanCheck(false);
    EXPECT_FALSE(updateItem(extra)->isEnabled());
  }
}

// The notice of the last quit stays through every later state of the controller, until it is taken away.
TEST_F(MenuBarExtraTest, theNoticeStaysThroughEveryLaterState) {
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  MenuBarExtra extra(MenuBarContent::Actions{});
  extra.follow(*controller, *preferences);
  const auto first = [&] { return extra.menu().actions().at(0)->text().toStdString(); };
  const std::string status = first();
  extra.setNotice("前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: /media/share");
  EXPECT_EQ(first(), "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: /media/share");
  MenuBarState recording;
  recording.state = MenuBarState::Phase::recording;
  extra.update(recording);
  EXPECT_EQ(first(), "前回の終了前に変更した設定は保存されていません。設定フォルダに書き込めませんでした: /media/share");
  EXPECT_EQ(extra.menu().actions().at(2)->text().toStdString(), "録音中");
  extra.setNotice(std::nullopt);
  EXPECT_EQ(first(), "録音中") << "the state before the notice went stays";
}

}  // namespace
}  // namespace koravo::test
