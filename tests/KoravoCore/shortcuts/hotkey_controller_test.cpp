#include "KoravoCore/shortcuts/hotkey_controller.h"
#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;
constexpr KeyCode rOpt = keycode::rightOption;
constexpr KeyCode lShift = keycode::leftShift;
constexpr KeyCode lCmd = keycode::leftCommand;
constexpr KeyCode kK = 40;
constexpr KeyCode kJ = 38;

// The desktop as the controller sees it: which keys are physically down, and the monitor's sink.
class ScriptedKeys : public KeyEventSource {
 public:
  bool install(Sink sink) override {
    if (!available) return false;
    sink_ = std::move(sink);
    return true;
  }
  void remove() override { sink_ = nullptr; }
  std::optional<bool> modifierIsPressed(KeyCode code) override {
    if (!isModifierKeyCode(code)) return std::nullopt;
    return physical.count(code) != 0;
  }
  std::optional<bool> keyIsPressed(KeyCode code) override { return physical.count(code) != 0; }

  void deliver(const KeyEvent& e) {
    if (sink_) sink_(e);
  }
  bool installed() const { return static_cast<bool>(sink_); }

  bool available = true;
  std::set<KeyCode> physical;

 private:
  Sink sink_;
};

class HotkeyControllerTest : public testing::Test {
 protected:
  HotkeyControllerTest() : hk(keys, clock) {
    hk.onLaunchToggle = [this](VoiceLaunchMode m) { events.push_back("launch:" + raw(m)); };
    hk.onCaptureModeChanged = [this](VoiceLaunchMode m) { events.push_back("mode:" + raw(m)); };
    hk.onEscape = [this] { events.push_back("escape"); };
    hk.onKeyTyped = [this] { events.push_back("typed"); };
    hk.start(record("arm"), record("cancel"), record("start"), record("stop"), record("handsFree"));
  }

  static std::string raw(VoiceLaunchMode m) { return std::string(voiceLaunchModeRawValue(m)); }
  std::function<void()> record(std::string name) {
    return [this, name] { events.push_back(name); };
  }

  ModifierFlags flags() const {
    ModifierFlags f = 0;
    for (KeyCode code : keys.physical) f |= modifierDeviceBit(code).value_or(0);
    return f;
  }
  // Modifier press or release at `at` after now (negative: an event that reaches us late).
  void modifier(KeyCode code, bool down, Duration at = 0ms) {
    if (down) {
      keys.physical.insert(code);
    } else {
      keys.physical.erase(code);
    }
    keys.deliver({KeyEvent::Type::flagsChanged, code, flags(), clock.now() + at, false});
  }
  void down(KeyCode code, Duration at = 0ms) { modifier(code, true, at); }
  void up(KeyCode code, Duration at = 0ms) { modifier(code, false, at); }
  void key(KeyCode code, bool down, bool repeat = false) {
    if (down) {
      keys.physical.insert(code);
    } else {
      keys.physical.erase(code);
    }
    keys.deliver({down ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp, code, flags(), clock.now(), repeat});
  }
  void tap(KeyCode code, Duration held = 100ms) {
    down(code);
    clock.advance(held);
    up(code);
  }
  Events take() { return std::exchange(events, {}); }

  ScriptedKeys keys;
  test::ManualScheduler clock;
  HotkeyController hk;
  Events events;
};

TEST_F(HotkeyControllerTest, HoldPastThresholdArmsStartsAndStops) {
  down(rOpt);
  EXPECT_EQ(take(), (Events{"arm"}));
  clock.advance(299ms);
  EXPECT_EQ(take(), Events{});
  clock.advance(1ms);
  EXPECT_EQ(take(), (Events{"start"}));
  EXPECT_TRUE(hk.pttActive());
  clock.advance(200ms);
  up(rOpt);
  EXPECT_EQ(take(), (Events{"stop"}));
  EXPECT_FALSE(hk.pttActive());
  EXPECT_FALSE(hk.captureKeyDown());
}

TEST_F(HotkeyControllerTest, ReleaseStampedPastThresholdBeforeTheTimerRanStillCountsAsHold) {
  down(rOpt);
  // The release happened 0.35 s after the press but reaches us before the timer ran.
  up(rOpt, 350ms);
  EXPECT_EQ(take(), (Events{"arm", "start", "stop"}));
  clock.advance(1s);
  EXPECT_EQ(take(), Events{});
}

TEST_F(HotkeyControllerTest, ThresholdCountsFromThePhysicalPress) {
  down(rOpt, -250ms);  // delivered 0.25 s late
  EXPECT_EQ(take(), (Events{"arm"}));
  clock.advance(50ms);
  EXPECT_EQ(take(), (Events{"start"}));
}

TEST_F(HotkeyControllerTest, DoubleTapWindowIsMeasuredReleaseToRelease) {
  const struct {
    const char* name;
    Duration gap;  // between the first release and the second press
    Events second;
  } cases[] = {
      {"within", 200ms, {"arm", "cancel", "handsFree"}},  // releases 0.3 s apart
      {"atEdge", 300ms, {"arm", "cancel"}},               // releases exactly 0.4 s apart
      {"late", 400ms, {"arm", "cancel"}},                 // releases 0.5 s apart
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hk.cancelPendingPushToTalk();
    tap(rOpt);
    EXPECT_EQ(take(), (Events{"arm", "cancel"}));
    clock.advance(c.gap);
    tap(rOpt);
    EXPECT_EQ(take(), c.second);
    clock.advance(2s);
  }
}

TEST_F(HotkeyControllerTest, LateSecondTapBecomesTheNewFirstTap) {
  tap(rOpt);
  clock.advance(400ms);
  tap(rOpt);  // 0.5 s after the first release: no toggle
  clock.advance(100ms);
  tap(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel", "arm", "cancel", "arm", "cancel", "handsFree"}));
}

TEST_F(HotkeyControllerTest, TapInterruptedByAnotherModifierIsNoTapButHoldStillEnds) {
  tap(rOpt);
  clock.advance(50ms);
  down(rOpt);
  clock.advance(50ms);
  down(lCmd);
  clock.advance(20ms);
  up(lCmd);
  up(rOpt);
  clock.advance(2s);
  // The second tap touched Command, so hands-free does not toggle.
  EXPECT_EQ(take(), (Events{"arm", "cancel", "arm", "cancel"}));

  down(rOpt);
  clock.advance(400ms);
  down(lCmd);
  up(lCmd);
  up(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "start", "stop"}));
}

TEST_F(HotkeyControllerTest, OptionHeldWhileAKeyIsTypedIsNoTap) {
  tap(rOpt);
  down(rOpt);
  key(kK, true);
  key(kK, false);
  up(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel", "arm", "typed", "cancel"}));
}

TEST_F(HotkeyControllerTest, DuplicateFlagSignalsChangeNothing) {
  down(rOpt);
  keys.deliver({KeyEvent::Type::flagsChanged, rOpt, flags(), clock.now(), false});
  clock.advance(100ms);
  up(rOpt);
  keys.deliver({KeyEvent::Type::flagsChanged, rOpt, flags(), clock.now(), false});
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
}

TEST_F(HotkeyControllerTest, FlagsWithoutTheKeyBitFlipTheKnownState) {
  // Caps lock style events carry no answer for the key; here a modifier whose bit is missing.
  keys.physical.insert(rOpt);
  keys.deliver({KeyEvent::Type::flagsChanged, rOpt, 0x40, clock.now(), false});
  EXPECT_EQ(take(), (Events{"arm"}));
  keys.deliver({KeyEvent::Type::flagsChanged, keycode::capsLock, 0, clock.now(), false});
  EXPECT_EQ(take(), Events{});
}

TEST_F(HotkeyControllerTest, TapSoonAfterKeyComboIsNotCounted) {
  hk.appShortcut = KeyShortcut::combo(lCmd, kK);
  hk.linkShortcut = KeyShortcut::doubleTapOf(keycode::leftControl);
  down(lCmd);
  key(kK, true);
  key(kK, false);
  up(lCmd);
  EXPECT_EQ(take(), (Events{"typed", "start", "stop"}));
  // Released 0.15 s after the combination: swallowed, so the next tap is a first tap again.
  clock.advance(100ms);
  tap(keycode::leftControl, 50ms);
  clock.advance(320ms);
  tap(keycode::leftControl, 50ms);
  EXPECT_EQ(take(), Events{});
  clock.advance(100ms);
  tap(keycode::leftControl, 50ms);
  EXPECT_EQ(take(), (Events{"launch:links"}));
}

TEST_F(HotkeyControllerTest, ChordSwitchesCaptureModeAtOnce) {
  hk.appShortcut = KeyShortcut::chord(rOpt, lShift);
  down(rOpt);
  clock.advance(100ms);
  down(lShift);
  EXPECT_EQ(take(), (Events{"arm", "mode:apps", "start"}));
  EXPECT_EQ(hk.captureMode(), VoiceLaunchMode::apps);
  clock.advance(1s);  // the hold timer was dropped
  up(lShift);
  up(rOpt);
  EXPECT_EQ(take(), (Events{"stop"}));
}

TEST_F(HotkeyControllerTest, ChordAfterHoldStartedDoesNotStartAgain) {
  hk.appShortcut = KeyShortcut::chord(rOpt, lShift);
  down(rOpt);
  clock.advance(400ms);
  down(keycode::rightShift);  // either Shift completes the chord
  up(keycode::rightShift);
  up(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "start", "mode:apps", "stop"}));
}

TEST_F(HotkeyControllerTest, ChordMatchesOnlyItsSecondModifier) {
  hk.appShortcut = KeyShortcut::chord(rOpt, lShift);
  hk.linkShortcut = KeyShortcut::chord(rOpt, lCmd);
  down(rOpt);
  down(keycode::leftControl);
  EXPECT_EQ(take(), (Events{"arm"}));
  EXPECT_EQ(hk.captureMode(), VoiceLaunchMode::dictation);
  // With Control still down, adding Shift leaves a third modifier held: no match either.
  down(lShift);
  EXPECT_EQ(take(), Events{});
  up(keycode::leftControl);
  up(lShift);
  down(lCmd);
  EXPECT_EQ(take(), (Events{"mode:links", "start"}));
}

TEST_F(HotkeyControllerTest, LaunchHoldArmsWithItsModeButNotWithAnotherModifierDown) {
  hk.searchShortcut = KeyShortcut::hold(keycode::leftOption);
  down(keycode::leftOption);
  EXPECT_EQ(take(), (Events{"arm"}));
  EXPECT_EQ(hk.captureMode(), VoiceLaunchMode::search);
  up(keycode::leftOption);
  take();
  clock.advance(1s);

  down(lCmd);
  down(keycode::leftOption);
  clock.advance(1s);
  up(keycode::leftOption);
  up(lCmd);
  EXPECT_EQ(take(), Events{});
}

TEST_F(HotkeyControllerTest, WhileLaunchToggleRunsOnlyItsDoubleTapCounts) {
  hk.appShortcut = KeyShortcut::combo(lCmd, kK);
  hk.linkShortcut = KeyShortcut::doubleTapOf(keycode::leftControl);
  hk.activeLaunchToggle = VoiceLaunchMode::links;
  down(rOpt);
  clock.advance(1s);
  up(rOpt);
  tap(rOpt);
  clock.advance(100ms);
  tap(rOpt);  // the hands-free double tap is not recognised
  down(lCmd);
  key(kK, true);
  key(kK, false);
  up(lCmd);
  key(keycode::escape, true);
  key(keycode::escape, false);
  EXPECT_EQ(take(), (Events{"typed", "typed", "escape"}));
  clock.advance(1s);
  tap(keycode::leftControl);
  clock.advance(100ms);
  tap(keycode::leftControl);
  EXPECT_EQ(take(), (Events{"launch:links"}));
}

TEST_F(HotkeyControllerTest, ShortPushToTalkTapStopsHandsFree) {
  hk.isHandsFreeActive = true;
  tap(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel", "handsFree"}));
  // The stopping tap is not remembered as the first tap of a double tap.
  clock.advance(100ms);
  hk.isHandsFreeActive = false;
  tap(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
}

TEST_F(HotkeyControllerTest, KeyComboPushToTalkEndsWithKeyOrModifier) {
  hk.pttShortcut = KeyShortcut::combo(keycode::leftControl, kJ);
  hk.hfShortcut = KeyShortcut::combo(keycode::leftControl, kK);
  down(keycode::leftControl);
  key(kJ, true);
  key(kJ, true, /*repeat=*/true);
  EXPECT_EQ(take(), (Events{"typed", "start"}));
  EXPECT_TRUE(hk.comboPTTActive());
  key(kJ, false);
  EXPECT_EQ(take(), (Events{"stop"}));

  key(kJ, true);
  up(keycode::leftControl);
  key(kJ, false);
  EXPECT_EQ(take(), (Events{"typed", "start", "stop"}));

  down(keycode::leftControl);
  key(kK, true);
  EXPECT_EQ(take(), (Events{"typed", "handsFree"}));
  key(kK, false);
  up(keycode::leftControl);
  EXPECT_EQ(take(), Events{});
}

TEST_F(HotkeyControllerTest, KeyComboNeedsItsModifierAlone) {
  hk.appShortcut = KeyShortcut::combo(lCmd, kK);
  down(lShift);
  down(lCmd);
  key(kK, true);
  EXPECT_EQ(take(), (Events{"typed"}));
  EXPECT_FALSE(hk.comboPTTActive());
}

TEST_F(HotkeyControllerTest, EscapeIsReportedAsTypedKeyAndEscape) {
  key(keycode::escape, true);
  key(keycode::escape, false);
  EXPECT_EQ(take(), (Events{"typed", "escape"}));
}

TEST_F(HotkeyControllerTest, HoldTimerFindsAMissedReleaseAndCancels) {
  down(rOpt);
  keys.physical.erase(rOpt);  // released, but the event never comes
  clock.advance(300ms);
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
  EXPECT_FALSE(hk.captureKeyDown());
  // A synthetic release never counts as a tap.
  tap(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
}

TEST_F(HotkeyControllerTest, RecoveryTickEndsActivePushToTalk) {
  down(rOpt);
  clock.advance(400ms);
  EXPECT_EQ(take(), (Events{"arm", "start"}));
  keys.physical.erase(rOpt);
  clock.advance(250ms);
  EXPECT_EQ(take(), (Events{"stop"}));
  clock.advance(1s);
  EXPECT_EQ(take(), Events{});
}

TEST_F(HotkeyControllerTest, RecoveryTickEndsKeyComboNoLongerHeld) {
  hk.appShortcut = KeyShortcut::combo(lCmd, kK);
  down(lCmd);
  key(kK, true);
  EXPECT_EQ(take(), (Events{"typed", "start"}));
  EXPECT_EQ(hk.isPushToTalkKeyHeld(), true);
  keys.physical.erase(kK);
  EXPECT_EQ(hk.isPushToTalkKeyHeld(), false);
  clock.advance(250ms);
  EXPECT_EQ(take(), (Events{"stop"}));
}

TEST_F(HotkeyControllerTest, RecoveryWithHandsFreeActiveStopsHandsFree) {
  hk.isHandsFreeActive = true;
  down(rOpt);
  keys.physical.erase(rOpt);
  clock.advance(250ms);  // the tick comes before the hold timer
  EXPECT_EQ(take(), (Events{"arm", "cancel", "handsFree"}));
}

TEST_F(HotkeyControllerTest, DisabledControllerDropsEventsAndSkipsRecovery) {
  down(rOpt);
  clock.advance(400ms);
  take();
  hk.isEnabled = false;
  keys.physical.erase(rOpt);
  clock.advance(1s);
  keys.deliver({KeyEvent::Type::keyDown, keycode::escape, 0, clock.now(), false});
  EXPECT_EQ(take(), Events{});
  EXPECT_TRUE(hk.pttActive());
}

TEST_F(HotkeyControllerTest, SuppressedEventsAreDroppedUntilTheDeadline) {
  hk.suppressUntil = clock.now() + 500ms;
  key(keycode::escape, true);
  clock.advance(500ms);
  key(keycode::escape, true);
  EXPECT_EQ(take(), (Events{"typed", "escape"}));
  EXPECT_FALSE(hk.suppressUntil.has_value());
}

TEST_F(HotkeyControllerTest, StopResetsGesturesAndRestartKeepsCallbacks) {
  down(rOpt);
  hk.stop();
  EXPECT_FALSE(keys.installed());
  clock.advance(1s);
  EXPECT_EQ(take(), (Events{"arm"}));
  EXPECT_EQ(clock.pendingCount(), 0u);

  hk.restart();
  EXPECT_TRUE(keys.installed());
  tap(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
}

TEST_F(HotkeyControllerTest, RestartNeedsTheStartCallbacks) {
  hk.stop();
  hk.onPushToTalkStop = nullptr;
  hk.restart();
  EXPECT_FALSE(keys.installed());
  EXPECT_FALSE(hk.isStarted());
}

TEST_F(HotkeyControllerTest, UnavailableSourceIsReportedNotMonitoring) {
  EXPECT_TRUE(hk.isMonitoring());
  keys.available = false;
  hk.restart();
  EXPECT_FALSE(hk.isMonitoring());
  EXPECT_FALSE(keys.installed());
}

TEST_F(HotkeyControllerTest, HandsFreeHoldOnItsOwnKeyTogglesOnTap) {
  hk.hfShortcut = KeyShortcut::hold(keycode::rightControl);
  tap(keycode::rightControl);
  EXPECT_EQ(take(), (Events{"handsFree"}));
}

}  // namespace
}  // namespace koravo

namespace koravo {
namespace {

TEST(HotkeyControllerLogging, DetailedLinesOnlyWhileDetailedLoggingIsOn) {
  struct Keys : KeyEventSource {
    bool install(Sink s) override {
      sink = std::move(s);
      return true;
    }
    void remove() override {}
    std::optional<bool> modifierIsPressed(KeyCode) override { return true; }
    std::optional<bool> keyIsPressed(KeyCode) override { return true; }
    Sink sink;
  } keys;
  test::ManualScheduler clock;
  std::vector<std::string> lines;
  std::vector<std::string> system;
  bool detailed = false;
  HotkeyController hk(keys, clock,
                      {[&](std::string_view l, std::source_location) { lines.emplace_back(l); }, [&] { return detailed; },
                       [&](std::string_view l) { system.emplace_back(l); }});
  hk.start(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(system, (std::vector<std::string>{"HotkeyController started — PTT: Right Alt, HF: Right Alt ×2"}));

  keys.sink({KeyEvent::Type::flagsChanged, keycode::rightOption, 0x40, clock.now(), false});
  EXPECT_EQ(lines, (std::vector<std::string>{"[HK] onModDown: arming PTT immediately",
                                             "[HK] onModDown: scheduling PTT hold timer (0.3s)"}));
  lines.clear();
  detailed = true;  // read afresh at every line
  keys.sink({KeyEvent::Type::flagsChanged, keycode::rightOption, 0x40, clock.now(), false});
  keys.sink({KeyEvent::Type::flagsChanged, keycode::rightOption, 0, clock.now() + std::chrono::milliseconds(120), false});
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[HK] flagsChanged: Right Alt 状態は変わらず（押下中）。重複した信号として無視");
  EXPECT_EQ(lines[1], "[HK] flagsChanged: Right Alt, wasDown=true → now false at=3600.120");

  lines.clear();
  hk.isEnabled = false;
  keys.sink({KeyEvent::Type::keyDown, keycode::escape, 0, clock.now(), false});
  EXPECT_EQ(lines, (std::vector<std::string>{"[HK] handle: isEnabled=false, ignoring event"}));
}

}  // namespace
}  // namespace koravo
