/*
 * Runs link flights on a hand-driven clock and checks when the panel exists, how far its progress
 * has come and where it sits on the screen. A flight starts only with both points given and motion
 * allowed; advancing the scheduler moves its progress and at last removes the panel. An ended or
 * dismissed flight must leave no work pending in the scheduler.
 */
#include "ui/launch/link_flight.h"

#include "tests/support/manual_scheduler.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace koravo {
namespace {

using namespace std::chrono_literals;

void saveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::path dir;
  if (const char* a = std::getenv("KORAVO_ARTIFACT_DIR"); a != nullptr && *a != '\0') {
    dir = a;
  } else if (const char* b = std::getenv("KORAVO_TEST_BINARY_DIR"); b != nullptr && *b != '\0') {
    dir = std::filesystem::path(b) / "artifacts";
  } else {
    dir = std::filesystem::temp_directory_path() / "koravo-artifacts";
  }
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(widget.grab().save(QString::fromStdString((dir / (name + ".png")).string())));
}

TEST(LinkFlight, FliesForSixTenthsOfASecondInAPanelAroundBothPoints) {
  test::ManualScheduler scheduler;
  LinkFlight flight(scheduler);
  const ScreenPoint start{400, 100};
  const ScreenPoint end{900, 700};
  flight.show(start, end);
  ASSERT_NE(flight.panel(), nullptr);
  LinkFlightPanel* panel = flight.panel();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  const ScreenRect frame = LinkFlightPath::panelFrame(start, end);
  const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  // Screen points measure y upwards from the bottom, Qt downwards from the top, so the panel's top
  // is the screen height minus the frame's upper edge.
  EXPECT_EQ(panel->geometry(), QRect(static_cast<int>(frame.x), static_cast<int>(screenHeight - (frame.y + frame.height)),
                                     static_cast<int>(frame.width), static_cast<int>(frame.height)));
  scheduler.advance(275ms);
  EXPECT_NEAR(panel->progress(), 0.5, 1e-9);
  saveScreenshot(*panel, "link_flight_halfway");
  // Progress is half done at 275 ms, yet the panel still stands at 275 + 324 = 599 ms and goes at
  // 600 ms.
  scheduler.advance(324ms);
  EXPECT_NE(flight.panel(), nullptr);
  scheduler.advance(1ms);
  EXPECT_EQ(flight.panel(), nullptr);
  EXPECT_EQ(scheduler.pendingCount(), 0U);
}

TEST(LinkFlight, ASecondFlightReplacesTheFirstAndKeepsItsOwnTime) {
  test::ManualScheduler scheduler;
  LinkFlight flight(scheduler);
  flight.show(ScreenPoint{0, 0}, ScreenPoint{300, 0});
  scheduler.advance(400ms);
  flight.show(ScreenPoint{0, 0}, ScreenPoint{0, 300});
  auto* second = flight.panel();
  scheduler.advance(300ms);  // past the first flight's end
  EXPECT_EQ(flight.panel(), second);
  // The second flight began at 400 ms, so it is 300 ms old at 700 ms and ends here, at 1000 ms.
  scheduler.advance(300ms);
  EXPECT_EQ(flight.panel(), nullptr);
}

TEST(LinkFlight, NothingFliesWithoutBothPointsOrWithReducedMotion) {
  test::ManualScheduler scheduler;
  bool reduce = true;
  // The callback reads the flag by reference, so clearing it below counts for the next show of the
  // same flight.
  LinkFlight flight(scheduler, [&] { return reduce; });
  flight.show(ScreenPoint{0, 0}, ScreenPoint{10, 10});
  EXPECT_EQ(flight.panel(), nullptr);
  reduce = false;
  flight.show(std::nullopt, ScreenPoint{10, 10});
  flight.show(ScreenPoint{0, 0}, std::nullopt);
  EXPECT_EQ(flight.panel(), nullptr);
  flight.show(ScreenPoint{0, 0}, ScreenPoint{10, 10});
  EXPECT_NE(flight.panel(), nullptr);
  flight.dismiss();
  EXPECT_EQ(flight.panel(), nullptr);
  EXPECT_EQ(scheduler.pendingCount(), 0U);
}

}  // namespace
}  // namespace koravo
