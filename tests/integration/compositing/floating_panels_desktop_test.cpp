// The floating panels on the Xvfb desktop without a compositing manager (scripts/test-env), where a translucent
// window's see-through pixels show black. Uncut, the HUD window is a black block over the desktop; cut to its capsule,
// the desktop shows around the capsule, which itself is solid; so too around the picker's rounded card. Read back from
// the X server's own screen. The panels bypass the window manager, so the desktop's root window is all they cover.
#include "platform/fake/fake_desktop_compositing.h"
#include "platform/linux/x11/x11_desktop_compositing.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/hud_view.h"
#include "ui/launch/voice_launch_choices_panel.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <X11/Xlib.h>  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace koravo {
namespace {

using namespace std::chrono_literals;

constexpr QColor kDesktop(200, 40, 160);

// The user's desktop: the root window in one plain colour, its own background back when the object goes.
class PlainDesktop {
 public:
  PlainDesktop() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XColor colour{};
    colour.red = static_cast<unsigned short>(kDesktop.red() * 257);
    colour.green = static_cast<unsigned short>(kDesktop.green() * 257);
    colour.blue = static_cast<unsigned short>(kDesktop.blue() * 257);
    XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &colour);
    XSetWindowBackground(display_, DefaultRootWindow(display_), colour.pixel);
    XClearWindow(display_, DefaultRootWindow(display_));
    XSync(display_, False);
  }
  ~PlainDesktop() {
    if (display_ == nullptr) return;
    XSetWindowBackgroundPixmap(display_, DefaultRootWindow(display_), None);
    XClearWindow(display_, DefaultRootWindow(display_));
    XCloseDisplay(display_);
  }
  PlainDesktop(const PlainDesktop&) = delete;
  PlainDesktop& operator=(const PlainDesktop&) = delete;

  bool available() const { return display_ != nullptr; }

 private:
  Display* display_;
};

std::optional<QColor> screenPixel(const QPoint& global) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::nullopt;
  const QImage image = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
  if (image.isNull()) return std::nullopt;
  return image.pixelColor(0, 0);
}

std::string shownAt(const QPoint& global) { return screenPixel(global).value_or(QColor()).name().toStdString(); }

// Waits for the X server to show such a colour at `global` (a window maps and paints in its own time).
bool showsSoon(const QPoint& global, const std::function<bool(const QColor&)>& colour) {
  return test::pumpUntil(
      [&] {
        const auto pixel = screenPixel(global);
        return pixel && colour(*pixel);
      },
      5s);
}

bool isDesktop(const QColor& c) { return c == kDesktop; }
bool isBlack(const QColor& c) { return c == QColor(Qt::black); }
// The dark, solid colour of a panel's shape: neither the desktop nor the black of a see-through pixel.
bool isPanel(const QColor& c) { return !isDesktop(c) && !isBlack(c) && c.value() < 80; }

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

class FloatingPanelsOnX11 : public testing::Test {
 protected:
  static QPoint centre() { return QGuiApplication::primaryScreen()->geometry().center(); }

  PlainDesktop desktop;
  X11DesktopCompositing compositing;
  test::ManualScheduler scheduler;
};

// In the test's body: runs the test in a child process on xcb, and there only on a desktop without a compositor.
#define REQUIRE_DESKTOP()                                                                        \
  do {                                                                                           \
    if (test::ranInXcbChild()) return;                                                           \
    requireService(desktop.available(), "X display (run under scripts/test-env)");               \
    if (compositing.isCompositing()) GTEST_SKIP() << "a compositing manager runs on this display"; \
    ASSERT_TRUE(showsSoon(centre(), isDesktop)) << "the desktop shows " << shownAt(centre());    \
  } while (0)

TEST_F(FloatingPanelsOnX11, theHUDShowsItsCapsuleWithTheDesktopAroundIt) {
  REQUIRE_DESKTOP();
  // The middle of the screen lies in the HUD window (700 high at the bottom), well above its capsule.
  const QPoint inWindow = centre();
  {
    // As before: a window that takes the desktop for composited.
    fake::FakeDesktopCompositing assumed;
    HUDPanel panel(scheduler, assumed);
    panel.show(listeningCapsule(scheduler));
    HUDWindow* window = panel.window();
    ASSERT_TRUE(window->geometry().contains(inWindow));
    ASSERT_TRUE(showsSoon(inWindow, isBlack)) << "the uncut window is a black block on this desktop";
    saveScreen(window->frameGeometry().adjusted(-40, -40, 40, 40), "xvfb-uncut");
    window->hide();
  }
  ASSERT_TRUE(showsSoon(inWindow, isDesktop));

  HUDPanel panel(scheduler, compositing);
  panel.show(listeningCapsule(scheduler));
  HUDWindow* window = panel.window();
  ASSERT_FALSE(window->mask().isEmpty());
  const QRect shape = window->mask().boundingRect();
  const QPoint middle = window->mapToGlobal(shape.center());
  EXPECT_TRUE(showsSoon(middle, isPanel)) << "the capsule's middle shows " << shownAt(middle);
  // Around it the desktop shows: above it, beside it and in its rounded corner.
  EXPECT_TRUE(showsSoon(inWindow, isDesktop)) << shownAt(inWindow);
  for (const QPoint& local : {QPoint(40, 40), QPoint(shape.left() - 3, shape.center().y()),
                              QPoint(shape.right() + 3, shape.center().y()), shape.topLeft()}) {
    const QPoint global = window->mapToGlobal(local);
    EXPECT_TRUE(showsSoon(global, isDesktop)) << "(" << local.x() << ", " << local.y() << ") shows " << shownAt(global);
  }
  saveScreen(window->frameGeometry().adjusted(-40, -40, 40, 40), "xvfb-cut");

  // A card's buttons take clicks: the window comes back with other input flags, and keeps its cut.
  window->setAcceptsClicks(true);
  ASSERT_TRUE(window->isVisible());
  EXPECT_TRUE(showsSoon(middle, isPanel));
  EXPECT_FALSE(test::pumpUntil([&] { return screenPixel(inWindow) == QColor(Qt::black); }, 500ms))
      << "the window lost its cut";
}

TEST_F(FloatingPanelsOnX11, thePickerShowsItsRoundedCardWithTheDesktopBeyondItsCorners) {
  REQUIRE_DESKTOP();
  VoiceLaunchChoices picker(compositing);
  picker.show({{"1", "GitHub", "https://github.com/"}, {"2", "設計書", "https://docs.example.com/design"}},
              [](const std::string&) {}, [] {});
  const QRect card = picker.geometry();
  EXPECT_TRUE(showsSoon(card.center(), isPanel)) << "the card's middle shows " << shownAt(card.center());
  for (const QPoint& corner : {card.topLeft() + QPoint(2, 2), card.bottomRight() - QPoint(2, 2)}) {
    EXPECT_TRUE(showsSoon(corner, isDesktop)) << "the corner shows " << shownAt(corner);
  }
  saveScreen(card.adjusted(-20, -20, 20, 20), "xvfb-picker");
}

}  // namespace
}  // namespace koravo
