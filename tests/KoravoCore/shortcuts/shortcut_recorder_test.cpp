/*
 * Plays scripted key gestures into a ShortcutRecorder and checks what it captures, refuses and
 * swallows. Each test lists Steps, and Recording turns them into key events on a manual clock
 * while the recorder's callbacks collect the results. Time moves only when a step or a test
 * advances it, so limits such as the half-second wait can be checked to the millisecond.
 */
#include "KoravoCore/shortcuts/shortcut_recorder.h"

#include "tests/support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace koravo {
namespace {

using Kind = KeyShortcut::Kind;
using namespace std::chrono_literals;

// One step of a gesture: a modifier going down or up, or a regular key press, `after` the previous one.
struct Step {
  enum class What { down, up, key, keyRepeat } what;
  KeyCode code;
  Duration after = 50ms;
};
Step down(KeyCode c, Duration after = 50ms) { return {Step::What::down, c, after}; }
Step up(KeyCode c, Duration after = 50ms) { return {Step::What::up, c, after}; }
Step key(KeyCode c, Duration after = 50ms) { return {Step::What::key, c, after}; }

// The recorder is built on the scheduler, so the scheduler must stay declared before it: members
// are created in this order and destroyed in reverse. The callbacks keep a pointer to this object,
// so a Recording must not be copied or moved once built.
struct Recording {
  test::ManualScheduler scheduler;
  ShortcutRecorder recorder{scheduler, DisplayLanguage::Japanese};
  std::vector<std::string> captured;  // labels with their kind
  std::vector<std::string> refused;
  // Holds the return value of handle for each step played, in order.
  std::vector<bool> swallowed;
  // Modifiers held down carry over from one play call to the next.
  ModifierFlags flags = 0;

  explicit Recording(std::optional<Kind> gesture, bool chord = false) {
    recorder.gesture = gesture;
    recorder.allowsModifierChord = chord;
    recorder.onCapture = [this](const KeyShortcut& s) {
      captured.push_back(std::string(keyShortcutKindRawValue(s.kind)) + ":" + s.label);
    };
    recorder.onInvalid = [this](const std::string& m) { refused.push_back(m); };
    // Starting comes last, once the gesture, the chord setting and both callbacks are in place.
    recorder.start();
  }

  void play(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      // The clock moves before the event is delivered, so a timer that falls due in between fires
      // first, as it would with a real pause.
      scheduler.advance(step.after);
      KeyEvent event;
      event.keyCode = step.code;
      event.timestamp = scheduler.now();
      switch (step.what) {
        // Down and up steps must name a modifier key, since the optional bit is read without a
        // check. The flags change before they are copied into the event, so the event shows the
        // state after the key moved.
        case Step::What::down: flags |= *modifierDeviceBit(step.code); event.type = KeyEvent::Type::flagsChanged; break;
        case Step::What::up: flags &= ~*modifierDeviceBit(step.code); event.type = KeyEvent::Type::flagsChanged; break;
        case Step::What::key: event.type = KeyEvent::Type::keyDown; break;
        case Step::What::keyRepeat:
          event.type = KeyEvent::Type::keyDown;
          event.isRepeat = true;
          break;
      }
      event.modifierFlags = flags;
      swallowed.push_back(recorder.handle(event));
    }
  }
};

constexpr KeyCode rOpt = keycode::rightOption;
constexpr KeyCode lOpt = keycode::leftOption;
constexpr KeyCode rShift = keycode::rightShift;
constexpr KeyCode lCmd = keycode::leftCommand;

// Double taps are timed from release to release. The accepted one releases 200 ms apart (100 ms
// up, 100 ms down), and the rejected one 400 ms apart (300 ms up, 100 ms down). Nothing advances
// the clock after the last step, so each expected capture must come directly from an event, not
// from a timer.
TEST(ShortcutRecorder, eachGestureGivesItsShortcutOrItsRefusal) {
  struct Case {
    const char* name;
    std::optional<Kind> gesture;
    bool chord;
    std::vector<Step> steps;
    std::vector<std::string> captured;
    std::vector<std::string> refused;
  };
  const std::string oneModifier = "修飾キーは1つだけ使ってください";
  const std::string dontHold = "長押しせず、同じ修飾キーをすばやく2回押してください";
  const std::string matchKind = "選択した操作に合わせて修飾キーを押してください";
  const Case cases[] = {
      {"hold: press and release", Kind::modifierHold, false, {down(rOpt), up(rOpt, 900ms)}, {"modifierHold:⌥R"}, {}},
      {"double tap", Kind::doubleTap, false, {down(rOpt), up(rOpt, 100ms), down(rOpt, 100ms), up(rOpt, 100ms)},
       {"doubleTap:⌥R ×2"}, {}},
      {"double tap: releases 0.4 s apart are two single taps", Kind::doubleTap, false,
       {down(rOpt), up(rOpt, 100ms), down(rOpt, 300ms), up(rOpt, 100ms)}, {}, {}},
      {"double tap: a long press is refused", Kind::doubleTap, false, {down(rOpt), up(rOpt, 300ms)}, {}, {dontHold}},
      {"double tap: left then right is no double tap", Kind::doubleTap, false,
       {down(lOpt), up(lOpt, 80ms), down(rOpt, 80ms), up(rOpt, 80ms)}, {}, {}},
      {"combo", Kind::keyCombo, false, {down(lCmd), key(keycode::space)}, {"keyCombo:⌘L Space"}, {}},
      {"combo: a lone modifier release is nothing", Kind::keyCombo, false, {down(rOpt), up(rOpt)}, {}, {}},
      {"combo: auto-repeat is ignored", Kind::keyCombo, false,
       {down(lCmd), {Step::What::keyRepeat, keycode::space}}, {}, {}},
      {"chord with right Shift is labelled ⇧", Kind::modifierChord, true, {down(rOpt), down(rShift)},
       {"modifierChord:⌥R + ⇧"}, {}},
      {"chord of two Options keeps the side", Kind::modifierChord, true, {down(rOpt), down(lOpt)},
       {"modifierChord:⌥R + ⌥L"}, {}},
      {"two modifiers without chords", Kind::modifierHold, false, {down(rOpt), down(rShift)}, {}, {oneModifier}},
      {"hold asked, combo pressed", Kind::modifierHold, false, {down(rOpt), key(keycode::a)}, {}, {matchKind}},
      {"chord asked, combo pressed", Kind::modifierChord, true, {down(rOpt), key(keycode::a)}, {}, {matchKind}},
      {"any kind: quick double tap", std::nullopt, false, {down(rOpt), up(rOpt), down(rOpt), up(rOpt)},
       {"doubleTap:⌥R ×2"}, {}},
      {"any kind: combo", std::nullopt, false, {down(rOpt), key(keycode::a)}, {"keyCombo:⌥R A"}, {}},
  };
  for (const auto& c : cases) {
    Recording r(c.gesture, c.chord);
    r.play(c.steps);
    EXPECT_EQ(r.captured, c.captured) << c.name;
    EXPECT_EQ(r.refused, c.refused) << c.name;
    // Only a capture ends listening; after a refusal the recorder goes on, as a later test shows.
    if (!c.captured.empty()) {
      EXPECT_FALSE(r.recorder.isListening()) << c.name << ": a capture stops the recorder";
    }
  }
}

// When any kind of gesture is allowed, a released modifier might still be the first half of a
// double tap, so the hold is held back for 500 ms after the release. When a hold is asked for
// explicitly, the release captures it at once.
TEST(ShortcutRecorder, aSingleTapBecomesAHoldOnlyAfterHalfASecond) {
  Recording r(std::nullopt);
  r.play({down(rOpt), up(rOpt)});
  r.scheduler.advance(499ms);
  EXPECT_TRUE(r.captured.empty());
  r.scheduler.advance(1ms);
  EXPECT_EQ(r.captured, std::vector<std::string>{"modifierHold:⌥R"});

  // A second tap inside the window is a double tap and no hold follows.
  Recording twice(std::nullopt);
  twice.play({down(rOpt), up(rOpt), down(rOpt, 200ms), up(rOpt)});
  twice.scheduler.advance(2s);
  EXPECT_EQ(twice.captured, std::vector<std::string>{"doubleTap:⌥R ×2"});

  // Stopping (the sheet closing) cancels the pending capture.
  Recording stopped(std::nullopt);
  stopped.play({down(rOpt), up(rOpt)});
  stopped.recorder.stop();
  stopped.scheduler.advance(2s);
  EXPECT_TRUE(stopped.captured.empty());
  // The timer itself must be gone from the scheduler, not merely fire without effect.
  EXPECT_EQ(stopped.scheduler.pendingCount(), 0u);
}

TEST(ShortcutRecorder, afterARefusalNothingCountsUntilEveryModifierIsUp) {
  Recording r(Kind::modifierHold);
  // After the refusal, releasing Shift first leaves right Option down alone. Its release looks
  // just like the end of a hold, but it must not be captured because it belongs to the refused
  // gesture.
  r.play({down(rOpt), down(rShift), up(rShift), up(rOpt)});
  EXPECT_TRUE(r.captured.empty());
  EXPECT_EQ(r.refused.size(), 1u);
  EXPECT_TRUE(r.recorder.isListening());
  r.play({down(lOpt), up(lOpt)});
  EXPECT_EQ(r.captured, std::vector<std::string>{"modifierHold:⌥L"});
}

// A true result from handle means the key press is kept from other programs. Esc passes through
// even while listening, and so do changes of modifiers.
TEST(ShortcutRecorder, keyPressesAreSwallowedButEscAndModifiersPassOn) {
  Recording r(Kind::keyCombo);
  r.play({key(keycode::escape), down(rOpt), key(keycode::a)});
  EXPECT_EQ(r.swallowed, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(r.captured, std::vector<std::string>{"keyCombo:⌥R A"});

  // Once stopped, nothing is swallowed or recorded.
  r.play({down(lOpt), key(keycode::a)});
  EXPECT_EQ(r.swallowed.back(), false);
  EXPECT_EQ(r.captured.size(), 1u);

  // Starting again drops a half-made gesture.
  Recording again(Kind::doubleTap);
  // The two releases are 100 ms apart, close enough for a double tap, so only the restart between
  // them keeps one from being captured.
  again.play({down(rOpt), up(rOpt)});
  again.recorder.start();
  again.play({down(rOpt), up(rOpt)});
  EXPECT_TRUE(again.captured.empty());
}

}  // namespace
}  // namespace koravo
