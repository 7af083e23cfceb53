// A real browser on the headless desktop and the application composed over the desktop's own backends,
// with a scripted recogniser: what it hears is the test's choice. The pages come from a server on
// 127.0.0.1, and the browser sends every other request nowhere.
#pragma once

#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/saved_link_url.h"
#include "app/dictation/dictation_controller.h"
#include "koravo-voice/application.h"
#include "platform/fake/forwarding_platform.h"
#include "platform/fake/scripted_speech_engine.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/event_pump.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/pipe_source.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/launch/link_flight.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "tests/support/xtest_keys.h"  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace koravo::test {

// The desktop's own backends, with a recogniser that says what the test scripts.
class ScriptedSpeechDesktopPlatform final : public fake::ForwardingPlatform {
 public:
  ScriptedSpeechDesktopPlatform() {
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

// An HTTP server on 127.0.0.1 that answers each request once and closes; it remembers every path asked for.
class LoopbackPageServer {
 public:
  struct Reply {
    QByteArray body;
    QByteArray type = "text/html";
  };

  LoopbackPageServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(*socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  virtual ~LoopbackPageServer() = default;
  LoopbackPageServer(const LoopbackPageServer&) = delete;
  LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;

  std::string url(const std::string& page) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/" + page;
  }
  bool saw(const std::string& path) const { return paths_.count(path) != 0; }

 protected:
  // `target` is the request's whole target, query included; `path` is the part before the query.
  virtual Reply reply(const std::string& path, const QByteArray& target) = 0;

 private:
  void serve(QTcpSocket& socket) {
    buffer_[&socket] += socket.readAll();
    const QByteArray& request = buffer_[&socket];
    if (!request.contains("\r\n\r\n")) return;
    const QByteArray target = request.split(' ').value(1);
    buffer_.erase(&socket);
    const std::string path = target.split('?').value(0).toStdString();
    paths_.insert(path);
    const Reply answer = reply(path, target);
    socket.write("HTTP/1.1 200 OK\r\nContent-Type: " + answer.type +
                 "; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffer_;
  std::set<std::string> paths_;
};

// A browser process, ended with the test.
class BrowserProcess {
 public:
  BrowserProcess() = default;
  ~BrowserProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  void start(const std::string& program, const QStringList& args) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromStdString(program), args);
  }
  qint64 pid() const { return process_.processId(); }

 private:
  QProcess process_;
};

inline std::string chromiumProgram() {
  return QStandardPaths::findExecutable(QStringLiteral("chromium")).toStdString();
}

// Chromium on the profile folder `profile`, quiet and kept on this machine; `extra` switches go before the page.
inline QStringList chromiumArguments(const std::filesystem::path& profile, const QStringList& extra,
                                     const std::string& firstPage) {
  QStringList args{QString::fromStdString("--user-data-dir=" + profile.string()),
                   "--no-first-run",
                   "--no-default-browser-check",
                   "--password-store=basic",
                   "--disable-gpu",
                   "--disable-background-networking",
                   "--disable-component-update",
                   "--disable-sync",
                   "--disable-extensions",
                   "--no-pings",
                   // Nothing leaves this machine: loopback goes direct, everything else to a dead proxy.
                   "--proxy-server=http://127.0.0.1:9",
                   "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"};
  args << extra << QString::fromStdString(firstPage);
  if (::geteuid() == 0) args.prepend("--no-sandbox");  // the sandbox refuses to run as root
  return args;
}

// A Firefox profile at `profile` that makes no update, report, study, first-run page or outside lookup and
// sends every request but loopback to a dead proxy; its keyboard and menu settings stay the defaults.
inline void writeQuietFirefoxProfile(const std::filesystem::path& profile) {
  std::filesystem::create_directories(profile);
  std::ofstream prefs(profile / "user.js", std::ios::trunc);
  for (const char* line : {
           R"(user_pref("app.update.auto", false);)",
           R"(user_pref("app.update.enabled", false);)",
           R"(user_pref("app.normandy.enabled", false);)",
           R"(user_pref("app.shield.optoutstudies.enabled", false);)",
           R"(user_pref("browser.aboutwelcome.enabled", false);)",
           R"(user_pref("browser.newtabpage.enabled", false);)",
           R"(user_pref("browser.ping-centre.telemetry", false);)",
           R"(user_pref("browser.safebrowsing.downloads.enabled", false);)",
           R"(user_pref("browser.safebrowsing.malware.enabled", false);)",
           R"(user_pref("browser.safebrowsing.phishing.enabled", false);)",
           R"(user_pref("browser.search.update", false);)",
           R"(user_pref("browser.sessionstore.resume_from_crash", false);)",
           R"(user_pref("browser.shell.checkDefaultBrowser", false);)",
           R"(user_pref("browser.startup.homepage_override.mstone", "ignore");)",
           R"(user_pref("browser.tabs.warnOnClose", false);)",
           R"(user_pref("datareporting.healthreport.uploadEnabled", false);)",
           R"(user_pref("datareporting.policy.dataSubmissionEnabled", false);)",
           R"(user_pref("datareporting.policy.firstRunURL", "");)",
           R"(user_pref("extensions.getAddons.cache.enabled", false);)",
           R"(user_pref("extensions.update.enabled", false);)",
           R"(user_pref("media.gmp-manager.url", "");)",
           R"(user_pref("network.captive-portal-service.enabled", false);)",
           R"(user_pref("network.connectivity-service.enabled", false);)",
           R"(user_pref("network.dns.disablePrefetch", true);)",
           R"(user_pref("network.prefetch-next", false);)",
           R"(user_pref("network.proxy.type", 1);)",
           R"(user_pref("network.proxy.http", "127.0.0.1");)",
           R"(user_pref("network.proxy.http_port", 9);)",
           R"(user_pref("network.proxy.ssl", "127.0.0.1");)",
           R"(user_pref("network.proxy.ssl_port", 9);)",
           R"(user_pref("network.proxy.no_proxies_on", "127.0.0.1");)",
           R"(user_pref("network.proxy.allow_hijacking_localhost", false);)",
           R"(user_pref("services.settings.server", "http://127.0.0.1:9/");)",
           R"(user_pref("startup.homepage_welcome_url", "");)",
           R"(user_pref("toolkit.telemetry.enabled", false);)",
           R"(user_pref("toolkit.telemetry.unified", false);)",
           R"(user_pref("trailhead.firstrun.didSeeAboutWelcome", true);)",
       }) {
    prefs << line << '\n';
  }
}

// The user's data folder at `dataHome`, with a desktop entry for Chromium where the system's would not
// start as root: the sandbox refuses to, so the command that hands an address over carries the same
// switch as the browser.
inline void userDataForBrowser(ScopedEnv& env, const std::filesystem::path& dataHome, bool chromium) {
  std::filesystem::create_directories(dataHome / "applications");
  env.set("XDG_DATA_HOME", dataHome.string());
  if (::geteuid() != 0 || !chromium) return;
  std::ofstream(dataHome / "applications" / "chromium.desktop", std::ios::trunc)
      << "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" << chromiumProgram() << " --no-sandbox %U\n";
}

// The desktop, a private folder and the application with a saved link "Koravo Docs" on the link key
// (Right Control); dictation is on Right Alt.
class BrowserDesktopTest : public ::testing::Test {
 protected:
  using State = DictationController::State;

  explicit BrowserDesktopTest(const std::string& folderPrefix) : folder(folderPrefix) {}

  void TearDown() override {
    // A session's end is complete once its HUD has gone: the pending hide is not left behind.
    if (controller) {
      pumpUntil([&] { return controller->state() == State::idle && !controller->hudVisible(); },
                std::chrono::seconds(10));
    }
    controller.reset();
  }

  void requireDesktop(const std::string& browserProgram, const char* browserName) {
    requireService(desktop.hasWindowManager(), "X11 display with a window manager (openbox)");
    requireService(desktop.accessibilityOn(), "AT-SPI accessibility bus");
    requireService(keys.available(), "XTest on the X display");
    requireService(pipeSourcePath() != nullptr, "PulseAudio pipe source (scripts/test-env)");
    requireService(!browserProgram.empty(), browserName);
  }

  // Settings of the test's own, set before the controller starts.
  virtual void adjustSettings() {}
  // The flight a moment after it has started, while it is still on the screen.
  virtual void flightOnScreen() {}

  void startApplication(const std::string& domain, const std::string& savedLinkUrl) {
    using namespace std::chrono_literals;
    services = std::make_unique<PrivateStores>(platform, folder.path(), domain);
    services->settings.setLocaleIdentifier("en-US");
    services->settings.setPlaySounds(false);
    adjustSettings();
    permissions = makePermissionStatus(platform, services->stores(), {});
    permissions->refresh("en-US");
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModel.has_value(); }, 10s));
    ASSERT_TRUE(links.save("Koravo Docs", *SavedLinkURL::normalize(savedLinkUrl), std::nullopt));

    DictationController::Services given =
        dictationServices(services->stores(), *permissions, QUrl("http://127.0.0.1:9/"), {});
    given.launch.links = [this]() -> LinkStore& { return links; };
    // The HUD's place on the screen: the flight starts above it.
    given.launch.flightStart = [] { return std::optional<ScreenPoint>(ScreenPoint{640, 120}); };
    given.launch.showFlight = [this](std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) {
      flights.emplace_back(start, end);
      flight.show(start, end);
      panelShown = panelShown || flight.panel() != nullptr;
      // A third of the way through the flight, browser and trail together.
      QTimer::singleShot(180, &flight, [this] {
        if (flight.panel() == nullptr || !flight.panel()->isVisible()) return;
        flightOnScreen();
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
    using namespace std::chrono_literals;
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

  HeadlessDesktop desktop;
  XTestKeys keys;
  TempDir folder;
  ScopedEnv env;
  ScriptedSpeechDesktopPlatform platform;
  std::unique_ptr<PrivateStores> services;
  std::unique_ptr<PermissionStatus> permissions;
  LinkStore links{folder / "links.sqlite"};
  LinkFlight flight{platform.scheduler(), platform.desktopCompositing()};
  std::vector<std::pair<std::optional<ScreenPoint>, std::optional<ScreenPoint>>> flights;
  bool panelShown = false;
  std::unique_ptr<DictationController> controller;
};

}  // namespace koravo::test
