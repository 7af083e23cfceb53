/*
 * Follows modifier and key presses until they form one gesture, then stops listening and hands it
 * to onCapture. A modifier going down is remembered as held; what comes next decides the kind: a
 * key press makes a combination, a second modifier a chord, and a release a hold or the first half
 * of a double tap. With no kind asked for, a lone tap waits on a timer. A refused gesture leaves
 * the recorder listening for another try.
 */
#include "KoravoCore/shortcuts/shortcut_recorder.h"

#include <vector>

namespace koravo {

ShortcutRecorder::ShortcutRecorder(Scheduler& scheduler, DisplayLanguage language)
    : scheduler_(scheduler), language_(language) {}

// The timer's callback holds this object's address and must not outlive it.
ShortcutRecorder::~ShortcutRecorder() { cancelSingleTap(); }

void ShortcutRecorder::start() {
  stop();
  heldModifier_.reset();
  clearTap();
  pressedAt_.reset();
  invalidGesture_ = false;
  listening_ = true;
}

void ShortcutRecorder::stop() {
  cancelSingleTap();
  listening_ = false;
}

bool ShortcutRecorder::handle(const KeyEvent& event) {
  if (!listening_) return false;
  switch (event.type) {
    case KeyEvent::Type::flagsChanged:
      handleFlags(event);
      return false;
    case KeyEvent::Type::keyDown:
      // Esc reaches the window, where it cancels the recording.
      if (event.keyCode == keycode::escape) return false;
      handleKeyDown(event);
      return true;
    case KeyEvent::Type::keyUp:
      return false;
  }
  return false;
}

void ShortcutRecorder::cancelSingleTap() {
  if (singleTapTimer_) scheduler_.cancel(*singleTapTimer_);
  singleTapTimer_.reset();
}

void ShortcutRecorder::clearTap() {
  tapKeyCode_.reset();
  tapTime_.reset();
}

void ShortcutRecorder::capture(const KeyShortcut& shortcut) {
  // Stops before the callback, so onCapture may call start again without having that undone here.
  stop();
  if (onCapture) onCapture(shortcut);
}

void ShortcutRecorder::refuse(std::string_view message) {
  if (onInvalid) onInvalid(localized(message, language_));
}

void ShortcutRecorder::handleFlags(const KeyEvent& event) {
  const KeyCode code = event.keyCode;
  const auto down = modifierFlagBit(code, event.modifierFlags);
  if (!down) return;
  const std::vector<KeyCode> held = modifiersInFlags(event.modifierFlags);

  // Must come before the next test, which refuses two held modifiers.
  if (allowsModifierChord && *down && !invalidGesture_ && held.size() == 2 && heldModifier_ && *heldModifier_ != code) {
    cancelSingleTap();
    capture(KeyShortcut::chord(*heldModifier_, code));
    return;
  }
  if (held.size() >= 2) {
    cancelSingleTap();
    heldModifier_.reset();
    clearTap();
    invalidGesture_ = true;
    refuse(recorder_messages::oneModifierOnly);
    return;
  }
  if (invalidGesture_) {
    // The refused gesture ends once every modifier is up.
    if (held.empty()) invalidGesture_ = false;
    return;
  }
  if (*down && !heldModifier_) {
    cancelSingleTap();
    // A press of the same key keeps the first tap, so that its release can complete the double
    // tap.
    if (tapKeyCode_ != code) clearTap();
    heldModifier_ = code;
    pressedAt_ = event.timestamp;
    return;
  }
  if (*down || heldModifier_ != code) return;

  heldModifier_.reset();
  cancelSingleTap();
  if (gesture == KeyShortcut::Kind::modifierHold) {
    capture(KeyShortcut::hold(code));
    return;
  }
  if (gesture == KeyShortcut::Kind::keyCombo || gesture == KeyShortcut::Kind::modifierChord) return;

  const TimePoint now = event.timestamp;
  // With no kind asked for, a long press is not refused here and ends up as a hold.
  if (gesture == KeyShortcut::Kind::doubleTap && now - pressedAt_.value_or(now) >= doubleTapHoldLimit) {
    clearTap();
    refuse(recorder_messages::tapDontHold);
    return;
  }
  // Counted from release to release: releases at 100 ms and 450 ms are 350 ms apart and make a
  // double tap, while 400 ms apart starts a new first tap.
  if (tapKeyCode_ == code && tapTime_ && now >= *tapTime_ && now - *tapTime_ < doubleTapWindow) {
    capture(KeyShortcut::doubleTapOf(code));
    return;
  }
  tapKeyCode_ = code;
  tapTime_ = now;
  if (!gesture) {
    // A single tap that no second tap follows is a hold shortcut.
    singleTapTimer_ = scheduler_.schedule(singleTapDelay, [this, code] {
      // Forgets the fired timer first, so that the stop inside capture does not try to cancel it.
      singleTapTimer_.reset();
      capture(KeyShortcut::hold(code));
    });
  }
}

void ShortcutRecorder::handleKeyDown(const KeyEvent& event) {
  if (event.isRepeat || invalidGesture_ || !heldModifier_ || isModifierKeyCode(event.keyCode)) return;
  cancelSingleTap();
  if (!gesture || gesture == KeyShortcut::Kind::keyCombo) {
    capture(KeyShortcut::combo(*heldModifier_, event.keyCode));
    return;
  }
  heldModifier_.reset();
  clearTap();
  // Further input is ignored until all modifiers are up, so one wrong press gives one message.
  invalidGesture_ = true;
  refuse(recorder_messages::matchTheKind);
}

}  // namespace koravo
