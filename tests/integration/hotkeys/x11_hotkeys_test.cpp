// Real key strokes on a real X server (Xvfb under scripts/test-env): XTest presses reach the hotkey
// controller through the XInput2 monitor. Virtual time drives the controller's own timers; the test
// waits only for X events to arrive.
#include "app/dictation/hotkey_service.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_key_monitor.h"
#include "platform/linux/x11/x11_key_poster.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"
#include "tests/support/scoped_env.h"

#include <QCoreApplication>

#include "tests/support/xtest_keys.h"  // after Qt: Xlib's macros clash with Qt's names

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// Pumps the Qt loop until the condition holds or X stayed silent for too long.
bool waitUntil(const std::function<bool()>& done) { return test::pumpUntil(done, 10s); }

class X11HotkeysTest : public testing::Test {
 protected:
  void SetUp() override {
    requireService(keys.display() != nullptr, "X display (run under scripts/test-env)");
    ASSERT_FALSE(keys.keymap().empty());
    HotkeyController::Logging quiet;
    service = std::make_unique<HotkeyService>(std::make_unique<X11KeyMonitor>(clock), clock, quiet, &poster);
    ASSERT_TRUE(service->isAvailable()) << service->unavailableReason(DisplayLanguage::English);
    auto& c = service->controller();
    c.onKeyTyped = [this] { events.push_back("typed"); };
    c.start(record("arm"), record("cancel"), record("start"), record("stop"), record("handsFree"));
    ASSERT_TRUE(c.isMonitoring());
  }
  void TearDown() override { service.reset(); }

  std::function<void()> record(const char* name) {
    return [this, name] { events.emplace_back(name); };
  }
  void post(KeyCode code, bool press) { ASSERT_TRUE(keys.post(code, press)) << code; }
  // Types A and waits for it: X keeps order, so everything posted before has been handled too.
  Events settle() {
    post(keycode::a, true);
    post(keycode::a, false);
    keys.sync();
    EXPECT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "typed"; }));
    return std::exchange(events, {});
  }

  // Presses and releases right Alt `presses` times, each held `held` of virtual time and let go only once
  // the mask is out, as a person's press outlasts it: another client sees a key between every Alt press
  // and release; our own monitor does not, so the gestures fire as without the masks.
  void expectEachPressMasked(int presses, Duration held) {
    test::ManualScheduler otherClock;
    x11::PostedKeyLedger otherLedger(otherClock);
    X11KeyMonitor observer(otherClock, otherLedger);
    Events seen;
    ASSERT_TRUE(observer.install([&](const KeyEvent& e) {
      const char* type = e.type == KeyEvent::Type::flagsChanged ? "flags" : e.type == KeyEvent::Type::keyDown ? "down" : "up";
      seen.push_back(std::string(type) + ":" + std::to_string(e.keyCode));
    }));
    const auto alt = "flags:" + std::to_string(keycode::rightOption);
    const auto mask = std::to_string(X11KeyMonitor::unmappedKeyCode);
    Events expected;
    for (int i = 0; i < presses; ++i) {
      post(keycode::rightOption, true);
      keys.sync();
      ASSERT_TRUE(waitUntil([&] { return seen.size() == expected.size() + 3; }));
      clock.advance(held);
      post(keycode::rightOption, false);
      keys.sync();
      expected.insert(expected.end(), {alt, "down:" + mask, "up:" + mask, alt});
      ASSERT_TRUE(waitUntil([&] { return seen.size() == expected.size(); }));
    }
    EXPECT_EQ(seen, expected);
  }

  test::XTestKeys keys;
  test::ManualScheduler clock;
  X11KeyPoster poster;
  std::unique_ptr<HotkeyService> service;
  Events events;
};

TEST_F(X11HotkeysTest, HoldingRightOptionIsPushToTalk) {
  post(keycode::rightOption, true);
  keys.sync();
  ASSERT_TRUE(waitUntil([&] { return events == Events{"arm"}; }));
  EXPECT_EQ(service->monitor().modifierIsPressed(keycode::rightOption), true);

  clock.advance(350ms);  // past the hold threshold; the key is still physically down
  EXPECT_EQ(events, (Events{"arm", "start"}));

  post(keycode::rightOption, false);
  EXPECT_EQ(settle(), (Events{"arm", "start", "stop", "typed"}));
  EXPECT_EQ(service->monitor().modifierIsPressed(keycode::rightOption), false);
  clock.advance(1s);  // recovery ticks find nothing to repair
  EXPECT_EQ(events, Events{});
}

TEST_F(X11HotkeysTest, DoubleTapOfRightOptionTogglesHandsFree) {
  post(keycode::rightOption, true);
  post(keycode::rightOption, false);
  post(keycode::rightOption, true);
  post(keycode::rightOption, false);
  EXPECT_EQ(settle(), (Events{"arm", "cancel", "arm", "cancel", "handsFree", "typed"}));
}

TEST_F(X11HotkeysTest, ReleaseMissedByTheMonitorIsRecovered) {
  post(keycode::rightOption, true);
  keys.sync();
  ASSERT_TRUE(waitUntil([&] { return events == Events{"arm"}; }));
  clock.advance(350ms);
  // Monitoring stops and resumes while the key goes up: the release never reaches the controller.
  service->monitor().remove();
  post(keycode::rightOption, false);
  keys.sync();
  auto& c = service->controller();
  ASSERT_TRUE(service->monitor().install([&c](const KeyEvent& e) { c.handle(e); }));
  clock.advance(250ms);
  EXPECT_EQ(events, (Events{"arm", "start", "stop"}));
}

TEST_F(X11HotkeysTest, ReleaseWaitingInTheQueueAtTheRecoveryTickStillCountsAsATap) {
  post(keycode::rightOption, true);
  keys.sync();
  ASSERT_TRUE(waitUntil([&] { return events == Events{"arm"}; }));
  // The rest of a double tap happens while the main thread is busy: its events wait on our connection
  // while the recovery tick finds the key up.
  post(keycode::rightOption, false);
  post(keycode::rightOption, true);
  post(keycode::rightOption, false);
  keys.sync();
  clock.advance(250ms);
  EXPECT_EQ(events, Events{"arm"});
  EXPECT_EQ(settle(), (Events{"arm", "cancel", "arm", "cancel", "handsFree", "typed"}));
}

TEST_F(X11HotkeysTest, AnAltHoldIsMaskedWithAKeyOnlyOthersSee) {
  expectEachPressMasked(1, 350ms);
  EXPECT_EQ(settle(), (Events{"arm", "start", "stop", "typed"}));
}

TEST_F(X11HotkeysTest, EachTapOfAnAltDoubleTapIsMaskedWithAKeyOnlyOthersSee) {
  expectEachPressMasked(2, 0ms);
  EXPECT_EQ(settle(), (Events{"arm", "cancel", "arm", "cancel", "handsFree", "typed"}));
}

TEST_F(X11HotkeysTest, OwnStrokesAreNotTakenForTheUsers) {
  // A second monitor with a ledger of its own sees our stroke as anyone else would.
  test::ManualScheduler otherClock;
  x11::PostedKeyLedger otherLedger(otherClock);
  X11KeyMonitor observer(otherClock, otherLedger);
  Events seen;
  ASSERT_TRUE(observer.install([&](const KeyEvent& e) {
    const char* type = e.type == KeyEvent::Type::flagsChanged ? "flags" : e.type == KeyEvent::Type::keyDown ? "down" : "up";
    seen.push_back(std::string(type) + ":" + std::to_string(e.keyCode));
  }));

  X11KeyPoster poster;
  EXPECT_EQ(poster.postKeyStroke(keycode::returnKey, 0x100000), KeyPostResult::posted);
  EXPECT_EQ(poster.postKeyStroke(keycode::function, 0), KeyPostResult::unsupportedKey);
  EXPECT_EQ(poster.postKeyStroke(keycode::returnKey, 0x800000), KeyPostResult::unsupportedKey);
  EXPECT_EQ(settle(), (Events{"typed"}));
  ASSERT_TRUE(waitUntil([&] { return seen.size() >= 6; }));
  // Command-Return is Control-Return on this desktop.
  EXPECT_EQ(seen, (Events{"flags:59", "down:36", "up:36", "flags:59", "down:0", "up:0"}));
}

TEST(X11Unavailable, NoDisplayIsReportedByMonitorAndPoster) {
  test::ScopedEnv env;
  env.unset("DISPLAY");
  env.set("WAYLAND_DISPLAY", "wayland-0");
  test::ManualScheduler clock;
  X11KeyMonitor monitor(clock);
  EXPECT_EQ(monitor.availability(), KeyMonitor::Availability::noDisplay);
  EXPECT_FALSE(monitor.install([](const KeyEvent&) {}));
  EXPECT_EQ(monitor.modifierIsPressed(keycode::rightOption), std::nullopt);
  EXPECT_FALSE(monitor.canObserve(keycode::rightOption));
  X11KeyPoster poster;
  EXPECT_EQ(poster.postKeyStroke(keycode::returnKey, 0), KeyPostResult::unavailable);
  EXPECT_EQ(poster.postMaskKey(), KeyPostResult::unavailable);
  EXPECT_EQ(poster.maskPressesOf({keycode::rightOption}), KeyPostResult::unavailable);
}

}  // namespace
}  // namespace koravo
