// A saved link said to the product while a real Chromium window is in front, on the headless desktop:
// the link opens as a new, active tab of that very window, the flight flies to it, and a window brought
// to the front before the key goes up keeps the browser untouched. Chromium runs on a private profile
// with every outside request sent to a dead proxy; the pages come from a server on 127.0.0.1 and report
// whether they are the tab in front. The recogniser is not the point here: a scripted one hears the name.
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/saved_link_url.h"
#include "app/dictation/dictation_controller.h"
#include "platform/fake/forwarding_platform.h"
#include "platform/fake/scripted_speech_engine.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/private_stores.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/pipe_source.h"
#include "tests/support/require_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/launch/link_flight.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

#include "tests/support/xtest_keys.h"  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <unistd.h>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = DictationController::State;

// The desktop's own backends, with a recogniser that says what the test scripts.
class BrowserDesktopPlatform final : public fake::ForwardingPlatform {
 public:
  BrowserDesktopPlatform() {
    speech_.scriptSessions([](ScriptedSpeechSession& session) { session.endOnFinalize = true; });
  }

  SpeechEngine& speechEngine() override { return speech_; }
  ProcessRunner* processRunner() override { return linux_.processRunner(); }
  DesktopCompositing& desktopCompositing() override { return linux_.desktopCompositing(); }

  ScriptedSpeechEngine& speech() { return speech_; }

 protected:
  Platform& inner() override { return linux_; }

 private:
  LinuxPlatform linux_;
  ScriptedSpeechEngine speech_;
};

// Pages on 127.0.0.1 that tell the server, on load and on every change, whether they are visible:
// a request for /state/<page>/visible or /state/<page>/hidden.
class PageServer {
 public:
  PageServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(*socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  std::string url(const std::string& page) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/" + page;
  }
  bool saw(const std::string& path) const { return paths_.count(path) != 0; }

 private:
  void serve(QTcpSocket& socket) {
    buffer_[&socket] += socket.readAll();
    const QByteArray& request = buffer_[&socket];
    if (!request.contains("\r\n\r\n")) return;
    const std::string path = request.split(' ').value(1).toStdString();
    buffer_.erase(&socket);
    paths_.insert(path);
    QByteArray body;
    if (path.rfind("/state/", 0) != 0) {
      body = "<!doctype html><title>" + QByteArray::fromStdString(path.substr(1)) +
             "</title><h1>page</h1><script>"
             "function report() { fetch('/state' + location.pathname + '/' + document.visibilityState); }"
             "report(); document.addEventListener('visibilitychange', report);</script>";
    }
    socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\n"
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffer_;
  std::set<std::string> paths_;
};

// Chromium on a profile folder of its own; its tabs read back over its remote-debugging list.
class Chromium {
 public:
  static std::string program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")).toStdString(); }

  explicit Chromium(const fs::path& profile) : profile_(profile) {}
  ~Chromium() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  void start(const std::string& firstPage) {
    QStringList args{QString::fromStdString("--user-data-dir=" + profile_.string()),
                     "--no-first-run",
                     "--no-default-browser-check",
                     "--remote-debugging-port=0",
                     "--force-renderer-accessibility",
                     "--password-store=basic",
                     "--disable-gpu",
                     "--disable-background-networking",
                     "--disable-component-update",
                     "--disable-sync",
                     "--disable-extensions",
                     "--no-pings",
                     // Nothing leaves this machine: loopback goes direct, everything else to a dead proxy.
                     "--proxy-server=http://127.0.0.1:9",
                     "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                     QString::fromStdString(firstPage)};
    if (::geteuid() == 0) args.prepend("--no-sandbox");  // the sandbox refuses to run as root
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromStdString(program()), args);
  }

  qint64 pid() const { return process_.processId(); }

  // The page tabs, most recently active first.
  std::vector<std::string> tabs() {
    std::vector<std::string> urls;
    if (port_ == 0) {
      std::ifstream in(profile_ / "DevToolsActivePort");
      in >> port_;
      if (port_ == 0) return urls;
    }
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port_)));
    QNetworkReply* reply = network_.get(request);
    pumpUntil([&] { return reply->isFinished(); }, 5s);
    const auto list = QJsonDocument::fromJson(reply->readAll()).array();
    reply->deleteLater();
    for (const auto& target : list) {
      if (target.toObject().value("type").toString() == "page") {
        urls.push_back(target.toObject().value("url").toString().toStdString());
      }
    }
    return urls;
  }

 private:
  fs::path profile_;
  QProcess process_;
  QNetworkAccessManager network_;
  int port_ = 0;
};

class BrowserTabDesktop : public ::testing::Test {
 protected:
  void TearDown() override {
    // A session's end is complete once its HUD has gone: the pending hide is not left behind.
    if (controller) pumpUntil([&] { return controller->state() == State::idle && !controller->hudVisible(); }, 10s);
    controller.reset();
  }

  // The desktop, Chromium in front and the application ready (or the test skipped).
  void start() {
    ASSERT_NO_FATAL_FAILURE(requireDesktop());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(startBrowser());
    ASSERT_NO_FATAL_FAILURE(startApplication());
  }

  void requireDesktop() {
    requireService(desktop.hasWindowManager(), "X11 display with a window manager (openbox)");
    requireService(desktop.accessibilityOn(), "AT-SPI accessibility bus");
    requireService(keys.available(), "XTest on the X display");
    requireService(pipeSourcePath() != nullptr, "PulseAudio pipe source (scripts/test-env)");
    requireService(!Chromium::program().empty(), "chromium");
  }

  // The user's desktop entry for Chromium where the system's would not start as root: the sandbox
  // refuses to, so the command that hands the address over carries the same switch as the browser.
  void userEntryForRoot() {
    env.set("XDG_DATA_HOME", (folder / "data").string());
    if (::geteuid() != 0) return;
    std::ofstream(folder / "data" / "applications" / "chromium.desktop", std::ios::trunc)
        << "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" << Chromium::program() << " --no-sandbox %U\n";
  }

  // Chromium's single window in front, showing the first page.
  void startBrowser() {
    fs::create_directories(folder / "data" / "applications");
    userEntryForRoot();
    chromium.start(pages.url("first"));
    ASSERT_TRUE(pumpUntil(
        [&] {
          const auto front = desktop.front().frontmost();
          return front && front->windowClass == "Chromium" && pages.saw("/state/first/visible");
        },
        60s))
        << "Chromium did not come to the front with its page";
    browserPid = desktop.front().frontmost()->pid;
    ASSERT_TRUE(pumpUntil([&] { return chromium.tabs() == std::vector<std::string>{pages.url("first")}; }, 10s));
    ASSERT_EQ(desktop.front().windowsOf(browserPid).size(), 1U);
  }

  void startApplication() {
    services = std::make_unique<PrivateStores>(platform, folder.path(), "com.brenwick.koravovoice.browsertab");
    services->settings.setLocaleIdentifier("en-US");
    services->settings.setPlaySounds(false);
    permissions = makePermissionStatus(platform, services->stores(), {});
    permissions->refresh("en-US");
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModel.has_value(); }, 10s));
    ASSERT_TRUE(links.save("Koravo Docs", *SavedLinkURL::normalize(pages.url("saved")), std::nullopt));

    DictationController::Services given =
        dictationServices(services->stores(), *permissions, network, QUrl("http://127.0.0.1:9/"), {});
    given.launch.links = [this]() -> LinkStore& { return links; };
    // The HUD's place on the screen: the flight starts above it.
    given.launch.flightStart = [] { return std::optional<ScreenPoint>(ScreenPoint{640, 120}); };
    given.launch.showFlight = [this](std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) {
      flights.emplace_back(start, end);
      flight.show(start, end);
      panelShown = panelShown || flight.panel() != nullptr;
      // The screen a third of the way through the flight, browser and trail together.
      QTimer::singleShot(180, &flight, [this] {
        if (flight.panel() == nullptr || !flight.panel()->isVisible()) return;
        flightSeenAt = flight.panel()->progress();
        fs::create_directories(artifactDirectory() / "launch");
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((artifactDirectory() / "launch" / "browser-tab-flight.png").string()));
      });
    };
    given.launch.dismissFlight = [this] { flight.dismiss(); };
    controller = std::make_unique<DictationController>(platform, given);
    controller->start();
    ASSERT_TRUE(controller->isReady());
    ShortcutAssignments assignments = services->preferences.assignments();
    assignments.linkLaunch = KeyShortcut::hold(keycode::rightControl);
    ASSERT_EQ(services->preferences.save(assignments), std::nullopt);
    const auto listening = controller->hotkeys().suppressUntil;
    ASSERT_TRUE(pumpUntil([&] { return platform.scheduler().now() >= listening; }, 5s));
  }

  // Holds `key`, is heard saying `words`, and, after `beforeRelease`, lets go; waits for the end.
  void say(KeyCode key, const std::string& words, const std::function<void()>& beforeRelease = {}) {
    ASSERT_TRUE(keys.press(key));
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }, 10s))
        << controller->lastError().value_or("");
    auto session = platform.speech().lastSession();
    ASSERT_NE(session, nullptr);
    session->deliver(SpeechResult{{SpeechRun{words, std::nullopt, std::nullopt}}, true});
    ASSERT_TRUE(pumpUntil([&] { return !controller->partialText().empty(); }, 5s));
    if (beforeRelease) beforeRelease();
    ASSERT_TRUE(keys.release(key));
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::idle; }, 20s))
        << controller->lastError().value_or("");
  }

  // The saved page is the second tab of the browser's one window, and the one in front.
  void expectSavedPageInFront() {
    EXPECT_TRUE(pumpUntil([&] { return pages.saw("/state/saved/visible") && pages.saw("/state/first/hidden"); }, 15s))
        << "the new tab did not become the active one";
    EXPECT_EQ(chromium.tabs(), (std::vector<std::string>{pages.url("saved"), pages.url("first")}));
    EXPECT_EQ(desktop.front().windowsOf(browserPid).size(), 1U) << "the link opened in another window";
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened)) << controller->lastError().value_or("");
  }

  HeadlessDesktop desktop;
  XTestKeys keys;
  TempDir folder{"kvtab"};
  ScopedEnv env;
  PageServer pages;
  Chromium chromium{folder / "chromium"};
  pid_t browserPid = 0;
  BrowserDesktopPlatform platform;
  std::unique_ptr<PrivateStores> services;
  std::unique_ptr<PermissionStatus> permissions;
  QNetworkAccessManager network;
  LinkStore links{folder / "links.sqlite"};
  LinkFlight flight{platform.scheduler(), platform.desktopCompositing()};
  std::vector<std::pair<std::optional<ScreenPoint>, std::optional<ScreenPoint>>> flights;
  bool panelShown = false;
  double flightSeenAt = 0;  // the flight's progress when the screen was taken
  std::unique_ptr<DictationController> controller;
};

TEST_F(BrowserTabDesktop, ASavedLinkSaidOnTheLinkKeyOpensAsTheActiveTabOfTheWindowInFront) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;

  ASSERT_NO_FATAL_FAILURE(say(keycode::rightControl, "Koravo Docs"));
  ASSERT_NO_FATAL_FAILURE(expectSavedPageInFront());

  // The flight went from above the HUD to the top band of the browser window.
  ASSERT_EQ(flights.size(), 1U);
  ASSERT_TRUE(flights[0].second);
  const auto frame = desktop.front().frame(desktop.front().frontmost()->window);
  ASSERT_TRUE(frame);
  const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  const ScreenPoint end = *flights[0].second;
  EXPECT_GE(end.x, frame->x);
  EXPECT_LE(end.x, frame->x + frame->width);
  EXPECT_GE(screenHeight - end.y, frame->y);
  EXPECT_LT(screenHeight - end.y, frame->y + 90);
  EXPECT_TRUE(panelShown);
  // The screenshot is for a reader; a loaded machine may take it after the flight has gone.
  pumpUntil([&] { return flightSeenAt > 0; }, 2s);
  EXPECT_EQ(links.links().front().useCount, 1);
}

TEST_F(BrowserTabDesktop, AnotherWindowInFrontAtTheReleaseLeavesTheBrowserAlone) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;

  QWidget other;
  other.setWindowTitle(QStringLiteral("another window"));
  other.resize(300, 200);
  ASSERT_NO_FATAL_FAILURE(say(keycode::rightControl, "Koravo Docs", [&] {
    other.show();
    // Asked again until the window manager has mapped the window and given it the focus.
    ASSERT_TRUE(pumpUntil(
        [&] {
          if (desktop.inFront(::getpid())) return true;
          desktop.front().activate(FrontApp{static_cast<pid_t>(::getpid()), std::nullopt, {}, other.winId()});
          return false;
        },
        10s));
  }));

  EXPECT_EQ(controller->lastError(), std::optional<std::string>("ブラウザのウィンドウが変わったため、リンクを開きませんでした"));
  EXPECT_TRUE(flights.empty());
  EXPECT_EQ(chromium.tabs(), std::vector<std::string>{pages.url("first")});
  EXPECT_FALSE(pages.saw("/saved"));
  EXPECT_EQ(links.links().front().useCount, 0);
}

TEST_F(BrowserTabDesktop, ASavedLinksNameInPlainDictationOpensItInsteadOfBeingTyped) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  services->settings.setBrowserVoiceLinksEnabled(true);

  ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, "Koravo Docs"));
  ASSERT_NO_FATAL_FAILURE(expectSavedPageInFront());
  EXPECT_EQ(flights.size(), 1U);
}

}  // namespace
}  // namespace koravo::test
