/*
 * Drives the hotkey service with a fake key monitor, a fake key poster and a clock that moves only
 * when told to. The service owns the monitor and a controller: shortcuts go in through
 * applyShortcuts(), key events come in from the monitor, and the controller answers through the
 * callbacks given to start(). The tests also follow two side effects, the lines written to the log
 * and the Alt keys handed to the poster for masking. The last test covers posting a single key
 * stroke, without the service.
 */
#include "app/dictation/hotkey_service.h"
#include "app/dictation/key_stroke.h"

#include "KoravoCore/log/debug_log.h"
#include "platform/fake/fake_key_monitor.h"
#include "platform/fake/fake_key_poster.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;

// The service takes ownership of the fake monitor, so a raw pointer is kept for delivering events.
// The service is declared last and thus destroyed first, while the clock and the lines it uses
// still exist.
struct Service {
  explicit Service(KeyMonitor::Availability availability) {
    auto owned = std::make_unique<fake::FakeKeyMonitor>();
    owned->availabilityValue = availability;
    monitor = owned.get();
    HotkeyController::Logging logging;
    logging.debug = [this](std::string_view line, std::source_location) { lines.emplace_back(line); };
    service = std::make_unique<HotkeyService>(std::move(owned), clock, logging);
  }
  test::ManualScheduler clock;
  fake::FakeKeyMonitor* monitor = nullptr;
  std::vector<std::string> lines;
  std::unique_ptr<HotkeyService> service;
};

TEST(HotkeyService, UnavailableMonitorIsReportedNotSilentlyStarted) {
  const struct {
    KeyMonitor::Availability availability;
    std::string reason;
  } cases[] = {
      {KeyMonitor::Availability::available, ""},
      {KeyMonitor::Availability::noDisplay, "Hotkeys are unavailable: no X11 display can be reached"},
      {KeyMonitor::Availability::missingExtension, "Hotkeys are unavailable: the X server lacks XInput2 or XKB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Service s(c.availability);
    EXPECT_EQ(s.service->isAvailable(), c.reason.empty());
    EXPECT_EQ(s.service->unavailableReason(DisplayLanguage::English), c.reason);
    EXPECT_EQ(s.service->unavailableReason().empty(), c.reason.empty());
    // Starting on an unavailable monitor must leave nothing installed and put the reason in the
    // log, instead of looking like a running service that hears no keys.
    s.service->controller().start([] {}, [] {}, [] {}, [] {}, [] {});
    EXPECT_EQ(s.service->controller().isMonitoring(), c.reason.empty());
    EXPECT_EQ(s.monitor->installed(), c.reason.empty());
    // The empty check comes first because front() on an empty vector is undefined.
    const bool logged = !s.lines.empty() && s.lines.front().find("Hotkeys are unavailable") != std::string::npos;
    EXPECT_EQ(logged, !c.reason.empty());
  }
}

TEST(HotkeyService, ShortcutsOnKeysTheDesktopCannotSeeAreNamed) {
  Service s(KeyMonitor::Availability::available);
  ShortcutAssignments a;
  a.appLaunch = KeyShortcut::hold(keycode::function);
  // One fn key is enough: the chord also contains Right Alt, yet the action counts as
  // unobservable.
  a.webSearch = KeyShortcut::chord(keycode::rightOption, keycode::function);
  a.linkLaunch = KeyShortcut::combo(keycode::leftControl, 40);
  EXPECT_EQ(s.service->unobservableActions(a), (std::vector{ShortcutAction::appLaunch, ShortcutAction::webSearch}));

  s.service->applyShortcuts(a);
  auto& c = s.service->controller();
  EXPECT_EQ(c.appShortcut, a.appLaunch);
  EXPECT_EQ(c.linkShortcut, a.linkLaunch);
  EXPECT_EQ(c.searchShortcut, a.webSearch);
  EXPECT_EQ(c.pttShortcut, a.pushToTalk);
  EXPECT_EQ(c.hfShortcut, a.handsFree);
  // The unobservable shortcuts are still handed to the controller; each is reported in a line of
  // its own, and the combination on left Control adds none.
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_NE(s.lines[0].find("appLaunch uses fn"), std::string::npos);
  EXPECT_NE(s.lines[1].find("webSearch uses Right Alt + fn"), std::string::npos);
}

TEST(HotkeyService, ControllerHearsTheMonitor) {
  Service s(KeyMonitor::Availability::available);
  std::vector<std::string> events;
  auto& c = s.service->controller();
  c.start([&] { events.push_back("arm"); }, [&] { events.push_back("cancel"); }, [&] { events.push_back("start"); },
          [&] { events.push_back("stop"); }, [&] { events.push_back("handsFree"); });
  s.monitor->pressed.insert(keycode::rightOption);
  s.monitor->deliver({KeyEvent::Type::flagsChanged, keycode::rightOption, 0x40, s.clock.now(), false});
  // Time moves only here. The press arms at once, the hold has become a start by 300 ms, and the
  // release then stops it, with no cancel in between.
  s.clock.advance(300ms);
  s.monitor->pressed.clear();
  s.monitor->deliver({KeyEvent::Type::flagsChanged, keycode::rightOption, 0, s.clock.now(), false});
  EXPECT_EQ(events, (std::vector<std::string>{"arm", "start", "stop"}));
}

TEST(HotkeyService, DebugLogLinesNameTheControllersOwnSource) {
  test::TempDir dir;
  const auto previous = DebugLog::shared().folder();
  DebugLog::shared().setFolder(dir.path());
  {
    // The service ends with this scope, before the folder is restored, so what it logs goes to the
    // temporary folder.
    auto owned = std::make_unique<fake::FakeKeyMonitor>();
    auto* monitor = owned.get();
    test::ManualScheduler clock;
    HotkeyService service(std::move(owned), clock, HotkeyService::appLogging());
    service.controller().start([] {}, [] {}, [] {}, [] {}, [] {});
    monitor->deliver({KeyEvent::Type::flagsChanged, keycode::rightOption, 0x40, clock.now(), false});
  }
  DebugLog::shared().setFolder(previous);

  std::ifstream in(dir.path() / "debug.log");
  std::string armed;
  for (std::string line; std::getline(in, line);) {
    if (line.find("[HK] onModDown: arming PTT immediately") != std::string::npos) armed = line;
  }
  // The tag has to name the file that asked for the log line, not the one that passes it on to the
  // debug log.
  EXPECT_NE(armed.find("] [hotkey_controller:"), std::string::npos) << armed;
}

// The Alt keys whose presses a gesture takes are handed to the poster, which masks each press: a lone
// Alt released would open the front window's menu bar. Other keys and the Alt of a key combination are not.
TEST(HotkeyService, TheAltKeysOfGesturesAreMasked) {
  const KeyCode rAlt = keycode::rightOption;
  const KeyCode lAlt = keycode::leftOption;
  const KeyCode rCtrl = keycode::rightControl;
  const struct {
    const char* name;
    KeyShortcut ptt;
    KeyShortcut hf;
    std::optional<KeyShortcut> app;
    std::optional<KeyShortcut> link;
    std::vector<KeyCode> masked;
  } cases[] = {
      {"the defaults: hold and double tap", KeyShortcut::hold(rAlt), KeyShortcut::doubleTapOf(rAlt), {}, {}, {rAlt}},
      {"a double tap on its own key", KeyShortcut::hold(rCtrl), KeyShortcut::doubleTapOf(lAlt), {}, {}, {lAlt}},
      {"a link hold", KeyShortcut::hold(rCtrl), KeyShortcut::doubleTapOf(rCtrl), {}, KeyShortcut::hold(lAlt), {lAlt}},
      {"a chord's second key", KeyShortcut::hold(rCtrl), KeyShortcut::doubleTapOf(rCtrl), KeyShortcut::chord(rCtrl, lAlt),
       {}, {lAlt}},
      {"no Alt", KeyShortcut::hold(rCtrl), KeyShortcut::doubleTapOf(rCtrl), {}, {}, {}},
      {"the Alt of a key combination", KeyShortcut::combo(lAlt, keycode::space), KeyShortcut::doubleTapOf(rCtrl), {}, {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ManualScheduler clock;
    fake::FakeKeyPoster poster;
    {
      HotkeyService service(std::make_unique<fake::FakeKeyMonitor>(), clock, {}, &poster);
      // Building the service is enough to request masking, before any shortcuts are applied.
      EXPECT_EQ(poster.maskedKeys, std::vector<KeyCode>{rAlt}) << "the controller's own defaults";
      ShortcutAssignments assignments;
      assignments.pushToTalk = c.ptt;
      assignments.handsFree = c.hf;
      assignments.appLaunch = c.app;
      assignments.linkLaunch = c.link;
      // Replaces the earlier request rather than adding to it: with a hold on right Control and a
      // double tap on left Alt, right Alt drops out and left Alt remains.
      service.applyShortcuts(assignments);
      auto masked = poster.maskedKeys;
      // Both sides are sorted, as the order of the keys is not part of the check. A key used by
      // two gestures, as in the first row, must still appear once.
      std::sort(masked.begin(), masked.end());
      auto expected = c.masked;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(masked, expected);
    }
    // The poster lives outside the inner scope so that it can be read after the service's
    // destruction, which has to withdraw the masking.
    EXPECT_TRUE(poster.maskedKeys.empty()) << "masking outlived the service";
  }
}

TEST(HotkeyService, AnAltThatCannotBeMaskedIsLogged) {
  test::ManualScheduler clock;
  fake::FakeKeyPoster poster;
  // Set before the service is built, because the first masking request is made during
  // construction.
  poster.result = KeyPostResult::unavailable;
  std::vector<std::string> lines;
  HotkeyController::Logging logging;
  logging.debug = [&](std::string_view line, std::source_location) {
    if (line.find("not masked") != std::string_view::npos) lines.emplace_back(line);
  };
  HotkeyService service(std::make_unique<fake::FakeKeyMonitor>(), clock, logging, &poster);
  EXPECT_EQ(lines, (std::vector<std::string>{"[HK] Alt gestures not masked: no X display or XInput"}));
}

TEST(KeyStroke, FailedStrokesAreLogged) {
  test::TempDir dir;
  const auto previous = DebugLog::shared().folder();
  DebugLog::shared().setFolder(dir.path());
  fake::FakeKeyPoster poster;
  EXPECT_EQ(postKeyStroke(keycode::returnKey, 0x100000, poster), KeyPostResult::posted);
  poster.result = KeyPostResult::unavailable;
  EXPECT_EQ(postKeyStroke(keycode::returnKey, 0, poster), KeyPostResult::unavailable);
  DebugLog::shared().setFolder(previous);

  // The refused stroke is not recorded as posted, only logged under its key code 36.
  EXPECT_EQ(poster.posted, (std::vector<fake::FakeKeyPoster::Stroke>{{keycode::returnKey, 0x100000}}));
  std::ifstream in(dir.path() / "debug.log");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("key stroke 36 not posted: no X display or XTest"), std::string::npos);
}

}  // namespace
}  // namespace koravo
