/*
 * Plays scripted key events into a HotkeyController on a hand-advanced clock and compares the
 * callbacks it makes, as an ordered list of names, with what the gesture should produce. In the
 * fixture, a key change updates a set of physically held keys and yields an event; the sink
 * installed by the controller takes the event, and the callbacks append to the list that take()
 * hands out and empties. The controller can also query that set, so a test makes the event stream
 * and the real key state disagree by editing the set alone or by queueing events. The last test
 * uses its own key source and checks log lines instead of callbacks.
 */
#include "KoravoCore/shortcuts/hotkey_controller.h"
#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <deque>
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

// The desktop as the controller sees it: which keys are physically down, the monitor's sink, and the
// events a busy main thread has not taken yet.
class ScriptedKeys : public KeyEventSource {
 public:
  // A refusal leaves sink_ as it was, so a test that sees installed() turn false after a refused
  // restart also proves that the old sink was removed.
  bool install(Sink sink) override {
    if (!available) return false;
    sink_ = std::move(sink);
    return true;
  }
  void remove() override { sink_ = nullptr; }
  // Gives no answer for ordinary keys, which differs from answering that the key is up.
  std::optional<bool> modifierIsPressed(KeyCode code) override {
    if (!isModifierKeyCode(code)) return std::nullopt;
    return physical.count(code) != 0;
  }
  std::optional<bool> keyIsPressed(KeyCode code) override { return physical.count(code) != 0; }
  bool hasUndeliveredEvents() override { return !inFlight.empty(); }

  void deliver(const KeyEvent& e) {
    if (sink_) sink_(e);
  }
  void deliverInFlight() {
    while (!inFlight.empty()) {
      // The event is copied and popped before it is delivered, so hasUndeliveredEvents() is
      // already false while the last one is handled. The case of a lost release at the hold timer
      // depends on this: its cancel must come during that delivery, with no further clock
      // movement.
      const KeyEvent e = inFlight.front();
      inFlight.pop_front();
      deliver(e);
    }
  }
  bool installed() const { return static_cast<bool>(sink_); }

  bool available = true;
  std::set<KeyCode> physical;
  std::deque<KeyEvent> inFlight;

 private:
  Sink sink_;
};

// Holds a controller that is already monitoring when the test body begins. Unless a test sets
// other shortcuts, holding Right Option is push-to-talk and double-tapping it toggles hands-free.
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
  // The name is captured by value because the callback outlives this call.
  std::function<void()> record(std::string name) {
    return [this, name] { events.push_back(name); };
  }

  ModifierFlags flags() const {
    ModifierFlags f = 0;
    // Codes without a device bit add 0, so holding Left Command and K yields just the Command bit.
    for (KeyCode code : keys.physical) f |= modifierDeviceBit(code).value_or(0);
    return f;
  }
  // The key goes down or up physically; the result is the event the monitor makes of it, stamped `at`
  // after now (negative: an event that reaches us late).
  KeyEvent move(KeyCode code, bool down, Duration at = 0ms, bool repeat = false) {
    // The set changes before flags() reads it, so the event carries the state after the move: a
    // press includes the key's own bit and a release lacks it.
    if (down) {
      keys.physical.insert(code);
    } else {
      keys.physical.erase(code);
    }
    // A modifier reports press and release with the same event type, so the direction has to be
    // read from the flags.
    const auto type = isModifierKeyCode(code) ? KeyEvent::Type::flagsChanged
                      : down                  ? KeyEvent::Type::keyDown
                                              : KeyEvent::Type::keyUp;
    return {type, code, flags(), clock.now() + at, repeat};
  }
  void modifier(KeyCode code, bool down, Duration at = 0ms) { keys.deliver(move(code, down, at)); }
  void down(KeyCode code, Duration at = 0ms) { modifier(code, true, at); }
  void up(KeyCode code, Duration at = 0ms) { modifier(code, false, at); }
  void key(KeyCode code, bool down, bool repeat = false) { keys.deliver(move(code, down, 0ms, repeat)); }
  // The release comes `held` after the press, so two taps separated by a gap have releases gap +
  // held apart, with held taken from the second tap.
  void tap(KeyCode code, Duration held = 100ms) {
    down(code);
    clock.advance(held);
    up(code);
  }
  // Emptying the list makes each expectation cover just the callbacks since the previous take().
  Events take() { return std::exchange(events, {}); }

  // keys and clock are declared before hk because hk is constructed from them, and reverse
  // destruction keeps both alive until hk is gone.
  ScriptedKeys keys;
  test::ManualScheduler clock;
  HotkeyController hk;
  Events events;
};

TEST_F(HotkeyControllerTest, HoldPastThresholdArmsStartsAndStops) {
  down(rOpt);
  EXPECT_EQ(take(), (Events{"arm"}));
  // One millisecond short of the 300 ms threshold nothing may start; the next millisecond reaches
  // it.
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
  // The hold timer would have come due within this second. Silence shows that the late release
  // dropped it, so start is not reported twice.
  clock.advance(1s);
  EXPECT_EQ(take(), Events{});
}

TEST_F(HotkeyControllerTest, ThresholdCountsFromThePhysicalPress) {
  down(rOpt, -250ms);  // delivered 0.25 s late
  EXPECT_EQ(take(), (Events{"arm"}));
  // The press is stamped 250 ms in the past, which leaves 50 ms of the 300 ms threshold.
  clock.advance(50ms);
  EXPECT_EQ(take(), (Events{"start"}));
}

TEST_F(HotkeyControllerTest, DoubleTapWindowIsMeasuredReleaseToRelease) {
  const struct {
    const char* name;
    // The second tap is held for 100 ms, so a gap of 200 ms puts the releases 300 ms apart. The
    // window excludes its end: a gap of 300 ms gives exactly 400 ms and no toggle.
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
    // Two seconds put the last release of this case far outside the window, so it cannot pair with
    // the first tap of the next case.
    clock.advance(2s);
  }
}

TEST_F(HotkeyControllerTest, LateSecondTapBecomesTheNewFirstTap) {
  tap(rOpt);
  clock.advance(400ms);
  tap(rOpt);  // 0.5 s after the first release: no toggle
  clock.advance(100ms);
  // The releases fall at 100, 600 and 800 ms. The first two are 500 ms apart and do not pair; the
  // last two are 200 ms apart and do, which requires the failed second tap to be remembered.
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
  // This release comes 120 ms after the first one, well inside the 400 ms window, so the Command
  // press alone rules out the toggle.
  up(rOpt);
  clock.advance(2s);
  // The second tap touched Command, so hands-free does not toggle.
  EXPECT_EQ(take(), (Events{"arm", "cancel", "arm", "cancel"}));

  down(rOpt);
  clock.advance(400ms);
  // The hold started at 300 ms. Command coming and going does not end it; the one stop belongs to
  // the push-to-talk key.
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
  // No time has passed since the first release, so timing would allow a double tap and the typed
  // key is what prevents it.
  up(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel", "arm", "typed", "cancel"}));
}

TEST_F(HotkeyControllerTest, DuplicateFlagSignalsChangeNothing) {
  down(rOpt);
  // The flags repeat a state the controller already knows. Treating this as a new press would add
  // a second arm, and the repeated release below would add a second cancel.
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
  // The key combination starts at once on the key press, without the arm that a hold gives first.
  EXPECT_EQ(take(), (Events{"typed", "start", "stop"}));
  // Released 0.15 s after the combination: swallowed, so the next tap is a first tap again.
  clock.advance(100ms);
  tap(keycode::leftControl, 50ms);
  // The next release falls at 520 ms, 370 ms after the swallowed one at 150 ms. That would be a
  // double tap if the swallowed tap counted. The third release at 670 ms then pairs with the one
  // at 520 ms.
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
  // The mode change is reported before start, so a start callback that asks for the mode already
  // finds apps.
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
  // The hold had started at 300 ms, so the chord changes the mode of the running capture and adds
  // neither a second start nor a second stop.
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
  // The earlier mismatches do not spoil the press: Right Option has stayed down, and Command as
  // the sole other modifier completes the link chord. The clock has not moved, so this start
  // cannot come from the hold timer.
  down(lCmd);
  EXPECT_EQ(take(), (Events{"mode:links", "start"}));
}

TEST_F(HotkeyControllerTest, LaunchHoldArmsWithItsModeButNotWithAnotherModifierDown) {
  hk.searchShortcut = KeyShortcut::hold(keycode::leftOption);
  down(keycode::leftOption);
  EXPECT_EQ(take(), (Events{"arm"}));
  // A launch hold sets its mode along with arm and sends no mode event, unlike a chord, which
  // switches a press that is already armed.
  EXPECT_EQ(hk.captureMode(), VoiceLaunchMode::search);
  up(keycode::leftOption);
  // Discards whatever the release reported, so the last expectation covers the Command case alone.
  take();
  clock.advance(1s);

  // Command goes down first, so the hold is refused from the outset: a full second yields not even
  // an arm.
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
  // While a launch toggle is active, the push-to-talk hold, the hands-free double tap and the
  // other combination all stay silent. Typed keys and Escape are still reported.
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
  // This release comes 200 ms after the stopping tap, so remembering that tap would have produced
  // another handsFree.
  tap(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
}

TEST_F(HotkeyControllerTest, KeyComboPushToTalkEndsWithKeyOrModifier) {
  hk.pttShortcut = KeyShortcut::combo(keycode::leftControl, kJ);
  hk.hfShortcut = KeyShortcut::combo(keycode::leftControl, kK);
  down(keycode::leftControl);
  key(kJ, true);
  // The repeat event adds neither a second typed nor a second start.
  key(kJ, true, /*repeat=*/true);
  EXPECT_EQ(take(), (Events{"typed", "start"}));
  EXPECT_TRUE(hk.comboPTTActive());
  key(kJ, false);
  EXPECT_EQ(take(), (Events{"stop"}));

  key(kJ, true);
  // Letting go of the modifier ends the capture while the key is still down, and the key release
  // that follows must not report a second stop.
  up(keycode::leftControl);
  key(kJ, false);
  EXPECT_EQ(take(), (Events{"typed", "start", "stop"}));

  down(keycode::leftControl);
  // The hands-free combination toggles on the key press; both releases are silent.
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
  // This tap ends 100 ms after the 300 ms mark, inside the double-tap window, so a counted
  // synthetic release would show up here as handsFree.
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
}

TEST_F(HotkeyControllerTest, RecoveryTickEndsActivePushToTalk) {
  down(rOpt);
  clock.advance(400ms);
  EXPECT_EQ(take(), (Events{"arm", "start"}));
  keys.physical.erase(rOpt);
  // The recovery tick runs every 250 ms from the start of monitoring, so the one at 500 ms finds
  // the key up and ends the hold. The further second below shows that stop comes once.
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
  // Command is still down; losing the key alone is enough to end the combination.
  // isPushToTalkKeyHeld() sees the loss at once, while the stop waits for the tick.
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
  // The recovered release comes before the 300 ms threshold and acts as a short tap, which stops
  // hands-free after the cancel.
  EXPECT_EQ(take(), (Events{"arm", "cancel", "handsFree"}));
}

// Under load the main thread takes key events late; the recovery tick and the hold timer may run while
// the release they look for is still on its way. Times are milliseconds from the start of monitoring;
// "delivered" marks when the events in flight reach the controller.
TEST_F(HotkeyControllerTest, EventsStillOnTheirWayAreNotTakenForMissedReleases) {
  enum How { deliver, inFlight, lost, handOver, dropInFlight };
  // With deliver, inFlight and lost the key moves physically at `ms`; they differ in whether its
  // event is delivered, queued or discarded. handOver and dropInFlight act on the queue and ignore
  // code and down. The defaults make {100, deliver} a Right Option release at 100 ms.
  struct Step {
    int ms;
    How how;
    KeyCode code = rOpt;
    bool down = false;
  };
  // The "delivered" marker shows which callbacks waited for the queue. In the first case the tick
  // at 250 ms finds the key up, but the release from 240 ms is still queued, so nothing is
  // recovered. Handed over at 260 ms, it keeps its stamp and pairs with the release at 100 ms, 140
  // ms earlier. In the last case the queue holds back the decision due at 300 ms, and since no
  // event ever arrives, the tick at 500 ms makes it.
  const struct {
    const char* name;
    std::vector<Step> steps;
    Events expected;
    std::optional<KeyShortcut> app = std::nullopt;
  } cases[] = {
      {"second release of a double tap in flight at the tick",
       {{0, deliver, rOpt, true}, {100, deliver}, {200, deliver, rOpt, true}, {240, inFlight}, {260, handOver}},
       {"arm", "cancel", "arm", "delivered", "cancel", "handsFree"}},
      {"whole second tap in flight when the hold timer runs",
       {{0, deliver, rOpt, true}, {100, inFlight}, {150, inFlight, rOpt, true}, {280, inFlight}, {310, handOver}},
       {"arm", "delivered", "cancel", "arm", "cancel", "handsFree"}},
      {"key pressed again when the hold timer runs, its first release in flight",
       {{0, deliver, rOpt, true}, {100, inFlight}, {200, inFlight, rOpt, true}, {310, handOver}, {350, deliver}},
       {"arm", "delivered", "cancel", "arm", "cancel", "handsFree"}},
      {"end of a hold in flight at the tick",
       {{0, deliver, rOpt, true}, {480, inFlight}, {520, handOver}},
       {"arm", "start", "delivered", "stop"}},
      {"end of a hold and the next press in flight at the tick",
       {{0, deliver, rOpt, true}, {480, inFlight}, {505, inFlight, rOpt, true}, {510, handOver}, {600, deliver}},
       {"arm", "start", "delivered", "stop", "arm", "cancel"}},
      {"end of a key combination in flight at the tick",
       {{0, deliver, lCmd, true}, {10, deliver, kK, true}, {240, inFlight, kK}, {260, handOver}},
       {"typed", "start", "delivered", "stop"},
       KeyShortcut::combo(lCmd, kK)},
      // A release that never comes is still recovered, once nothing is on its way.
      {"lost end of a hold, recovered at the tick after the events in flight",
       {{0, deliver, rOpt, true}, {400, lost}, {480, inFlight, kJ, true}, {510, handOver}, {750, deliver, kJ}},
       {"arm", "start", "delivered", "typed", "stop"}},
      {"lost release at the hold timer, recovered as soon as the events in flight are handled",
       {{0, deliver, rOpt, true}, {100, lost}, {200, inFlight, kJ, true}, {320, handOver}},
       {"arm", "delivered", "typed", "cancel"}},
      {"hold decided at the tick when the events in flight never reach the controller",
       {{0, deliver, rOpt, true}, {290, inFlight, kJ, true}, {310, dropInFlight}, {500, deliver, kJ}},
       {"arm", "delivered", "start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hk.appShortcut = c.app;
    // Some cases end with keys still down, so the set is emptied first. The restart then clears
    // old gestures and begins a new tick cycle, which lets the step times count from t0.
    keys.physical.clear();
    hk.restart();
    const TimePoint t0 = clock.now();
    for (const Step& step : c.steps) {
      // Step times are absolute, so the steps must be listed in ascending order. Timers due on the
      // way run before the step acts: going from 240 to 260 ms passes the tick at 250 ms.
      clock.advance(t0 + std::chrono::milliseconds(step.ms) - clock.now());
      switch (step.how) {
        case deliver: keys.deliver(move(step.code, step.down)); break;
        case inFlight: keys.inFlight.push_back(move(step.code, step.down)); break;
        case lost: move(step.code, step.down); break;
        case handOver:
          events.emplace_back("delivered");
          keys.deliverInFlight();
          break;
        case dropInFlight:
          events.emplace_back("delivered");
          keys.inFlight.clear();
          break;
      }
    }
    EXPECT_EQ(take(), c.expected);
    // Catches callbacks that come late or twice, from timers or ticks left over after the last
    // step.
    clock.advance(1s);
    EXPECT_EQ(take(), Events{});
  }
}

TEST_F(HotkeyControllerTest, DisabledControllerDropsEventsAndSkipsRecovery) {
  down(rOpt);
  clock.advance(400ms);
  take();
  hk.isEnabled = false;
  keys.physical.erase(rOpt);
  // Four tick intervals pass with the key physically up, yet the hold stays active: disabling
  // freezes the state and does not end the capture.
  clock.advance(1s);
  keys.deliver({KeyEvent::Type::keyDown, keycode::escape, 0, clock.now(), false});
  EXPECT_EQ(take(), Events{});
  EXPECT_TRUE(hk.pttActive());
}

TEST_F(HotkeyControllerTest, SuppressedEventsAreDroppedUntilTheDeadline) {
  hk.suppressUntil = clock.now() + 500ms;
  key(keycode::escape, true);
  clock.advance(500ms);
  // The deadline itself is no longer suppressed, so an event exactly 500 ms later passes, and the
  // deadline is cleared by then.
  key(keycode::escape, true);
  EXPECT_EQ(take(), (Events{"typed", "escape"}));
  EXPECT_FALSE(hk.suppressUntil.has_value());
}

TEST_F(HotkeyControllerTest, StopResetsGesturesAndRestartKeepsCallbacks) {
  down(rOpt);
  hk.stop();
  EXPECT_FALSE(keys.installed());
  clock.advance(1s);
  // Stopping during an armed press reports no cancel, and no pending timer is left behind, neither
  // the hold timer nor the tick.
  EXPECT_EQ(take(), (Events{"arm"}));
  EXPECT_EQ(clock.pendingCount(), 0u);

  hk.restart();
  EXPECT_TRUE(keys.installed());
  // Right Option was never released, so a remembered press would make this one a duplicate and
  // suppress the arm. Seeing arm proves that stop forgot it.
  tap(rOpt);
  EXPECT_EQ(take(), (Events{"arm", "cancel"}));
}

TEST_F(HotkeyControllerTest, RestartNeedsTheStartCallbacks) {
  hk.stop();
  // One missing callback is enough for restart to leave the controller stopped, with no sink
  // installed.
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
  // A single tap toggles, with no arm or cancel, because this key is not the push-to-talk key.
  EXPECT_EQ(take(), (Events{"handsFree"}));
}

}  // namespace
}  // namespace koravo

namespace koravo {
namespace {

// Checks which messages go to the system log, which are ordinary lines and which appear just in
// detailed mode. The clock is never advanced, so no hold timer or tick adds lines.
TEST(HotkeyControllerLogging, DetailedLinesOnlyWhileDetailedLoggingIsOn) {
  struct Keys : KeyEventSource {
    bool install(Sink s) override {
      sink = std::move(s);
      return true;
    }
    void remove() override {}
    std::optional<bool> modifierIsPressed(KeyCode) override { return true; }
    std::optional<bool> keyIsPressed(KeyCode) override { return true; }
    bool hasUndeliveredEvents() override { return false; }
    Sink sink;
  } keys;
  test::ManualScheduler clock;
  std::vector<std::string> lines;
  std::vector<std::string> system;
  bool detailed = false;
  // The logger's functions capture the locals above by reference, so those must be declared before
  // the controller to outlive it.
  HotkeyController hk(keys, clock,
                      {[&](std::string_view l, std::source_location) { lines.emplace_back(l); }, [&] { return detailed; },
                       [&](std::string_view l) { system.emplace_back(l); }});
  // With all five callbacks null the controller still monitors and handles events, which lets this
  // test look at logging alone.
  hk.start(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(system, (std::vector<std::string>{"HotkeyController started — PTT: Right Alt, HF: Right Alt ×2"}));

  keys.sink({KeyEvent::Type::flagsChanged, keycode::rightOption, 0x40, clock.now(), false});
  // The exact match also shows that the start message did not come here and that no flagsChanged
  // detail was written.
  EXPECT_EQ(lines, (std::vector<std::string>{"[HK] onModDown: arming PTT immediately",
                                             "[HK] onModDown: scheduling PTT hold timer (0.3s)"}));
  lines.clear();
  detailed = true;  // read afresh at every line
  keys.sink({KeyEvent::Type::flagsChanged, keycode::rightOption, 0x40, clock.now(), false});
  // The clock still stands at 3600 s, so the 120 ms offset in the stamp is what gives 3600.120 in
  // the log line.
  keys.sink({KeyEvent::Type::flagsChanged, keycode::rightOption, 0, clock.now() + std::chrono::milliseconds(120), false});
  // Handling the release may log further lines; just the first two are fixed here.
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
