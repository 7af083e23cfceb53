// Where the composed application's settings window opens when the guide opens it, on the headless desktop
// under its window manager: whole on the guide's screen, beside or over the guide, never half under it at the
// screen's corner. Runs itself again on xcb.
#include "app/dictation/dictation_controller.h"
#include "koravo-voice/application.h"
#include "platform/fake/fake_metric_reports.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_software_updater.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/settings/settings_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace koravo {
namespace {

using namespace std::chrono_literals;

// Gives a rectangle as position and size for the failure messages: QRect(10, 20, 300, 200) becomes
// "10,20 300x200".
std::string described(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

class SettingsPlacementDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    // When this returns true the stores and the application are never built, so a test must check
    // reportedChild before it touches either pointer.
    if (test::ranInXcbChild()) {
      reportedChild = true;
      return;
    }
    requireService(desktop.hasWindowManager(), "window manager on the test display (run under scripts/test-env)");
    services = std::make_unique<test::PrivateStores>(platform, dir.path(), "com.brenwick.koravovoice.placement");
    application = std::make_unique<Application>(platform, updater, reports, services->stores(), ApplicationOverrides{});
  }
  void TearDown() override {
    // The application goes first, while the stores, platform and reports it was built on still
    // exist; the event passes then handle what its windows left queued. After the early return in
    // SetUp the pointer is null and the reset does nothing.
    application.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  bool reportedChild = false;
  test::TempDir dir;
  test::HeadlessDesktop desktop;
  // Declared before the platform, which is constructed from it and so must be destroyed before it.
  test::ManualScheduler scheduler;
  fake::FakePlatform platform{scheduler};
  fake::FakeSoftwareUpdater updater;
  fake::FakeMetricReports reports;
  std::unique_ptr<test::PrivateStores> services;
  std::unique_ptr<Application> application;
};

TEST_F(SettingsPlacementDesktopTest, theGuideOpensTheSettingsWindowWholeOnItsScreenBesideOrOverIt) {
  if (reportedChild) return;
  OnboardingWindow& onboarding = application->onboarding();
  onboarding.show(application->controller());
  QWidget* guide = onboarding.window();
  // The two geometries are equal until the window manager has added its frame, so the difference
  // shows that the guide is decorated.
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return guide->isActiveWindow() && guide->frameGeometry() != guide->geometry(); }, 10s))
      << "the guide never came to the front framed by the window manager";
  const QRect screen = guide->screen()->availableGeometry();

  SettingsWindow& settings = application->openSettings(SettingsTab::input);
  // Framed and placed by the window manager, and no longer moving.
  QRect placed;
  ASSERT_TRUE(test::pumpUntil(
      [&] {
        // A poll succeeds only if the frame equals the one stored by the poll before. The first
        // framed poll compares with an empty rectangle and fails; a move from A to B costs another
        // round, and B seen twice ends the wait with B in placed.
        if (!settings.isVisible() || settings.windowHandle() == nullptr || !settings.windowHandle()->isExposed() ||
            settings.frameGeometry() == settings.geometry()) {
          return false;
        }
        const bool settled = settings.frameGeometry() == placed;
        placed = settings.frameGeometry();
        return settled;
      },
      10s))
      << "the settings window was not shown";
  const QRect from = guide->frameGeometry();

  // The picture is saved before the placement checks, so a failed placement still leaves one to
  // look at.
  const auto folder = test::artifactDirectory() / "settings";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
      QString::fromStdString((folder / "desktop-opened-from-guide.png").string())));

  EXPECT_TRUE(screen.contains(placed)) << "settings " << described(placed) << " on a screen of " << described(screen);
  EXPECT_NE(placed.topLeft(), screen.topLeft()) << "at the screen's corner, the guide being at " << described(from);
  // Beside the guide, or over it: never with part of the guide's middle left half covered.
  const bool beside = !placed.intersects(from);
  // A guide framed at 100,100 400x300 has its centre at 299,249. Settings at 200,150 600x400 cover
  // that point and pass; at 300,200 600x400 they overlap the guide but miss its centre, and fail.
  const bool over = placed.contains(from.center());
  EXPECT_TRUE(beside || over) << "settings " << described(placed) << ", guide " << described(from);
}

}  // namespace
}  // namespace koravo
