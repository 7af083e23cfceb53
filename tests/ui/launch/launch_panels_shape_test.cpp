// The voice-launch picker and the link flight on a desktop without a compositing manager, where their see-through
// pixels would show black: the picker shows only its rounded card, the flight only its dots and ring, each cut
// following what is drawn. With a compositor neither is cut.
#include "platform/fake/fake_desktop_compositing.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/screenshot.h"
#include "ui/launch/link_flight.h"
#include "ui/launch/voice_launch_choices_panel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using VoiceLaunchController::Choice;

std::vector<Choice> someChoices(int n) {
  std::vector<Choice> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({std::to_string(i), "リンク " + std::to_string(i), "https://example.com/" + std::to_string(i)});
  }
  return out;
}

// Each session's picker is shown from hidden.
void open(VoiceLaunchChoices& panel, int rows) {
  panel.hide();
  panel.show(someChoices(rows), [](const std::string&) {}, [] {});
  QCoreApplication::processEvents();
}

// The cut is the whole rounded card: its edges show, its corners and nothing beyond it do.
void expectCutToCard(const VoiceLaunchChoices& panel) {
  const QRegion mask = panel.mask();
  ASSERT_FALSE(mask.isEmpty());
  const QRect r = panel.rect();
  EXPECT_EQ(mask.boundingRect(), r);
  const struct {
    const char* name;
    QPoint point;
    bool shown;
  } cases[] = {
      {"middle", r.center(), true},
      {"top edge", QPoint(r.center().x(), 0), true},
      {"bottom edge", QPoint(r.center().x(), r.bottom()), true},
      {"left edge", QPoint(0, r.center().y()), true},
      {"right edge", QPoint(r.right(), r.center().y()), true},
      {"top-left corner", QPoint(2, 2), false},
      {"top-right corner", QPoint(r.right() - 2, 2), false},
      {"bottom-left corner", QPoint(2, r.bottom() - 2), false},
      {"bottom-right corner", QPoint(r.right() - 2, r.bottom() - 2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(mask.contains(c.point), c.shown) << c.name;
}

TEST(PickerPanelShape, withoutACompositorOnlyTheCardShowsAndItsCutFollowsTheRows) {
  fake::FakeDesktopCompositing desktop;
  desktop.compositing = false;
  VoiceLaunchChoices panel(desktop);
  open(panel, 1);
  expectCutToCard(panel);
  const int oneRow = panel.height();
  const QImage shown = test::shownWithoutCompositor(panel);
  EXPECT_NE(shown.pixelColor(panel.width() / 2, 4), QColor(Qt::black)) << "solid, not see-through";
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(90, 110, 130)) << "the desktop beyond the rounded corner";
  EXPECT_FALSE(test::saveScreenshotWithoutCompositor(panel, "launch", "picker-no-compositor-one-row").empty());

  open(panel, 4);
  ASSERT_GT(panel.height(), oneRow);
  expectCutToCard(panel);
  EXPECT_FALSE(test::saveScreenshotWithoutCompositor(panel, "launch", "picker-no-compositor-four-rows").empty());

  open(panel, 1);
  EXPECT_EQ(panel.height(), oneRow);
  expectCutToCard(panel);
  // Clicks on the card itself still reach it.
  panel.setAcceptsMouse(true);
  EXPECT_TRUE(panel.isVisible());
  expectCutToCard(panel);
}

TEST(PickerPanelShape, aCompositorLeavesTheCardUncutAndEachShowAsksAgain) {
  fake::FakeDesktopCompositing desktop;
  VoiceLaunchChoices panel(desktop);
  open(panel, 2);
  EXPECT_TRUE(panel.mask().isEmpty());
  EXPECT_FALSE(test::saveScreenshot(panel, "launch", "picker-compositor").empty());

  desktop.compositing = false;
  open(panel, 2);
  expectCutToCard(panel);
  desktop.compositing = true;
  open(panel, 2);
  EXPECT_TRUE(panel.mask().isEmpty());
}

QPoint pixel(const ScreenPoint& p) {
  return QPoint(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

// The frame the panel draws at the scheduler's present moment, in its own coordinates.
LinkFlightFrame frameNow(const LinkFlightPanel& panel, ScreenPoint start, ScreenPoint end) {
  const ScreenRect frame = LinkFlightPath::panelFrame(start, end);
  const double maxY = frame.y + frame.height;
  LinkFlightFrame f;
  f.start = {start.x - frame.x, maxY - start.y};
  f.end = {end.x - frame.x, maxY - end.y};
  f.progress = panel.progress();
  return f;
}

TEST(LinkFlightShape, withoutACompositorOnlyTheTrailShowsAndTheCutFollowsItFrameByFrame) {
  test::ManualScheduler scheduler;
  fake::FakeDesktopCompositing desktop;
  desktop.compositing = false;
  LinkFlight flight(scheduler, desktop);
  const ScreenPoint start{400, 100};
  const ScreenPoint end{900, 700};
  flight.show(start, end);
  LinkFlightPanel* panel = flight.panel();
  ASSERT_NE(panel, nullptr);

  // At the start every dot sits on the start point.
  LinkFlightFrame f = frameNow(*panel, start, end);
  EXPECT_TRUE(panel->mask().contains(pixel(f.start)));
  EXPECT_FALSE(panel->mask().contains(pixel(f.end)));
  EXPECT_FALSE(panel->mask().contains(QPoint(0, 0)));

  // Halfway (a frame is drawn every 16 ms): the head has moved on, the start is bare.
  scheduler.advance(16ms * 17);
  f = frameNow(*panel, start, end);
  const auto head = f.dots().back();
  EXPECT_TRUE(panel->mask().contains(pixel(head.centre)));
  EXPECT_FALSE(panel->mask().contains(pixel(f.start)));
  // The head's disc, not its halo.
  const double reach = head.radius + head.blur / 2 - 1;
  EXPECT_FALSE(panel->mask().contains(pixel({head.centre.x + reach, head.centre.y})));
  EXPECT_EQ(panel->mask(), panel->trailShape());
  EXPECT_FALSE(test::saveScreenshotWithoutCompositor(*panel, "launch", "link-flight-no-compositor-halfway").empty());

  // Near the end the ring opens around the end point.
  scheduler.advance(16ms * 14);
  f = frameNow(*panel, start, end);
  const auto ring = f.ring();
  ASSERT_TRUE(ring.has_value());
  const double dx = f.end.x - f.start.x;
  const double dy = f.end.y - f.start.y;
  const double length = std::hypot(dx, dy);
  // Beyond the end point, away from the dots.
  const ScreenPoint onRing{f.end.x + dx / length * ring->radius, f.end.y + dy / length * ring->radius};
  // The ring's line is thin: one of the pixels around the point is on it.
  EXPECT_TRUE(panel->mask().intersects(QRect(pixel(onRing) - QPoint(1, 1), QSize(3, 3))));
  EXPECT_FALSE(panel->mask().contains(pixel({f.end.x + dx / length * (ring->radius + 4),
                                             f.end.y + dy / length * (ring->radius + 4)})));
  EXPECT_FALSE(test::saveScreenshotWithoutCompositor(*panel, "launch", "link-flight-no-compositor-ring").empty());

  // Drawn out, everything has faded: nothing of the panel shows until it goes.
  scheduler.advance(16ms * 4);
  ASSERT_NE(flight.panel(), nullptr);
  EXPECT_GE(panel->progress(), 1.0);
  EXPECT_FALSE(panel->mask().isEmpty());
  EXPECT_TRUE(panel->mask().intersected(panel->rect()).isEmpty());
}

TEST(LinkFlightShape, aCompositorLeavesThePanelUncut) {
  test::ManualScheduler scheduler;
  fake::FakeDesktopCompositing desktop;
  LinkFlight flight(scheduler, desktop);
  flight.show(ScreenPoint{400, 100}, ScreenPoint{900, 700});
  ASSERT_NE(flight.panel(), nullptr);
  EXPECT_TRUE(flight.panel()->mask().isEmpty());
  scheduler.advance(16ms * 17);
  EXPECT_TRUE(flight.panel()->mask().isEmpty());
  EXPECT_EQ(desktop.queries, 1);
}

}  // namespace
}  // namespace koravo
