// The real application executable, twice, on the test session bus: a second launch hands over to the
// first and quits; a killed first instance never blocks the next; SIGTERM ends it like its own quit.
// Started before any tray exists, it docks its icon once a tray appears. Its tray menu, once open,
// answers the keys it shows, and its Quit asks first while settings changes are not on disk.
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/settings_keys.h"
#include "tests/integration/shell/keysym_chord.h"
#include "tests/integration/shell/stand_in_tray.h"
#include "tests/integration/shell/x_display.h"
#include "tests/support/atspi_field_text.h"
#include "tests/support/event_pump.h"
#include "tests/support/require_service.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"

#include <QDBusConnection>
#include <QImage>
#include <QProcess>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;


std::string titleOf(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return title;
}

bool overrideRedirect(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.override_redirect;
}

// The first shown window of `pid` that `wanted` accepts within a minute (sanitizer builds are slow).
template <typename Wanted>
Window waitForWindow(Display* display, qint64 pid, Wanted wanted, std::chrono::seconds within = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    for (Window window : test::shownWindowsOf(display, pid)) {
      if (wanted(window)) return window;
    }
    std::this_thread::sleep_for(20ms);
  }
  return None;
}

// Whether the keyboard focus comes to `window` (or a window inside it) before the deadline.
bool waitForFocusIn(Display* display, Window window) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window at = focus; at != None && at != PointerRoot;) {
      if (at == window) return true;
      Window root = None, parent = None;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, at, &root, &parent, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (parent == root) break;
      at = parent;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The pixels of `window` as the screen shows them, read from the root window, so that a window whose
// client drew only into a buffer of its own, or that something covers, does not pass as drawn. (`xwd -root`
// is no such reading: it reads a window that lies wholly inside a lower one of the same colormap through
// that lower window, whose covered part the server returns black, so it shows this question black over
// the settings window.) None when it cannot be read.
QImage grab(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return {};
  const Window root = DefaultRootWindow(display);
  int x = 0;
  int y = 0;
  Window child = None;
  if (window != root && XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0) return {};
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  QImage shown;
  if (image->bits_per_pixel == 32) {
    shown = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                   QImage::Format_RGB32)
                .copy();
  }
  XDestroyImage(image);
  return shown;
}

// What the screen shows of `window`, once its client has drawn it, saved as shell/<name>.png; false when it
// is never drawn. A window just mapped is black for a moment, or shows what was below it: with `before`, the
// screen as it was before the window came, the window counts as drawn only once it differs from that.
bool saveScreenOf(Display* display, Window window, const std::string& name, const QImage& before = {}) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    const QImage shown = grab(display, window);
    if (shown.isNull()) return false;
    bool drawn = false;
    for (int y = 0; y < shown.height() && !drawn; ++y) {
      for (int x = 0; x < shown.width() && !drawn; ++x) drawn = shown.pixel(x, y) != shown.pixel(0, 0);
    }
    if (drawn && !before.isNull()) {
      int x = 0;
      int y = 0;
      Window child = None;
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
      drawn = before.copy(x, y, shown.width(), shown.height()) != shown;
    }
    if (drawn) {
      const auto folder = test::artifactDirectory() / "shell";
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      return shown.save(QString::fromStdString((folder / (name + ".png")).string()));
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Whether a window manager runs on the display (it names its check window on the root window).
bool windowManagerRuns(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool runs = XGetWindowProperty(display, DefaultRootWindow(display),
                                       XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                                       &type, &format, &items, &after, &data) == Success &&
                    data != nullptr && items == 1;
  if (data != nullptr) XFree(data);
  return runs;
}

// openbox, as a desktop of a window manager alone runs it, for the life of the test; none when one runs.
class Openbox {
 public:
  explicit Openbox(Display* display) {
    if (windowManagerRuns(display)) return;
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!windowManagerRuns(display) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  }
  ~Openbox() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) process_.kill();
      process_.waitForFinished(5000);
    }
  }
  Openbox(const Openbox&) = delete;
  Openbox& operator=(const Openbox&) = delete;

 private:
  QProcess process_;
};

class ApplicationInstance : public testing::Test {
 protected:
  void SetUp() override {
    env = QProcessEnvironment::systemEnvironment();
    const QString root = QString::fromStdString(home.path().string());
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  void TearDown() override {
    for (auto* process : {&first, &second}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
  }

  void launch(QProcess& process) {
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(KORAVO_VOICE_PATH), {});
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  std::string log() const {
    std::ifstream in(home.path() / ".local/state/Koravo Voice Preview/debug.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits for the application's own log, bounded generously for sanitizer builds.
  bool logShows(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  // Its own start line: an earlier copy's line in the same log must not count, or a signal could reach
  // this copy before it handles signals.
  bool started(const QProcess& process) const {
    const std::string self = "[pid=" + std::to_string(process.processId()) + "]";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (true) {
      std::istringstream lines(log());
      for (std::string line; std::getline(lines, line);) {
        const bool startLine = line.find(" [App] 起動 com.brenwick.koravovoice.dev") != std::string::npos;
        if (startLine && line.find(self) != std::string::npos) return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  test::TempDir home{"kvapp"};
  QProcessEnvironment env;
  QProcess first;
  QProcess second;
};

TEST_F(ApplicationInstance, aSecondLaunchFindsTheFirstAndQuits) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  // With the dictionary MCP switch on, the first instance serves the socket until it ends.
  DefaultsStore::forDomain("com.brenwick.koravovoice.preview", home.path() / ".config/koravo-voice")
      ->set(settings_keys::dictionaryMCPEnabled, true);
  const std::string socket = (home.path() / ".local/share/Koravo Voice Preview/mcp/dictionary.sock").string();

  launch(first);
  ASSERT_TRUE(started(first)) << log();

  launch(second);
  ASSERT_TRUE(second.waitForFinished(60000)) << log();
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_NE(log().find("[App] 二重起動を中止: 既存 pid=" + std::to_string(first.processId()) + "\n"), std::string::npos)
      << log();
  EXPECT_EQ(first.state(), QProcess::Running) << "the first is unaffected";
  EXPECT_TRUE(std::filesystem::exists(socket));

  // SIGTERM ends it as its own quit does: exit status 0 and the socket closed and unlinked.
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(ApplicationInstance, aKilledFirstInstanceNeverBlocksTheNextLaunch) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  launch(first);
  ASSERT_TRUE(started(first)) << log();
  first.kill();
  ASSERT_TRUE(first.waitForFinished(10000));

  launch(second);
  ASSERT_TRUE(started(second)) << log();
  EXPECT_EQ(log().find("二重起動を中止"), std::string::npos) << log();
  EXPECT_EQ(second.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(second.processId()), SIGINT);
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0);
}

// A panel that starts after the application (a usual race at login) still gets its icon: the test
// becomes the display's tray manager the way a panel does and waits for the dock request.
TEST_F(ApplicationInstance, aTrayThatAppearsAfterTheStartGetsTheIcon) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  const test::XDisplay x;
  requireService(x.get() != nullptr, "X display");
  Display* display = x.get();
  test::StandInTray tray(display);
  ASSERT_FALSE(tray.anotherTrayRuns()) << "a tray already runs";

  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  launch(first);
  ASSERT_TRUE(started(first)) << log();
  ASSERT_TRUE(logShows("[App] トレイがまだない")) << log();

  ASSERT_TRUE(tray.claim());
  const Window docked = tray.waitForDockRequest(60s);
  EXPECT_NE(docked, static_cast<Window>(None)) << log();
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(60000));
}

// The open tray menu of the running application takes its keys from the real keyboard: Ctrl+, opens
// the settings window and Ctrl+Q ends the application.
TEST_F(ApplicationInstance, theOpenTrayMenuAnswersTheKeysItShows) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  const test::XDisplay x;
  requireService(x.get() != nullptr, "X display");
  Display* display = x.get();
  requireService(x.hasXTest(), "XTest");
  test::StandInTray tray(display);
  ASSERT_FALSE(tray.anotherTrayRuns()) << "a tray already runs";
  ASSERT_TRUE(tray.claim());

  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  launch(first);
  ASSERT_TRUE(started(first)) << log();
  const Window icon = tray.waitForDockRequest(60s);
  ASSERT_NE(icon, static_cast<Window>(None)) << log();
  // In a corner, where the settings window that opens later does not cover it.
  const int iconX = DisplayWidth(display, DefaultScreen(display)) - 48;
  const int iconY = DisplayHeight(display, DefaultScreen(display)) - 48;
  tray.embed(icon, iconX, iconY);

  const qint64 pid = first.processId();
  // Either button opens the menu; one of each also keeps two quick clicks from making a double click.
  const auto openMenu = [&](unsigned button) {
    XTestFakeMotionEvent(display, -1, iconX + 24, iconY + 24, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    return waitForWindow(display, pid, [&](Window window) { return overrideRedirect(display, window); });
  };
  const auto isSettings = [&](Window window) {
    const std::string title = titleOf(display, window);
    return title == "設定" || title == "Settings";
  };

  const Window menu = openMenu(1);
  ASSERT_NE(menu, static_cast<Window>(None)) << log();
  EXPECT_TRUE(saveScreenOf(display, menu, "tray-menu-open"));
  for (Window window : test::shownWindowsOf(display, pid)) EXPECT_FALSE(isSettings(window)) << "open before the key";
  test::pressChord(display, {XK_Control_L, XK_comma});
  // Off the icon, so that no tooltip (another popup) comes up while the pointer rests there.
  XTestFakeMotionEvent(display, -1, 0, 0, CurrentTime);
  EXPECT_NE(waitForWindow(display, pid, isSettings), static_cast<Window>(None)) << log();

  ASSERT_NE(openMenu(3), static_cast<Window>(None)) << log();
  test::pressChord(display, {XK_Control_L, XK_q});
  ASSERT_TRUE(first.waitForFinished(60000)) << log();
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
}

// With the settings folder unwritable (a file stands where it goes), Quit from the tray menu asks first:
// Return keeps the application running, and the next Quit, answered "quit anyway", ends it with the log
// line and the mark for the next start, which then says so in its tray menu. Under a window manager, with
// the settings window open, the screen shows the question drawn.
TEST_F(ApplicationInstance, aTrayQuitWithSettingsUnsavedAsksFirstAndTheNextStartSaysWhatWasLost) {
  requireService(QDBusConnection::sessionBus().isConnected(), "D-Bus session bus");
  const test::XDisplay x;
  requireService(x.get() != nullptr, "X display");
  Display* display = x.get();
  requireService(x.hasXTest(), "XTest");
  const Openbox windowManager(display);
  requireService(windowManagerRuns(display), "a window manager (openbox)");
  test::StandInTray tray(display);
  ASSERT_FALSE(tray.anotherTrayRuns()) << "a tray already runs";
  ASSERT_TRUE(tray.claim());
  const std::filesystem::path settingsFolder = home.path() / ".config/koravo-voice";
  std::filesystem::create_directories(settingsFolder.parent_path());
  std::ofstream(settingsFolder) << "not a folder";
  const std::filesystem::path mark = home.path() / ".local/state/Koravo Voice Preview/unsaved-settings-at-quit.json";

  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  launch(first);
  ASSERT_TRUE(started(first)) << log();
  const Window icon = tray.waitForDockRequest(60s);
  ASSERT_NE(icon, static_cast<Window>(None)) << log();
  const int iconX = DisplayWidth(display, DefaultScreen(display)) - 48;
  const int iconY = DisplayHeight(display, DefaultScreen(display)) - 48;
  tray.embed(icon, iconX, iconY);
  // A click that lands while a window of the application is still going away can be taken by it: one
  // that opens no menu is made again.
  const auto openMenu = [&](const QProcess& process, unsigned button) {
    Window menu = None;
    for (int attempt = 0; attempt < 4 && menu == None; ++attempt) {
      XTestFakeMotionEvent(display, -1, iconX + 24, iconY + 24, CurrentTime);
      XTestFakeButtonEvent(display, button, True, CurrentTime);
      XTestFakeButtonEvent(display, button, False, CurrentTime);
      XSync(display, False);
      menu = waitForWindow(display, process.processId(), [&](Window w) { return overrideRedirect(display, w); }, 15s);
    }
    XTestFakeMotionEvent(display, -1, 0, 0, CurrentTime);
    XSync(display, False);
    return menu;
  };
  const std::string question = "設定の変更が保存されていません。終了しますか？";
  const auto questionWindow = [&](const QProcess& process) {
    return waitForWindow(display, process.processId(), [&](Window w) { return titleOf(display, w) == question; });
  };

  // A change of the user's that the disk refuses: the start and finish sounds switched in the settings
  // window, as a screen reader does it. The tab the window opens on is written too, and refused, but is no
  // change a quit asks about.
  const std::string sounds = "開始と完了で音を鳴らす";
  const auto switchSounds = [&](const QProcess& process) {
    const auto pid = static_cast<pid_t>(process.processId());
    // The other process's accessible tree fills in once its window is shown, and tells the press later.
    std::optional<bool> before;
    if (!test::pumpUntil([&] { return (before = test::atspiChecked(pid, sounds)).has_value(); }, 60s)) return false;
    if (!test::atspiPress(pid, sounds)) return false;
    return test::pumpUntil([&] { return test::atspiChecked(pid, sounds) == !*before; }, 60s);
  };

  ASSERT_NE(openMenu(first, 1), static_cast<Window>(None)) << log();
  test::pressChord(display, {XK_Control_L, XK_comma});
  ASSERT_TRUE(logShows("[Settings] 設定フォルダを作れなかった: " + settingsFolder.string())) << log();
  const auto isSettings = [&](Window window) {
    const std::string title = titleOf(display, window);
    return title == "設定" || title == "Settings";
  };
  // The window manager hands the focus to the new window once it is up: a menu opened before that closes.
  const Window settingsShown = waitForWindow(display, first.processId(), isSettings);
  ASSERT_NE(settingsShown, static_cast<Window>(None)) << log();
  ASSERT_TRUE(waitForFocusIn(display, settingsShown)) << log();
  ASSERT_TRUE(switchSounds(first)) << log();

  ASSERT_NE(openMenu(first, 3), static_cast<Window>(None)) << log();
  const QImage beforeQuestion = grab(display, DefaultRootWindow(display));
  test::pressChord(display, {XK_Control_L, XK_q});
  const Window asked = questionWindow(first);
  ASSERT_NE(asked, static_cast<Window>(None)) << log();
  EXPECT_TRUE(saveScreenOf(display, asked, "quit-question", beforeQuestion));
  // Keys reach the question once it holds the keyboard focus.
  ASSERT_TRUE(waitForFocusIn(display, asked)) << log();
  test::pressChord(display, {XK_Return});
  // Return answers the question: it goes, and the application stays (the menu and the question come again).
  const auto questionGone = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto shown = test::shownWindowsOf(display, static_cast<pid_t>(first.processId()));
      if (std::none_of(shown.begin(), shown.end(), [&](Window w) { return titleOf(display, w) == question; })) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  EXPECT_TRUE(questionGone()) << "the question stays up";

  ASSERT_NE(openMenu(first, 1), static_cast<Window>(None)) << "Return quit the application?\n" << log();
  test::pressChord(display, {XK_Control_L, XK_q});
  ASSERT_NE(questionWindow(first), static_cast<Window>(None)) << log();
  // From "keep running" to "quit anyway", and pressed.
  test::pressChord(display, {XK_Tab});
  test::pressChord(display, {XK_space});
  ASSERT_TRUE(first.waitForFinished(60000)) << log();
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_NE(log().find("[Settings] 設定の変更を保存できないまま終了しました。設定フォルダに書き込めません: " +
                       settingsFolder.string() + "（保存されていない項目: "),
            std::string::npos)
      << log();
  EXPECT_TRUE(std::filesystem::exists(mark));

  launch(second);
  ASSERT_TRUE(started(second)) << log();
  EXPECT_TRUE(logShows("[Settings] 前回の終了で保存されなかった設定の変更を知らせた: " + settingsFolder.string())) << log();
  EXPECT_FALSE(std::filesystem::exists(mark)) << "it would say so again at every start";
  const Window icon2 = tray.waitForDockRequest(60s);
  ASSERT_NE(icon2, static_cast<Window>(None)) << log();
  tray.embed(icon2, iconX, iconY);
  const Window menu = openMenu(second, 1);
  ASSERT_NE(menu, static_cast<Window>(None)) << log();
  EXPECT_TRUE(saveScreenOf(display, menu, "tray-menu-after-unsaved-quit"));

  // SIGTERM while the question is up still quits, in the orderly way.
  test::pressChord(display, {XK_Control_L, XK_comma});
  // The menu goes once the keys are let go; a click on the icon before that only closes it.
  const Window secondSettings = waitForWindow(display, second.processId(), isSettings);
  ASSERT_NE(secondSettings, static_cast<Window>(None)) << log();
  ASSERT_TRUE(waitForFocusIn(display, secondSettings)) << log();
  ASSERT_TRUE(switchSounds(second)) << log();
  ASSERT_TRUE(openMenu(second, 3) != static_cast<Window>(None)) << log();
  test::pressChord(display, {XK_Control_L, XK_q});
  ASSERT_NE(questionWindow(second), static_cast<Window>(None)) << log();
  ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << "the watchdog ended it";
}

}  // namespace
}  // namespace koravo
