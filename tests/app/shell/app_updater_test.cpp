/*
 * Checks how AppUpdater stands between a settings switch or menu and a software updater. It starts
 * the updater and passes checks on only under the release bundle identifier, while it mirrors the
 * updater's two properties and signals their changes. The first tests drive it with a fake whose
 * state they set by hand; the last two use the desktop's real updater, which answers a check with
 * a message box. In each test the identifier override, where there is one, and the updater come
 * before the AppUpdater, which reads both as it is built.
 */
#include "app/shell/app_updater.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/build_variant.h"
#include "platform/fake/fake_software_updater.h"
#include "platform/linux/update/disabled_software_updater.h"
#include "tests/support/screenshot.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace koravo {
namespace {

using fake::FakeSoftwareUpdater;

TEST(AppUpdater, onlyTheProductionBundleStartsTheUpdaterAndOffersTheCheck) {
  struct Case {
    std::optional<std::string> bundle;
    bool enabled;
  };
  for (const auto& c : {Case{std::string(kReleaseBundleIdentifier), true}, Case{std::string(kPreviewBundleIdentifier), false},
                        Case{std::string(kDevelopmentBundleIdentifier), false}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.bundle.value_or("none"));
    BundleIdentifierOverride bundle(c.bundle);
    FakeSoftwareUpdater updater;
    updater.setCanCheck(true);
    AppUpdater app(updater);
    EXPECT_EQ(app.isEnabled(), c.enabled);
    EXPECT_EQ(updater.starts, c.enabled ? 1 : 0);
    // The mirror holds what the updater reports, started or not.
    EXPECT_TRUE(app.canCheckForUpdates());
    // The updater allows a check in every row, so a count that stays 0 shows that the bundle
    // identifier alone holds the call back.
    app.checkForUpdates();
    EXPECT_EQ(updater.checks, c.enabled ? 1 : 0);
  }
}

TEST(AppUpdater, mirrorsTheUpdatersPropertiesAndWritesTheAutomaticSwitchThrough) {
  BundleIdentifierOverride bundle{std::string(kReleaseBundleIdentifier)};
  FakeSoftwareUpdater updater;
  updater.setAutomatic(true);
  AppUpdater app(updater);
  EXPECT_TRUE(app.automaticallyChecksForUpdates());
  EXPECT_FALSE(app.canCheckForUpdates());
  // The spies are attached after construction, so the automatic value of true taken over at the
  // start is not counted as a change.
  QSignalSpy canCheck(&app, &AppUpdater::canCheckForUpdatesChanged);
  QSignalSpy automatic(&app, &AppUpdater::automaticallyChecksForUpdatesChanged);

  // A check under way: the check may not start until the updater says so again.
  updater.setCanCheck(true);
  updater.setCanCheck(false);
  app.checkForUpdates();
  EXPECT_EQ(updater.checks, 0);
  updater.setCanCheck(true);
  app.checkForUpdates();
  EXPECT_EQ(updater.checks, 1);
  // The three signals are true, false, true from the setCanCheck calls; index 1 is the one that
  // withdrew the check.
  ASSERT_EQ(canCheck.count(), 3);
  EXPECT_EQ(canCheck.at(1).at(0).toBool(), false);

  app.setAutomaticallyChecksForUpdates(false);
  EXPECT_FALSE(updater.automaticallyChecksForUpdates());
  EXPECT_FALSE(app.automaticallyChecksForUpdates());
  ASSERT_EQ(automatic.count(), 1);

  // An updater that keeps its value: the switch hears the value that holds.
  updater.acceptsAutomaticChecks = false;
  // The refused value leaves the property at false, yet a second signal must come: a switch
  // already flipped to on by the user needs it to go back.
  app.setAutomaticallyChecksForUpdates(true);
  EXPECT_FALSE(app.automaticallyChecksForUpdates());
  ASSERT_EQ(automatic.count(), 2);
  EXPECT_EQ(automatic.at(1).at(0).toBool(), false);
}

TEST(AppUpdater, anUpdaterThatOutlivesItsMirrorReportsIntoNothing) {
  FakeSoftwareUpdater updater;
  auto app = std::make_unique<AppUpdater>(updater);
  // The updater is still alive here, so the two calls below would reach a destroyed object if the
  // mirror stayed registered. There is nothing to expect beyond getting through them.
  app.reset();
  updater.setCanCheck(true);
  updater.setAutomatic(true);
}

TEST(AppUpdater, theDesktopsUpdaterNeverUpdatesAndSaysSoWhenAsked) {
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  BundleIdentifierOverride bundle{std::string(kReleaseBundleIdentifier)};
  DisabledSoftwareUpdater updater;
  AppUpdater app(updater);
  EXPECT_TRUE(app.canCheckForUpdates());
  EXPECT_FALSE(app.automaticallyChecksForUpdates());

  QSignalSpy automatic(&app, &AppUpdater::automaticallyChecksForUpdatesChanged);
  app.setAutomaticallyChecksForUpdates(true);
  EXPECT_FALSE(app.automaticallyChecksForUpdates());
  ASSERT_EQ(automatic.count(), 1);
  EXPECT_FALSE(automatic.at(0).at(0).toBool());

  app.checkForUpdates();
  QMessageBox* box = updater.messageWindow();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowTitle().toStdString(), "アップデートを確認");
  EXPECT_EQ(box->text().toStdString(),
            "Koravo Voice はアップデートをダウンロードも実行もしません。新しい版は、このアプリを入手したパッケージの配布元から入れてください。");
  test::saveScreenshot(*box, "app_updater", "check_message");
  // While the message is up the menu's check is off, and a second check opens nothing more.
  EXPECT_FALSE(app.canCheckForUpdates());
  app.checkForUpdates();
  EXPECT_EQ(updater.messageWindow(), box);

  // The click closes the message synchronously: the check is allowed again with no turn of the
  // event loop, and box must not be used after this.
  box->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(app.canCheckForUpdates());
  EXPECT_EQ(updater.messageWindow(), nullptr);

  // In the display language.
  setCurrentDisplayLanguage(DisplayLanguage::English);
  // The same updater now answers in English, so the text is chosen when the message opens, not
  // when the updater is built.
  app.checkForUpdates();
  ASSERT_NE(updater.messageWindow(), nullptr);
  EXPECT_EQ(updater.messageWindow()->text().toStdString(),
            "Koravo Voice does not download or run updates. Install new versions from the source you got this "
            "application's package from.");
  test::saveScreenshot(*updater.messageWindow(), "app_updater", "check_message_en");
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

TEST(AppUpdater, theDesktopsUpdaterStaysShutOutsideTheProductionBundle) {
  BundleIdentifierOverride bundle{std::string(kPreviewBundleIdentifier)};
  DisabledSoftwareUpdater updater;
  AppUpdater app(updater);
  EXPECT_FALSE(app.isEnabled());
  EXPECT_FALSE(updater.started());
  // Unlike the fake, which reports whatever it was set to, this updater allows a check only once
  // started, so the mirror reads false here.
  EXPECT_FALSE(app.canCheckForUpdates());
  app.checkForUpdates();
  EXPECT_EQ(updater.messageWindow(), nullptr);
}

}  // namespace
}  // namespace koravo
