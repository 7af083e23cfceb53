// The real application executable, twice, on the test session bus: a second launch hands over to the
// first and quits; a killed first instance never blocks the next; SIGTERM ends it like its own quit.
// Started before any tray exists, it docks its icon once a tray appears.
#include "KoravoCore/mcp/dictionary_socket.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/settings/settings_keys.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"

#include <QDBusConnection>
#include <QProcess>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace koravo {
namespace {

using namespace std::chrono_literals;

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
  Display* display = XOpenDisplay(nullptr);
  requireService(display != nullptr, "X display");
  struct Close {
    Display* d;
    ~Close() { XCloseDisplay(d); }
  } close{display};
  const int screen = DefaultScreen(display);
  const Atom selection = XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  ASSERT_EQ(XGetSelectionOwner(display, selection), static_cast<Window>(None)) << "a tray already runs";

  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  launch(first);
  ASSERT_TRUE(started(first)) << log();
  ASSERT_TRUE(logShows("[App] トレイがまだない")) << log();

  const Window root = RootWindow(display, screen);
  const Window tray = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, tray, CurrentTime);
  ASSERT_EQ(XGetSelectionOwner(display, selection), tray);
  XEvent manager{};
  manager.xclient.type = ClientMessage;
  manager.xclient.window = root;
  manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(selection);
  manager.xclient.data.l[2] = static_cast<long>(tray);
  XSendEvent(display, root, False, StructureNotifyMask, &manager);
  XFlush(display);

  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  constexpr long kRequestDock = 0;
  Window docked = None;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (docked == None && std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.window == tray && event.xclient.message_type == opcode &&
          event.xclient.data.l[1] == kRequestDock) {
        docked = static_cast<Window>(event.xclient.data.l[2]);
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_NE(docked, static_cast<Window>(None)) << log();
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(60000));
  XDestroyWindow(display, tray);
}

}  // namespace
}  // namespace koravo
