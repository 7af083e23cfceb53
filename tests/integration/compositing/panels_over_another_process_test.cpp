// The floating panels over an ordinary window of another process, managed by openbox, on the headless desktop
// without a compositing manager: what the X server shows, read back from its screen. Everywhere in a panel's
// window outside its shape, the window below shows exactly as it did before the panel came, and nothing is black:
// for the capsule, the link picker and the link flight. The window below repaints itself when the server exposes
// it, as any client does; a window of the test's own process would not show a fault of that exchange.
#include "platform/linux/x11/x11_desktop_compositing.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "ui/hud/hud_panel.h"
#include "ui/hud/hud_view.h"
#include "ui/launch/link_flight.h"
#include "ui/launch/voice_launch_choices_panel.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace koravo {
namespace {

using namespace std::chrono_literals;

QImage screenArea(const QRect& area) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QRect screenRect() { return QGuiApplication::primaryScreen()->geometry(); }

// A GTK window of its own process, nearly as large as the screen, in front under the window manager.
class GtkWindowBelow {
 public:
  GtkWindowBelow() {
    const char* dir = std::getenv("KORAVO_TEST_BINARY_DIR");
    const QString script = QString::fromLocal8Bit(dir != nullptr ? dir : ".") + QStringLiteral("/tests/koravo_gtk_target_window.py");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QSize size = screenRect().size() - QSize(80, 80);
    // The system's interpreter: its GObject bindings are the Debian packages.
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {script, QStringLiteral("below"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    ready_ = process_.waitForStarted(10000) && test::pumpUntil(
                                                   [&] {
                                                     while (process_.canReadLine()) {
                                                       if (process_.readLine().startsWith("READY")) return true;
                                                     }
                                                     return false;
                                                   },
                                                   30s);
  }
  ~GtkWindowBelow() {
    process_.closeWriteChannel();
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  GtkWindowBelow(const GtkWindowBelow&) = delete;
  GtkWindowBelow& operator=(const GtkWindowBelow&) = delete;

  bool ready() const { return ready_; }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

 private:
  QProcess process_;
  bool ready_ = false;
};

class PanelsOverAnotherProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (test::ranInXcbChild()) {
      reported = true;
      return;
    }
    requireService(desktop.hasWindowManager(), "window manager on the test display (run under scripts/test-env)");
    if (compositing.isCompositing()) GTEST_SKIP() << "a compositing manager runs on this display";
    below.emplace();
    ASSERT_TRUE(below->ready()) << "the GTK window did not start";
    ASSERT_TRUE(test::pumpUntil([&] { return desktop.inFront(below->pid()); }, 60s)) << "the GTK window is not in front";
    // Painted and settled: two looks in a row agree, and the middle is not the bare root.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
          const QImage last = std::exchange(before, screenArea(screenRect()));
          return last == before && before.pixel(screenRect().center()) != qRgb(0, 0, 0);
        },
        60s));
  }

  struct Shown {
    long changed = 0;  // pixels outside the shape that no longer show what lay below
    long black = 0;    // of those, pure black
    long outside = 0;  // pixels of the window outside its shape, over the plain background of the window below
  };

  // What the screen shows of `window` outside `shape` (in the window's coordinates).
  Shown outsideShape(const QWidget& window, const QRegion& shape) const {
    Shown shown;
    const QRgb plain = before.pixel(screenRect().center());
    const QRect area = window.geometry().intersected(screenRect());
    const QImage now = screenArea(area);
    for (int y = 0; y < area.height(); ++y) {
      for (int x = 0; x < area.width(); ++x) {
        const QPoint global = area.topLeft() + QPoint(x, y);
        if (shape.contains(window.mapFromGlobal(global))) continue;
        const QRgb was = before.pixel(global);
        // Only the window's plain background: its entry's focus ring and caret change in their own time.
        if (was != plain) continue;
        ++shown.outside;
        const QRgb is = now.pixel(x, y);
        if (is != was) ++shown.changed;
        if ((is & 0xFFFFFFU) == 0) ++shown.black;
      }
    }
    return shown;
  }

  // Waits until the window's shape shows drawn pixels (not black, not what lay below) and everything around
  // it shows the window below unchanged; saves the screen around it.
  void expectOnlyItsShape(QWidget& window, const std::function<QRegion()>& shape, const std::string& name) {
    ASSERT_TRUE(test::pumpUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }, 5s));
    ASSERT_FALSE(shape().isEmpty()) << name << " has no shape";
    const auto drawn = [&] {
      // The middle of the shape's largest rectangle: a trail's bounds may hold more outside it than in.
      QRect inside;
      for (const QRect& rect : shape()) {
        if (rect.width() * rect.height() > inside.width() * inside.height()) inside = rect;
      }
      const QPoint middle = window.mapToGlobal(inside.center());
      const QRgb is = screenArea(QRect(middle, QSize(1, 1))).pixel(0, 0);
      return is != before.pixel(middle) && (is & 0xFFFFFFU) != 0;
    };
    EXPECT_TRUE(test::pumpUntil(drawn, 5s)) << name << ": its shape is not drawn";
    Shown shown;
    const bool clean = test::pumpUntil(
        [&] {
          shown = outsideShape(window, shape());
          return shown.changed == 0;
        },
        5s);
    EXPECT_TRUE(clean) << name << ": " << shown.changed << " of " << shown.outside
                       << " pixels outside its shape do not show the window below, " << shown.black << " black";
    EXPECT_EQ(shown.black, 0) << name;
    EXPECT_GT(shown.outside, 0) << name << " lies over nothing of the window below";
    const auto folder = test::artifactDirectory() / "compositing";
    std::filesystem::create_directories(folder);
    screenArea(window.geometry().adjusted(-30, -30, 30, 30).intersected(screenRect()))
        .save(QString::fromStdString((folder / ("openbox-other-process-" + name + ".png")).string()));
  }

  bool reported = false;
  test::HeadlessDesktop desktop;
  X11DesktopCompositing compositing;
  test::ManualScheduler scheduler;
  std::optional<GtkWindowBelow> below;
  QImage before;
};

TEST_F(PanelsOverAnotherProcess, theCapsuleShowsOnlyItself) {
  if (reported || IsSkipped()) return;
  HUDPanel panel(scheduler, compositing);
  auto* capsule = new HUDView(scheduler);
  HUDPresentation listening;
  listening.icon = Icon::mic;
  listening.text = "Getting the microphone ready";
  capsule->setPresentation(listening);
  panel.show(capsule);
  HUDWindow* window = panel.window();
  ASSERT_NE(window, nullptr);
  expectOnlyItsShape(*window, [&] { return window->mask(); }, "capsule");
  // A second dictation's capsule, in the window that the first left hidden.
  panel.hide();
  scheduler.advance(1s);
  auto* again = new HUDView(scheduler);
  again->setPresentation(listening);
  panel.show(again);
  expectOnlyItsShape(*window, [&] { return window->mask(); }, "capsule-again");
}

TEST_F(PanelsOverAnotherProcess, thePickerShowsOnlyItsCard) {
  if (reported || IsSkipped()) return;
  VoiceLaunchChoices picker(compositing);
  picker.show({{"1", "GitHub", "https://github.com/"}, {"2", "設計書", "https://docs.example.com/design"}},
              [](const std::string&) {}, [] {});
  expectOnlyItsShape(picker, [&] { return picker.mask(); }, "picker");
}

TEST_F(PanelsOverAnotherProcess, theFlightShowsOnlyItsTrail) {
  if (reported || IsSkipped()) return;
  LinkFlight flight(scheduler, compositing);
  const double height = screenRect().height();
  flight.show(ScreenPoint{200, height - 700}, ScreenPoint{1000, height - 100});
  ASSERT_NE(flight.panel(), nullptr);
  LinkFlightPanel& panel = *flight.panel();
  // Part of the way: the trail has moved on from where it started.
  scheduler.advance(200ms);
  expectOnlyItsShape(panel, [&] { return panel.mask(); }, "flight");
}

}  // namespace
}  // namespace koravo
