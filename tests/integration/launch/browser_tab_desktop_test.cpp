// A saved link said to the product while a real Chromium window is in front, on the headless desktop:
// the link opens as a new, active tab of that very window, the flight flies to it, and a window brought
// to the front before the key goes up keeps the browser untouched. Chromium runs on a private profile
// with every outside request sent to a dead proxy; the pages come from a server on 127.0.0.1 and report
// whether they are the tab in front. The recogniser is not the point here: a scripted one hears the name.
#include "tests/support/screenshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QScreen>
#include <QWidget>

#include "tests/integration/support/browser_desktop.h"  // after Qt: it brings Xlib, whose macros clash with Qt's names

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Pages on 127.0.0.1 that tell the server, on load and on every change, whether they are visible:
// a request for /state/<page>/visible or /state/<page>/hidden.
class PageServer final : public LoopbackPageServer {
 protected:
  Reply reply(const std::string& path, const QByteArray&) override {
    if (path.rfind("/state/", 0) == 0) return {};
    return {"<!doctype html><title>" + QByteArray::fromStdString(path.substr(1)) +
            "</title><h1>page</h1><script>"
            "function report() { fetch('/state' + location.pathname + '/' + document.visibilityState); }"
            "report(); document.addEventListener('visibilitychange', report);</script>"};
  }
};

// Chromium on a profile folder of its own; its tabs read back over its remote-debugging list.
class Chromium {
 public:
  explicit Chromium(const fs::path& profile) : profile_(profile) {}

  void start(const std::string& firstPage) {
    const QStringList tabsReadable{"--remote-debugging-port=0", "--force-renderer-accessibility"};
    process_.start(chromiumProgram(), chromiumArguments(profile_, tabsReadable, firstPage));
  }

  qint64 pid() const { return process_.pid(); }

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
  BrowserProcess process_;
  QNetworkAccessManager network_;
  int port_ = 0;
};

class BrowserTabDesktop : public BrowserDesktopTest {
 protected:
  BrowserTabDesktop() : BrowserDesktopTest("kvtab") {}

  // The desktop, Chromium in front and the application ready (or the test skipped).
  void start() {
    ASSERT_NO_FATAL_FAILURE(requireDesktop(chromiumProgram(), "chromium"));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(startBrowser());
    ASSERT_NO_FATAL_FAILURE(startApplication("com.brenwick.koravovoice.browsertab", pages.url("saved")));
  }

  // Chromium's single window in front, showing the first page.
  void startBrowser() {
    userDataForBrowser(env, folder / "data", true);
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

  // The screen a third of the way through the flight, browser and trail together.
  void flightOnScreen() override {
    flightSeenAt = flight.panel()->progress();
    fs::create_directories(artifactDirectory() / "launch");
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((artifactDirectory() / "launch" / "browser-tab-flight.png").string()));
  }

  // The saved page is the second tab of the browser's one window, and the one in front.
  void expectSavedPageInFront() {
    EXPECT_TRUE(pumpUntil([&] { return pages.saw("/state/saved/visible") && pages.saw("/state/first/hidden"); }, 15s))
        << "the new tab did not become the active one";
    EXPECT_EQ(chromium.tabs(), (std::vector<std::string>{pages.url("saved"), pages.url("first")}));
    EXPECT_EQ(desktop.front().windowsOf(browserPid).size(), 1U) << "the link opened in another window";
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened)) << controller->lastError().value_or("");
  }

  PageServer pages;
  Chromium chromium{folder / "chromium"};
  pid_t browserPid = 0;
  double flightSeenAt = 0;  // the flight's progress when the screen was taken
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
