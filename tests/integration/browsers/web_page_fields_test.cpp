// Dictation into the fields of a web page in a real Chromium and a real Firefox ESR on the headless
// desktop: a selection rewritten by a spoken rule instruction, two English dictations spaced apart, an
// undo, a saved link's address typed into an empty field, and the link flight ending on the browser's
// own new-tab button. Each browser starts once, on a private profile, with pages from a server on
// 127.0.0.1 and every other request sent nowhere; the page reports its fields' DOM values to that
// server, so what is checked is what the page holds, not what the accessibility bus says it holds.
// The recogniser is scripted: what it hears is the test's choice.
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/launch/browser_tab.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/saved_link_url.h"
#include "app/dictation/dictation_controller.h"
#include "app/insertion/paste_result.h"
#include "app/insertion/screen_context_reader.h"
#include "koravo-voice/application.h"
#include "platform/fake/forwarding_platform.h"
#include "platform/fake/scripted_speech_engine.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/headless_desktop.h"
#include "tests/support/pipe_source.h"
#include "tests/support/private_stores.h"
#include "tests/support/require_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "ui/launch/link_flight.h"

#include <QDBusInterface>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "tests/support/xtest_keys.h"  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = DictationController::State;

// The desktop's own backends, with a recogniser that says what the test scripts.
class WebDesktopPlatform final : public fake::ForwardingPlatform {
 public:
  WebDesktopPlatform() {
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

// A page with an <input> and a <textarea>. It asks the server for a command every 0.1 s (focus a field,
// give it a value, select a range) and reports both fields' DOM values and the focused field's id.
constexpr const char* kFieldsPage = R"(<!doctype html><title>fields</title>
<input id="input" style="width:600px"><br><textarea id="area" rows="4" cols="70"></textarea>
<script>
function report() {
  const i = document.getElementById('input'), a = document.getElementById('area');
  const state = {input: i.value, area: a.value, focus: document.activeElement ? document.activeElement.id : ''};
  fetch('/state?' + encodeURIComponent(JSON.stringify(state)));
}
async function poll() {
  try {
    const c = await (await fetch('/command')).json();
    if (c.id) {
      const e = document.getElementById(c.id);
      e.focus();
      e.value = c.value;
      e.setSelectionRange(c.start, c.end);
    }
  } catch (x) {}
  report();
  setTimeout(poll, 100);
}
poll();
</script>)";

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

  // The field gets `value` with [start, end) selected (UTF-16 offsets), and the focus.
  void command(const std::string& id, const std::string& value, int start, int end) {
    pending_ = QJsonDocument(QJsonObject{{"id", QString::fromStdString(id)},
                                         {"value", QString::fromStdString(value)},
                                         {"start", start},
                                         {"end", end}})
                   .toJson(QJsonDocument::Compact);
  }
  // The page's last report.
  std::string value(const char* id) const { return state_.value(QLatin1String(id)).toString().toStdString(); }
  std::string focus() const { return value("focus"); }

 private:
  void serve(QTcpSocket& socket) {
    buffer_[&socket] += socket.readAll();
    const QByteArray& request = buffer_[&socket];
    if (!request.contains("\r\n\r\n")) return;
    const QByteArray target = request.split(' ').value(1);
    buffer_.erase(&socket);
    const std::string path = target.split('?').value(0).toStdString();
    paths_.insert(path);
    QByteArray body;
    QByteArray type = "text/html";
    if (path == "/state") {
      state_ = QJsonDocument::fromJson(QByteArray::fromPercentEncoding(target.mid(target.indexOf('?') + 1))).object();
    } else if (path == "/command") {
      body = pending_.isEmpty() ? QByteArray("{}") : pending_;
      pending_.clear();
      type = "application/json";
    } else if (path == "/fields") {
      body = kFieldsPage;
    } else {
      body = "<!doctype html><title>" + QByteArray::fromStdString(path.substr(1)) + "</title><h1>page</h1>";
    }
    socket.write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                 "; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffer_;
  std::set<std::string> paths_;
  QByteArray pending_;
  QJsonObject state_;
};

enum class Kind { chromium, firefox };

// A browser on a profile folder of its own, closed with the test.
class Browser {
 public:
  static std::string program(Kind kind) {
    return QStandardPaths::findExecutable(kind == Kind::chromium ? QStringLiteral("chromium") : QStringLiteral("firefox-esr"))
        .toStdString();
  }

  Browser(Kind kind, fs::path profile) : kind_(kind), profile_(std::move(profile)) {}
  ~Browser() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  void start(const std::string& firstPage) {
    fs::create_directories(profile_);
    QStringList args;
    if (kind_ == Kind::chromium) {
      args = {QString::fromStdString("--user-data-dir=" + profile_.string()),
              "--no-first-run",
              "--no-default-browser-check",
              "--password-store=basic",
              "--disable-gpu",
              "--disable-background-networking",
              "--disable-component-update",
              "--disable-sync",
              "--disable-quic",
              "--disable-extensions",
              "--no-pings",
              // Nothing leaves this machine: loopback goes direct, everything else to a dead proxy.
              "--proxy-server=http://127.0.0.1:9",
              "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"};
      if (::geteuid() == 0) args.prepend("--no-sandbox");  // the sandbox refuses to run as root
    } else {
      writeFirefoxPrefs();
      args = {"-profile", QString::fromStdString(profile_.string())};
    }
    args << QString::fromStdString(firstPage);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromStdString(program(kind_)), args);
  }

  bool owns(const std::optional<FrontApp>& front) const {
    if (!front) return false;
    return kind_ == Kind::chromium ? front->windowClass == "Chromium" : front->windowClass == "firefox-esr";
  }

 private:
  // No update, report, study, first-run page or outside lookup, every request but loopback to a dead proxy.
  void writeFirefoxPrefs() {
    std::ofstream prefs(profile_ / "user.js", std::ios::trunc);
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
             // The dictation key is Right Alt, which alone would move the focus to the menu bar.
             R"(user_pref("ui.key.menuAccessKeyFocuses", false);)",
         }) {
      prefs << line << '\n';
    }
  }

  Kind kind_;
  fs::path profile_;
  QProcess process_;
};

class WebPageFields : public ::testing::Test {
 protected:
  void TearDown() override {
    if (controller) pumpUntil([&] { return controller->state() == State::idle && !controller->hudVisible(); }, 10s);
    controller.reset();
  }

  // The desktop's accessibility switch, as a user's settings would flip it.
  static void switchBus(bool on) {
    QDBusInterface properties(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                              QStringLiteral("org.freedesktop.DBus.Properties"));
    properties.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                    QVariant::fromValue(QDBusVariant(on)));
  }

  void start(Kind kind, bool busOffAtBrowserStart = false) {
    requireService(desktop.hasWindowManager(), "X11 display with a window manager (openbox)");
    requireService(desktop.accessibilityOn(), "AT-SPI accessibility bus");
    requireService(keys.available(), "XTest on the X display");
    requireService(pipeSourcePath() != nullptr, "PulseAudio pipe source (scripts/test-env)");
    requireService(!Browser::program(kind).empty(), kind == Kind::chromium ? "chromium" : "firefox-esr");
    if (IsSkipped()) return;
    name = kind == Kind::chromium ? "chromium" : "firefox";
    browser = std::make_unique<Browser>(kind, folder / name);
    if (busOffAtBrowserStart) switchBus(false);
    ASSERT_NO_FATAL_FAILURE(startBrowser(kind));
    if (busOffAtBrowserStart) {
      switchBus(true);
      ASSERT_TRUE(pumpUntil([&] { return desktop.accessibilityOn(); }, 5s));
    }
    ASSERT_NO_FATAL_FAILURE(startApplication());
  }

  // The user's desktop entry for Chromium where the system's would not start as root: the sandbox
  // refuses to, so the command that hands the address over carries the same switch as the browser.
  void userEntryForRoot(Kind kind) {
    fs::create_directories(folder / "data" / "applications");
    env.set("XDG_DATA_HOME", (folder / "data").string());
    if (::geteuid() != 0 || kind != Kind::chromium) return;
    std::ofstream(folder / "data" / "applications" / "chromium.desktop", std::ios::trunc)
        << "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" << Browser::program(kind) << " --no-sandbox %U\n";
  }

  void startBrowser(Kind kind) {
    userEntryForRoot(kind);
    browser->start(pages.url("fields"));
    ASSERT_TRUE(pumpUntil([&] { return browser->owns(desktop.front().frontmost()) && pages.saw("/state"); }, 90s))
        << name << " did not come to the front with its page";
  }

  void startApplication() {
    services = std::make_unique<PrivateStores>(platform, folder.path(), "com.brenwick.koravovoice.webfields");
    services->settings.setLocaleIdentifier("en-US");
    services->settings.setPlaySounds(false);
    services->settings.setEditSelectionByVoice(true);
    permissions = makePermissionStatus(platform, services->stores(), {});
    permissions->refresh("en-US");
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModel.has_value(); }, 10s));
    ASSERT_TRUE(links.save("Koravo Docs", *SavedLinkURL::normalize(pages.url("saved")), std::nullopt));

    DictationController::Services given =
        dictationServices(services->stores(), *permissions, network, QUrl("http://127.0.0.1:9/"), {});
    given.launch.links = [this]() -> LinkStore& { return links; };
    given.launch.flightStart = [] { return std::optional<ScreenPoint>(ScreenPoint{640, 120}); };
    given.launch.showFlight = [this](std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) {
      flights.emplace_back(start, end);
      flight.show(start, end);
      QTimer::singleShot(180, &flight, [this] {
        if (flight.panel() == nullptr || !flight.panel()->isVisible()) return;
        flightSeen = true;
        screenshot("flight");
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

  void screenshot(const std::string& step) {
    fs::create_directories(artifactDirectory() / "browsers");
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((artifactDirectory() / "browsers" / (name + "-" + step + ".png")).string()));
  }

  // The page's field holds `value` with [start, end) selected and the focus, and the accessibility bus
  // shows that selection.
  void prepareField(const std::string& id, const std::string& value, int start, int end) {
    pages.command(id, value, start, end);
    ASSERT_TRUE(pumpUntil([&] { return pages.focus() == id && pages.value(id.c_str()) == value; }, 10s))
        << "the page never took the command";
    const std::u16string v = QString::fromStdString(value).toStdU16String();
    const std::string selected =
        QString::fromStdU16String(v.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)))
            .toStdString();
    ScreenContextReader reader(platform.accessibilityReader());
    const auto expected = start == end ? ScreenContextReader::Selection::none() : ScreenContextReader::Selection::selected(selected);
    ASSERT_TRUE(pumpUntil([&] { return reader.currentSelection() == expected; }, 10s))
        << "the selection never reached the accessibility bus";
  }

  // Holds `key`, is heard saying `words`, lets go, and waits for the end.
  void say(KeyCode key, const std::string& words) {
    ASSERT_TRUE(keys.press(key));
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }, 10s))
        << controller->lastError().value_or("");
    auto session = platform.speech().lastSession();
    ASSERT_NE(session, nullptr);
    session->deliver(SpeechResult{{SpeechRun{words, std::nullopt, std::nullopt}}, true});
    ASSERT_TRUE(pumpUntil([&] { return !controller->partialText().empty(); }, 5s));
    ASSERT_TRUE(keys.release(key));
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::idle; }, 20s))
        << controller->lastError().value_or("");
  }

  // The page's field reaches `value`; the last error is printed when it does not.
  void expectValue(const char* id, const std::string& value) {
    EXPECT_TRUE(pumpUntil([&] { return pages.value(id) == value; }, 10s))
        << id << " holds \"" << pages.value(id) << "\", expected \"" << value
        << "\"; last error: " << controller->lastError().value_or("none");
  }

  void rewritesSelections() {
    ASSERT_NO_FATAL_FAILURE(prepareField("input", "quiet words", 0, 11));
    ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, "Make it uppercase."));
    expectValue("input", "QUIET WORDS");
    screenshot("input-rewritten");
    ASSERT_NO_FATAL_FAILURE(prepareField("area", "first line\nquiet words end", 11, 22));
    ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, "Make it uppercase."));
    expectValue("area", "first line\nQUIET WORDS end");
    screenshot("textarea-rewritten");
  }

  // The second dictation goes on after exactly one space, and the undo takes it back with its space.
  void spacesTwoDictationsAndUndoesTheSecond() {
    ASSERT_NO_FATAL_FAILURE(prepareField("input", "", 0, 0));
    ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, "Hello there"));
    expectValue("input", "Hello there");
    ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, "General Kenobi"));
    expectValue("input", "Hello there General Kenobi");
    screenshot("two-dictations");
    ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, "Undo that"));
    expectValue("input", "Hello there");
    screenshot("undone");
  }

  void typesALinksAddressIntoAnEmptyField() {
    services->settings.setLinkVoiceAction(LinkVoiceAction::insert);
    ASSERT_NO_FATAL_FAILURE(prepareField("area", "", 0, 0));
    ASSERT_NO_FATAL_FAILURE(say(keycode::rightControl, "Koravo Docs"));
    expectValue("area", pages.url("saved"));
    screenshot("address-typed");
    services->settings.setLinkVoiceAction(LinkVoiceAction::open);
  }

  // The flight ends on the new-tab button, not on the fallback point at the window's top centre.
  void flightEndsOnTheNewTabButton() {
    const auto front = desktop.front().frontmost();
    ASSERT_TRUE(front);
    const auto frame = desktop.front().frame(front->window);
    ASSERT_TRUE(frame);
    ASSERT_NO_FATAL_FAILURE(say(keycode::rightControl, "Koravo Docs"));
    EXPECT_TRUE(pumpUntil([&] { return pages.saw("/saved"); }, 15s)) << controller->lastError().value_or("");
    ASSERT_EQ(flights.size(), 1U);
    ASSERT_TRUE(flights[0].second);
    const ScreenPoint end = *flights[0].second;
    const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    const auto fallback = BrowserTabOpener::newTabPoint(
        *frame, std::nullopt, ScreenRect{0, 0, static_cast<double>(QGuiApplication::primaryScreen()->geometry().width()), screenHeight});
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(std::abs(end.x - fallback->x) < 1 && std::abs(end.y - fallback->y) < 1)
        << "the flight ended on the fallback point";
    EXPECT_GE(end.x, frame->x);
    EXPECT_LE(end.x, frame->x + frame->width);
    EXPECT_GE(screenHeight - end.y, frame->y);
    EXPECT_LT(screenHeight - end.y, frame->y + 90);
    pumpUntil([&] { return flightSeen; }, 2s);
  }

  HeadlessDesktop desktop;
  XTestKeys keys;
  TempDir folder{"kvweb"};
  ScopedEnv env;
  PageServer pages;
  std::string name;
  std::unique_ptr<Browser> browser;
  WebDesktopPlatform platform;
  std::unique_ptr<PrivateStores> services;
  std::unique_ptr<PermissionStatus> permissions;
  QNetworkAccessManager network;
  LinkStore links{folder / "links.sqlite"};
  LinkFlight flight{platform.scheduler(), platform.desktopCompositing()};
  std::vector<std::pair<std::optional<ScreenPoint>, std::optional<ScreenPoint>>> flights;
  bool flightSeen = false;
  std::unique_ptr<DictationController> controller;
};

// One browser start per browser: every step runs on the same page, the flight last (it opens a tab).
TEST_F(WebPageFields, ChromiumPageFieldsTakeTheWholeAccessibilityRoad) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(start(Kind::chromium));
  if (IsSkipped()) return;
  {
    SCOPED_TRACE("selection edits");
    ASSERT_NO_FATAL_FAILURE(rewritesSelections());
  }
  {
    SCOPED_TRACE("dictations and undo");
    ASSERT_NO_FATAL_FAILURE(spacesTwoDictationsAndUndoesTheSecond());
  }
  {
    SCOPED_TRACE("typed address");
    ASSERT_NO_FATAL_FAILURE(typesALinksAddressIntoAnEmptyField());
  }
  {
    SCOPED_TRACE("flight");
    ASSERT_NO_FATAL_FAILURE(flightEndsOnTheNewTabButton());
  }
}

TEST_F(WebPageFields, FirefoxPageFieldsTakeTheWholeAccessibilityRoad) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(start(Kind::firefox));
  if (IsSkipped()) return;
  {
    SCOPED_TRACE("selection edits");
    ASSERT_NO_FATAL_FAILURE(rewritesSelections());
  }
  {
    SCOPED_TRACE("dictations and undo");
    ASSERT_NO_FATAL_FAILURE(spacesTwoDictationsAndUndoesTheSecond());
  }
  {
    SCOPED_TRACE("typed address");
    ASSERT_NO_FATAL_FAILURE(typesALinksAddressIntoAnEmptyField());
  }
  {
    SCOPED_TRACE("flight");
    ASSERT_NO_FATAL_FAILURE(flightEndsOnTheNewTabButton());
  }
}

// A browser started while the bus was off never joins it: an edit or a typed address there says that
// the browser must be restarted once, not that the field cannot be edited.
TEST_F(WebPageFields, AChromiumStartedBeforeTheBusWasOnIsToldToRestartOnce) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(start(Kind::chromium, true));
  if (IsSkipped()) return;
  const std::string restart = localized(kBrowserRestartMessage);
  pages.command("input", "quiet words", 0, 11);
  ASSERT_TRUE(pumpUntil([&] { return pages.focus() == "input" && pages.value("input") == "quiet words"; }, 10s));
  ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, "Make it uppercase."));
  EXPECT_EQ(controller->lastError(), restart);
  services->settings.setLinkVoiceAction(LinkVoiceAction::insert);
  ASSERT_NO_FATAL_FAILURE(say(keycode::rightControl, "Koravo Docs"));
  EXPECT_EQ(controller->lastError(), restart);
  screenshot("restart-needed");
  EXPECT_EQ(pages.value("input"), "quiet words");
}

}  // namespace
}  // namespace koravo::test
