// The application as the executable composes it, over the fake platform and private stores: the
// collaborators the composition hands its services show in what the user sees.
#include "koravo-voice/application.h"

#include "KoravoCore/settings/settings_keys.h"
#include "app/permissions/permission_status.h"
#include "app/shell/app_delegate.h"
#include "app/shell/settings_tab_opener.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/permissions/permission_row_view.h"
#include "ui/settings/settings_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

class ComposedApplicationTest : public testing::Test {
 protected:
  void compose() {
    app = std::make_unique<Application>(platform, updater, reports, stores.stores(), ApplicationOverrides{});
  }
  void TearDown() override {
    app.reset();
    pumpUntil([] { return false; }, 10ms);
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The texts of the labels of a page, joined: what the user reads there.
  static std::string textsOf(const QWidget& page) {
    std::string texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
      if (label->isVisible()) texts += label->text().toStdString() + "\n";
    }
    return texts;
  }

  ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  TempDir dir{"kvapp"};
  static inline int domains = 0;
  PrivateStores stores{platform, dir.path(), "composition.test" + std::to_string(++domains)};
  std::unique_ptr<Application> app;
};

TEST_F(ComposedApplicationTest, TheUsersOwnAPIIsTheLanguageModelRouteEverywhereItIsShown) {
  stores.settings.setModelPreference(ModelPreference::ownAPI);
  stores.settings.setApiProvider(APIProvider::custom);
  stores.settings.setApiModels({{"custom", "local-model"}});
  stores.settings.setCustomBaseURL("http://127.0.0.1:8080/v1");
  compose();
  app->permissions().refresh(stores.settings.localeIdentifier());
  EXPECT_EQ(app->permissions().snapshot().language, LanguageState::api("127.0.0.1"));
  EXPECT_EQ(app->permissions().snapshot().languageProblem, std::nullopt);

  SettingsWindow& window = app->openSettings(SettingsTab::general);
  settle();
  auto* row = window.findChild<PermissionRowView*>(QStringLiteral("permission.row.language"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->detailLabel()->text().toStdString(), "自分の API キー（127.0.0.1）");
  saveScreenshot(window, "application", "general-own-api");

  app->openSettings(SettingsTab::edit);
  settle();
  QWidget* edit = window.page(SettingsTab::edit);
  ASSERT_NE(edit, nullptr);
  EXPECT_NE(textsOf(*edit).find("自分の API キー（127.0.0.1）"), std::string::npos) << textsOf(*edit);
  saveScreenshot(window, "application", "edit-mode-own-api");
}

TEST_F(ComposedApplicationTest, WithoutAnyModelTheLanguageRowSaysWhatIsMissing) {
  stores.settings.setModelPreference(ModelPreference::ownAPI);
  stores.settings.setApiProvider(APIProvider::openAI);
  compose();
  app->permissions().refresh(stores.settings.localeIdentifier());
  EXPECT_EQ(app->permissions().snapshot().language.kind, LanguageState::Kind::unavailable);
  EXPECT_EQ(app->permissions().snapshot().languageProblem, "APIキーが未設定です。設定の「AI」で保存してください");
}

TEST_F(ComposedApplicationTest, TheAITabOffersNoSystemSettingsButtonForTheOnDeviceModel) {
  stores.settings.setModelPreference(ModelPreference::onDevice);
  compose();
  SettingsWindow& window = app->openSettings(SettingsTab::ai);
  settle();
  QWidget* ai = window.page(SettingsTab::ai);
  ASSERT_NE(ai, nullptr);
  auto* recheck = ai->findChild<QPushButton*>(QStringLiteral("recheck"));
  ASSERT_NE(recheck, nullptr);
  EXPECT_TRUE(recheck->isVisible());
  EXPECT_EQ(ai->findChild<QPushButton*>(QStringLiteral("openSystemSettings")), nullptr);
  saveScreenshot(window, "application", "ai-on-device");
}

// After the guide, each start is the moment this desktop's trust prompt comes: the composition hands the
// delegate the accessibility switch, and the permission row shows the bus on with the restart note.
TEST_F(ComposedApplicationTest, EachStartAfterTheGuideSwitchesTheAccessibilityBusOn) {
  stores.store->set(settings_keys::onboardingCompleted, DefaultsValue(true));
  platform.accessibility.trusted = false;
  platform.a11ySwitch.onTurnOn = [this] { platform.accessibility.trusted = true; };
  compose();
  app->delegate().applicationDidFinishLaunching();
  settle();
  EXPECT_EQ(platform.a11ySwitch.turnOns, 1);
  EXPECT_TRUE(app->permissions().snapshot().accessibility);
  EXPECT_TRUE(app->permissions().snapshot().accessibilityTurnedOnHere);
}

// A second launch builds the application and then hands over and quits: building it must not open or
// create the link database; the first use does.
TEST_F(ComposedApplicationTest, TheLinkDatabaseIsOpenedOnFirstUseNotWhileBuilding) {
  const auto location = dir.path() / "support" / "links.sqlite";
  std::optional<LinkStore> links;
  ApplicationStores given = stores.stores();
  given.links = [&]() -> LinkStore& {
    if (!links) links.emplace(location);
    return *links;
  };
  app = std::make_unique<Application>(platform, updater, reports, given, ApplicationOverrides{});
  settle();
  EXPECT_FALSE(links.has_value());
  EXPECT_FALSE(std::filesystem::exists(location));

  app->openSettings(SettingsTab::links);
  settle();
  ASSERT_TRUE(links.has_value());
  EXPECT_TRUE(links->isOpen());
  EXPECT_TRUE(std::filesystem::exists(location));
  // The window holds the store; it goes first.
  app.reset();
}

}  // namespace
}  // namespace koravo::test
