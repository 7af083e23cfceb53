// Dictation into the fields of a web page in a real Chromium and a real Firefox ESR on the headless
// desktop: a selection rewritten by a spoken rule instruction, two English dictations spaced apart, an
// undo, a saved link's address typed into an empty field, and the link flight ending on the browser's
// own new-tab button. Each browser starts once, on a private profile, with pages from a server on
// 127.0.0.1 and every other request sent nowhere; the page reports its fields' DOM values to that
// server, so what is checked is what the page holds, not what the accessibility bus says it holds.
// The recogniser is scripted: what it hears is the test's choice.
#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/launch/browser_tab.h"
#include "app/insertion/paste_result.h"
#include "app/insertion/screen_context_reader.h"
#include "tests/support/screenshot.h"

#include <QDBusInterface>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include "tests/integration/support/browser_desktop.h"  // after Qt: it brings Xlib, whose macros clash with Qt's names

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace koravo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

class PageServer final : public LoopbackPageServer {
 public:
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
  // How many reports the page has sent.
  int reports() const { return reports_; }

 protected:
  Reply reply(const std::string& path, const QByteArray& target) override {
    if (path == "/state") {
      state_ = QJsonDocument::fromJson(QByteArray::fromPercentEncoding(target.mid(target.indexOf('?') + 1))).object();
      ++reports_;
      return {};
    }
    if (path == "/command") {
      Reply command{pending_.isEmpty() ? QByteArray("{}") : pending_, "application/json"};
      pending_.clear();
      return command;
    }
    if (path == "/fields") return {kFieldsPage};
    return {"<!doctype html><title>" + QByteArray::fromStdString(path.substr(1)) + "</title><h1>page</h1>"};
  }

 private:
  QByteArray pending_;
  QJsonObject state_;
  int reports_ = 0;
};

enum class Kind { chromium, firefox };

// A browser on a profile folder of its own, closed with the test.
class Browser {
 public:
  static std::string program(Kind kind) {
    return kind == Kind::chromium ? chromiumProgram()
                                  : QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).toStdString();
  }

  Browser(Kind kind, fs::path profile) : kind_(kind), profile_(std::move(profile)) {}

  void start(const std::string& firstPage) {
    fs::create_directories(profile_);
    if (kind_ == Kind::chromium) {
      process_.start(program(kind_), chromiumArguments(profile_, {"--disable-quic"}, firstPage));
    } else {
      writeQuietFirefoxProfile(profile_);
      process_.start(program(kind_),
                     {"-profile", QString::fromStdString(profile_.string()), QString::fromStdString(firstPage)});
    }
  }

  bool owns(const std::optional<FrontApp>& front) const {
    if (!front) return false;
    return kind_ == Kind::chromium ? front->windowClass == "Chromium" : front->windowClass == "firefox-esr";
  }

 private:
  Kind kind_;
  fs::path profile_;
  BrowserProcess process_;
};

class WebPageFields : public BrowserDesktopTest {
 protected:
  WebPageFields() : BrowserDesktopTest("kvweb") {}

  // The desktop's accessibility switch, as a user's settings would flip it.
  static void switchBus(bool on) {
    QDBusInterface properties(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                              QStringLiteral("org.freedesktop.DBus.Properties"));
    properties.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                    QVariant::fromValue(QDBusVariant(on)));
  }

  void start(Kind kind, bool busOffAtBrowserStart = false) {
    ASSERT_NO_FATAL_FAILURE(
        requireDesktop(Browser::program(kind), kind == Kind::chromium ? "chromium" : "firefox-esr"));
    if (IsSkipped()) return;
    name = kind == Kind::chromium ? "chromium" : "firefox";
    browser = std::make_unique<Browser>(kind, folder / name);
    if (busOffAtBrowserStart) switchBus(false);
    ASSERT_NO_FATAL_FAILURE(startBrowser(kind));
    if (busOffAtBrowserStart) {
      switchBus(true);
      ASSERT_TRUE(pumpUntil([&] { return desktop.accessibilityOn(); }, 5s));
    }
    ASSERT_NO_FATAL_FAILURE(startApplication("com.brenwick.koravovoice.webfields", pages.url("saved")));
  }

  void startBrowser(Kind kind) {
    userDataForBrowser(env, folder / "data", kind == Kind::chromium);
    browser->start(pages.url("fields"));
    ASSERT_TRUE(pumpUntil([&] { return browser->owns(desktop.front().frontmost()) && pages.saw("/state"); }, 90s))
        << name << " did not come to the front with its page";
  }

  void adjustSettings() override { services->settings.setEditSelectionByVoice(true); }

  void flightOnScreen() override {
    flightSeen = true;
    screenshot("flight");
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
    ScreenContextReader::Selection read;
    ASSERT_TRUE(pumpUntil([&] { return (read = reader.currentSelection()) == expected; }, 10s))
        << "the selection never reached the accessibility bus; last read as kind " << static_cast<int>(read.kind)
        << " \"" << read.text << "\"";
  }

  // The page's field reaches `value`; the last error is printed when it does not.
  void expectValue(const char* id, const std::string& value) {
    EXPECT_TRUE(pumpUntil([&] { return pages.value(id) == value; }, 10s))
        << id << " holds \"" << pages.value(id) << "\", expected \"" << value
        << "\"; last error: " << controller->lastError().value_or("none");
  }

  // The press reads the field within a time limit that a first look into a busy browser can miss; such
  // a press reads as unknown, is refused and must leave the field as it was. Press again until the
  // browser answers in time.
  // `atPress` gets what the last press read.
  void sayEditUntilTheFieldIsRead(const char* id, const std::string& value, const char* instruction = "Make it uppercase.",
                                  ScreenContextReader::Selection* atPress = nullptr) {
    ScreenContextReader::Selection read;
    for (int press = 0; press < 5; ++press) {
      ASSERT_NO_FATAL_FAILURE(say(keycode::rightOption, instruction, [&] { read = controller->pendingSelection(); }));
      if (atPress) *atPress = read;
      if (read.kind != ScreenContextReader::Selection::Kind::unknown) return;
      EXPECT_TRUE(controller->lastError()) << "an unread field took the instruction";
      EXPECT_EQ(pages.value(id), value) << "an unread field was changed";
    }
  }

  void rewritesSelections() {
    ASSERT_NO_FATAL_FAILURE(prepareField("input", "quiet words", 0, 11));
    ASSERT_NO_FATAL_FAILURE(sayEditUntilTheFieldIsRead("input", "quiet words"));
    expectValue("input", "QUIET WORDS");
    screenshot("input-rewritten");
    ASSERT_NO_FATAL_FAILURE(prepareField("area", "first line\nquiet words end", 11, 22));
    ASSERT_NO_FATAL_FAILURE(sayEditUntilTheFieldIsRead("area", "first line\nquiet words end"));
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

  void takesTheWholeAccessibilityRoad(Kind kind) {
    if (ranInXcbChild()) return;
    ASSERT_NO_FATAL_FAILURE(start(kind));
    if (IsSkipped()) return;
    const std::pair<const char*, void (WebPageFields::*)()> steps[] = {
        {"selection edits", &WebPageFields::rewritesSelections},
        {"dictations and undo", &WebPageFields::spacesTwoDictationsAndUndoesTheSecond},
        {"typed address", &WebPageFields::typesALinksAddressIntoAnEmptyField},
        {"flight", &WebPageFields::flightEndsOnTheNewTabButton},
    };
    for (const auto& [trace, step] : steps) {
      SCOPED_TRACE(trace);
      ASSERT_NO_FATAL_FAILURE((this->*step)());
    }
  }

  PageServer pages;
  std::string name;
  std::unique_ptr<Browser> browser;
  bool flightSeen = false;
};

// One browser start per browser: every step runs on the same page, the flight last (it opens a tab).
TEST_F(WebPageFields, ChromiumPageFieldsTakeTheWholeAccessibilityRoad) {
  ASSERT_NO_FATAL_FAILURE(takesTheWholeAccessibilityRoad(Kind::chromium));
}

TEST_F(WebPageFields, FirefoxPageFieldsTakeTheWholeAccessibilityRoad) {
  ASSERT_NO_FATAL_FAILURE(takesTheWholeAccessibilityRoad(Kind::firefox));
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

// Firefox started while the bus was off, its page field focused with a word selected, then the bus
// switched on (as the guide's 許可する does with Firefox open) and the application started: Firefox
// then hands out the page's document as the focus, without a caret. The edit is refused with the
// restart text, and the instruction is not typed over the selected word.
TEST_F(WebPageFields, AFirefoxFocusedBeforeTheBusCameOnRefusesAnEditWithTheRestartText) {
  if (ranInXcbChild()) return;
  ASSERT_NO_FATAL_FAILURE(requireDesktop(Browser::program(Kind::firefox), "firefox-esr"));
  if (IsSkipped()) return;
  name = "firefox";
  browser = std::make_unique<Browser>(Kind::firefox, folder / name);
  switchBus(false);
  ASSERT_NO_FATAL_FAILURE(startBrowser(Kind::firefox));
  pages.command("input", "hello there kenobi", 6, 11);
  ASSERT_TRUE(pumpUntil([&] { return pages.focus() == "input" && pages.value("input") == "hello there kenobi"; }, 10s));
  switchBus(true);
  ASSERT_TRUE(pumpUntil([&] { return desktop.accessibilityOn(); }, 5s));
  ASSERT_NO_FATAL_FAILURE(startApplication("com.brenwick.koravovoice.webfields", pages.url("saved")));
  // Firefox joins the bus a while after it comes on, and later still on a busy machine; a press before
  // that finds no field at all, which is not the state under test.
  const auto front = desktop.front().frontmost();
  ASSERT_TRUE(front && browser->owns(front));
  ASSERT_TRUE(pumpUntil([&] { return platform.accessibleText().hasJoinedBus(front->pid); }, 60s))
      << "Firefox never joined the accessibility bus";
  ScreenContextReader::Selection atPress;
  ASSERT_NO_FATAL_FAILURE(sayEditUntilTheFieldIsRead("input", "hello there kenobi", "Capitalize everything.", &atPress));
  ASSERT_EQ(atPress.kind, ScreenContextReader::Selection::Kind::untrusted)
      << "Firefox's field was read as kind " << static_cast<int>(atPress.kind) << " \"" << atPress.text
      << "\"; this test is for the state in which it cannot be";
  const std::string restart = localized(kBrowserRestartMessage);
  EXPECT_EQ(controller->lastError(), restart);
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(kBrowserRestartMessage));
  // Two fresh reports of the page: whatever was typed has reached it.
  const int seen = pages.reports();
  ASSERT_TRUE(pumpUntil([&] { return pages.reports() >= seen + 2; }, 10s));
  EXPECT_EQ(pages.value("input"), "hello there kenobi");
  screenshot("late-bus-edit-refused");
}

}  // namespace
}  // namespace koravo::test

