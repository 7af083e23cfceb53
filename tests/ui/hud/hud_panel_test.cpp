/*
 * Checks where a HUDPanel puts its window, which flags that window carries and when showing and
 * hiding take effect. Apart from the plain placement check, the tests build a PanelFixture, whose
 * hand-driven scheduler and pointer variable take the place of the clock and the mouse, so no test
 * waits on real time. A test calls show, fetches the window, then moves the pointer or calls hide
 * and advances the scheduler before looking again. The window has to be fetched after the first
 * show, because until then the panel returns null.
 */
#include "ui/hud/hud_panel.h"

#include "tests/support/manual_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

namespace koravo {
namespace {

using namespace std::chrono_literals;

// Each entry is the full screen, then its usable part. On the first screen the usable part ends at
// 32 + 1000 = 1032, not 1080, so a placement that used the wrong rectangle would be 48 off.
const std::vector<HUDPanel::Screen> kTwoScreens{
    {QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1000)},     // a top bar and a bottom dock
    {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)},
};

struct PanelFixture {
  // Declared before the panel so that the scheduler and the pointer exist when it is built and
  // outlive it on destruction.
  test::ManualScheduler scheduler;
  QPoint pointer{100, 100};
  // The lambda reads the pointer through this at each call, so a test moves the mouse by assigning
  // to the field. A copied fixture would still read the original's pointer.
  HUDPanel panel{scheduler, HUDPanel::Desktop{[this] { return pointer; }, [] { return kTwoScreens; }}};

  // The fixed size makes the expected content rectangle exact, whatever font is in use. The label
  // has no parent; the tests hand it straight to show.
  QLabel* content(const QString& text = QStringLiteral("content")) {
    auto* label = new QLabel(text);
    label->setFixedSize(200, 40);
    return label;
  }
};

TEST(HUDPanel, placesTheWindowAtTheBottomCentreOfTheScreenUnderThePointer) {
  struct Case {
    const char* name;
    QPoint pointer;
    // Optional so that it compares directly with the result of placement, which is empty when
    // there is no screen.
    std::optional<QPoint> origin;
  };
  // Window bottom = usable bottom - (96 - 18); x = usable centre - 240.
  const Case cases[] = {
      {"first screen", {10, 10}, QPoint(960 - 240, 1032 - 78 - 700)},
      {"second screen", {2500, 900}, QPoint(1920 + 640 - 240, 1024 - 78 - 700)},
      {"off every screen: the primary", {-50, -50}, QPoint(960 - 240, 1032 - 78 - 700)},
  };
  for (const auto& c : cases) EXPECT_EQ(HUDPanel::placement(c.pointer, kTwoScreens), c.origin) << c.name;
  // Without screens there is not even a primary one to fall back on.
  EXPECT_EQ(HUDPanel::placement({0, 0}, {}), std::nullopt);
}

// The focus itself is checked on a real X server (the offscreen platform activates every window it
// shows): tests/integration/shell.
TEST(HUDPanel, isAFramelessClickThroughWindowThatNeverTakesTheFocus) {
  PanelFixture f;
  f.panel.show(f.content());
  HUDWindow* window = f.panel.window();
  ASSERT_NE(window, nullptr);
  const auto flags = window->windowFlags();
  for (auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
                    Qt::X11BypassWindowManagerHint, Qt::WindowTransparentForInput}) {
    EXPECT_TRUE(flags.testFlag(flag)) << flag;
  }
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(window->acceptsKeyboard());
  EXPECT_EQ(window->size(), QSize(480, 700));
  EXPECT_TRUE(window->isVisible());

  // The content sits at the bottom centre, 18 points above the window's edge.
  QWidget* content = window->content();
  ASSERT_NE(content, nullptr);
  // Runs the layout now; otherwise the geometry could still be the one from before the label was
  // added.
  window->layout()->activate();
  // Centred: (480 - 200) / 2 = 140 from the left, and 700 - 18 - 40 = 642 from the top.
  EXPECT_EQ(content->geometry(), QRect(140, 700 - 18 - 40, 200, 40));
  EXPECT_EQ(window->pos(), QPoint(960 - 240, 1032 - 78 - 700));
}

TEST(HUDPanel, hideOrdersOutOnlyWhenNothingHappenedDuringTheFade) {
  PanelFixture f;
  f.panel.hide();  // before any show: nothing
  EXPECT_EQ(f.panel.window(), nullptr);
  EXPECT_EQ(f.panel.generation(), 0);

  f.panel.show(f.content());
  HUDWindow* window = f.panel.window();
  f.panel.hide();
  // The fade lasts 140 ms, so 139 and then 1 more test both sides of its end.
  f.scheduler.advance(139ms);
  EXPECT_TRUE(window->isVisible()) << "still fading";
  f.scheduler.advance(1ms);
  EXPECT_FALSE(window->isVisible());

  // A show during the fade keeps the window up.
  f.panel.show(f.content());
  f.panel.hide();
  f.scheduler.advance(50ms);
  f.panel.show(f.content());
  // Goes well past the moment when the fade of the interrupted hide would have ended, so a stale
  // timer would show up here.
  f.scheduler.advance(1s);
  EXPECT_TRUE(window->isVisible());

  // Two hides: the window goes when the second one's fade ends.
  f.panel.hide();
  f.scheduler.advance(100ms);
  f.panel.hide();
  // Now 200 ms after the first hide but only 100 ms after the second: the first one's end at 140
  // ms must not have taken the window away.
  f.scheduler.advance(100ms);
  EXPECT_TRUE(window->isVisible());
  f.scheduler.advance(40ms);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(f.panel.window(), window) << "the window is made once and reused";
}

TEST(HUDPanel, eachShowFollowsThePointerAndReplacesTheContent) {
  PanelFixture f;
  f.panel.show(f.content(QStringLiteral("first")));
  HUDWindow* window = f.panel.window();
  // A QPointer turns null when its object is destroyed, which makes the deletion of the old
  // content visible below.
  QPointer<QWidget> first = window->content();
  f.pointer = {2000, 500};
  f.panel.show(f.content(QStringLiteral("second")));
  EXPECT_EQ(window->pos(), QPoint(1920 + 640 - 240, 1024 - 78 - 700));
  EXPECT_EQ(static_cast<QLabel*>(window->content())->text(), QStringLiteral("second"));
  // No event loop runs in the test, so pending deleteLater calls have to be delivered by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
}

TEST(HUDPanel, acceptsTheKeyboardOnlyWhileAskedTo) {
  PanelFixture f;
  f.panel.show(f.content());
  HUDWindow* window = f.panel.window();
  window->setAcceptsKeyboard(true);
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // Qt hides a widget whose window flags are changed, so this catches a switch that fails to show
  // the window again.
  EXPECT_TRUE(window->isVisible());
  window->setAcceptsKeyboard(false);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace koravo
