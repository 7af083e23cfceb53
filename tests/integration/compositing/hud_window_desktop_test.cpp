// The HUD window on the Xvfb desktop with openbox and no compositing manager (scripts/test-env), where a translucent
// window's see-through pixels show black. Uncut, the window is a black block over the desktop; cut to its capsule,
// the desktop shows around the capsule, which itself is solid. Read back from the X server's own screen.
#include "platform/fake/fake_desktop_compositing.h"
#include "platform/linux/x11/x11_desktop_compositing.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/hud_view.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace koravo {
namespace {

using namespace std::chrono_literals;

// The user's desktop behind the panel: one plain colour across the screen.
constexpr QColor kDesktop(200, 40, 160);

std::optional<QColor> screenPixel(const QPoint& global) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  const QImage image = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
  if (image.isNull()) return std::nullopt;
  return image.pixelColor(0, 0);
}

// Waits for the X server to show `colour` at `global` (the window maps and paints in its own time).
bool showsSoon(const QPoint& global, const std::function<bool(const QColor&)>& colour) {
  return test::pumpUntil(
      [&] {
        const auto pixel = screenPixel(global);
        return pixel && colour(*pixel);
      },
      5s);
}

void saveScreen(const QRect& area, const std::string& name) {
  const auto folder = test::artifactDirectory() / "compositing";
  std::filesystem::create_directories(folder);
  const QImage image =
      QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  EXPECT_TRUE(image.save(QString::fromStdString((folder / (name + ".png")).string())));
}

HUDView* listeningCapsule(Scheduler& scheduler) {
  auto* view = new HUDView(scheduler);
  HUDPresentation listening;
  listening.icon = Icon::mic;
  listening.trailing = HUDPresentation::Trailing::bars;
  view->setPresentation(listening);
  return view;
}

TEST(HUDWindowOnX11, withoutACompositorTheDesktopShowsAroundTheCapsule) {
  if (test::ranInXcbChild()) return;
  test::HeadlessDesktop headless;
  requireService(headless.hasWindowManager(), "window manager on the test display (run under scripts/test-env)");
  X11DesktopCompositing compositing;
  if (compositing.isCompositing()) GTEST_SKIP() << "a compositing manager runs on this display";

  QWidget desktop(nullptr, Qt::FramelessWindowHint);
  desktop.setAutoFillBackground(true);
  QPalette palette = desktop.palette();
  palette.setColor(QPalette::Window, kDesktop);
  desktop.setPalette(palette);
  desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
  desktop.show();

  test::ManualScheduler scheduler;
  const auto isDesktop = [](const QColor& c) { return c == kDesktop; };
  const auto isBlack = [](const QColor& c) { return c == QColor(Qt::black); };
  // The middle of the screen lies in the HUD window (700 high at the bottom), well above its capsule.
  const QPoint inWindow = QGuiApplication::primaryScreen()->geometry().center();
  ASSERT_TRUE(showsSoon(inWindow, isDesktop)) << "the desktop stand-in shows";
  {
    // As before: a window that takes the desktop for composited.
    fake::FakeDesktopCompositing assumed;
    HUDPanel panel(scheduler, assumed);
    panel.show(listeningCapsule(scheduler));
    HUDWindow* window = panel.window();
    ASSERT_TRUE(window->geometry().contains(inWindow));
    ASSERT_TRUE(showsSoon(inWindow, isBlack)) << "the uncut window is a black block on this desktop";
    saveScreen(window->frameGeometry().adjusted(-40, -40, 40, 40), "xvfb-openbox-uncut");
    window->hide();
  }
  ASSERT_TRUE(showsSoon(inWindow, isDesktop));

  HUDPanel panel(scheduler, compositing);
  HUDView* capsule = listeningCapsule(scheduler);
  panel.show(capsule);
  HUDWindow* window = panel.window();
  ASSERT_FALSE(window->mask().isEmpty());
  const QRect shape = window->mask().boundingRect();
  const QPoint middle = window->mapToGlobal(shape.center());
  // The capsule shows, solid and dark, where the window is cut to it.
  const auto isCapsule = [](const QColor& c) { return c != kDesktop && c != QColor(Qt::black) && c.value() < 80; };
  EXPECT_TRUE(showsSoon(middle, isCapsule))
      << "the capsule's middle shows " << screenPixel(middle).value_or(QColor()).name().toStdString();
  // Around it the desktop shows through: above it, beside it and in its rounded corner.
  EXPECT_TRUE(showsSoon(inWindow, isDesktop));
  for (const QPoint& local : {QPoint(40, 40), QPoint(shape.left() - 3, shape.center().y()),
                              QPoint(shape.right() + 3, shape.center().y()), shape.topLeft()}) {
    const QPoint global = window->mapToGlobal(local);
    EXPECT_TRUE(showsSoon(global, isDesktop))
        << "(" << local.x() << ", " << local.y() << ") of the window shows "
        << screenPixel(global).value_or(QColor()).name().toStdString();
  }
  saveScreen(window->frameGeometry().adjusted(-40, -40, 40, 40), "xvfb-openbox-cut");

  // A card's buttons take clicks: the window comes back with other input flags, and keeps its cut.
  window->setAcceptsClicks(true);
  ASSERT_TRUE(window->isVisible());
  EXPECT_TRUE(showsSoon(middle, isCapsule));
  EXPECT_FALSE(test::pumpUntil([&] { return screenPixel(inWindow) == QColor(Qt::black); }, 500ms))
      << "the window lost its cut";
}

}  // namespace
}  // namespace koravo
