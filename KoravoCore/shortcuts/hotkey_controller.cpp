/*
 * Recognises holds, chords, key combinations and double taps in a stream of key events and reports
 * them through callbacks. handle() filters and dispatches; a modifier change updates modDown_
 * before onModDown() or onModUp() runs, so both see the state after the event. A capture fills
 * captureShortcut_, captureMode_ and captureKeyDown_, and its release is matched against that
 * copy, not the configured shortcuts. The hold timer and a periodic recovery tick feed the same
 * paths when an event is late or lost.
 */
#include "KoravoCore/shortcuts/hotkey_controller.h"

#include "KoravoCore/shortcuts/shortcut_labels.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace koravo {
namespace {

using Kind = KeyShortcut::Kind;

std::string seconds(TimePoint t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(t.time_since_epoch()).count());
  return text;
}

std::string seconds(Duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(d).count());
  return text;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// Log lines name keys as the views do ("Right Alt"), not by the stored codes.
std::string keyName(KeyCode code) { return modifierKeyDisplayName(code, DisplayLanguage::English); }
std::string logLabel(const KeyShortcut& shortcut) { return shortcutDisplayLabel(shortcut, DisplayLanguage::English); }

bool contains(const std::vector<KeyCode>& keys, KeyCode key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

HotkeyController::HotkeyController(KeyEventSource& source, Scheduler& scheduler, Logging logging)
    : source_(source), scheduler_(scheduler), logging_(std::move(logging)) {}

// The event sink and both timers hold a bare this, so they are withdrawn before the members go
// away. No callback fires here, even during a capture.
HotkeyController::~HotkeyController() {
  if (recoveryTimer_) scheduler_.cancel(*recoveryTimer_);
  if (pttHoldTimer_) scheduler_.cancel(*pttHoldTimer_);
  if (monitoring_) source_.remove();
}

// May be called again: stop() first removes the previous sink and tick and clears the gesture
// state. The tick is scheduled even when install() fails, which leaves isStarted() true while
// isMonitoring() is false.
void HotkeyController::start(Callback onArm, Callback onCancel, Callback onStart, Callback onStop,
                             Callback onHandsFree) {
  stop();
  onPushToTalkArm = std::move(onArm);
  onPushToTalkCancel = std::move(onCancel);
  onPushToTalkStart = std::move(onStart);
  onPushToTalkStop = std::move(onStop);
  onHandsFreeToggle = std::move(onHandsFree);
  monitoring_ = source_.install([this](const KeyEvent& event) { handle(event); });
  if (!monitoring_) log("[HK] key monitor unavailable: hotkeys are off");
  scheduleRecoveryTick();
  if (logging_.system) {
    logging_.system("HotkeyController started — PTT: " + logLabel(pttShortcut) + ", HF: " + logLabel(hfShortcut));
  }
}

void HotkeyController::stop() {
  if (recoveryTimer_) {
    scheduler_.cancel(*recoveryTimer_);
    recoveryTimer_.reset();
  }
  if (monitoring_) {
    source_.remove();
    monitoring_ = false;
  }
  cancelPendingPushToTalk();
}

void HotkeyController::restart() {
  if (!onPushToTalkStart || !onPushToTalkStop || !onHandsFreeToggle) return;
  Callback arm = onPushToTalkArm ? onPushToTalkArm : Callback([] {});
  Callback cancel = onPushToTalkCancel ? onPushToTalkCancel : Callback([] {});
  start(std::move(arm), std::move(cancel), onPushToTalkStart, onPushToTalkStop, onHandsFreeToggle);
}

// Forgets the gesture in progress without firing stop or cancel, so the owner is not told that a
// running capture ended. With modDown_ emptied, the later release of a key still held looks like
// no change to flagsChanged() and is ignored.
void HotkeyController::cancelPendingPushToTalk() {
  cancelHoldTimer();
  pttActive_ = false;
  comboPTTActive_ = false;
  captureKeyDown_ = false;
  captureShortcut_.reset();
  captureMode_ = VoiceLaunchMode::dictation;
  activeLaunchToggle.reset();
  modDown_.clear();
  pressedAt_.clear();
  interruptedTaps_.clear();
  clearTap();
  lastComboTime_.reset();
}

// Order sets precedence: the searches take the first match, so dictation wins a key it shares with
// another mode. The list is a copy, so a callback fired while looping over it may change the
// shortcuts.
std::vector<std::pair<VoiceLaunchMode, KeyShortcut>> HotkeyController::launchShortcuts() const {
  std::vector<std::pair<VoiceLaunchMode, KeyShortcut>> list{{VoiceLaunchMode::dictation, pttShortcut}};
  if (appShortcut) list.emplace_back(VoiceLaunchMode::apps, *appShortcut);
  if (linkShortcut) list.emplace_back(VoiceLaunchMode::links, *linkShortcut);
  if (searchShortcut) list.emplace_back(VoiceLaunchMode::search, *searchShortcut);
  return list;
}

// A key combination gets a definite answer, false unless both keys are known to be down. The other
// kinds pass an unknown state on as none.
std::optional<bool> HotkeyController::isPushToTalkKeyHeld() const {
  const KeyShortcut& shortcut = currentShortcut();
  const auto modifier = source_.modifierIsPressed(shortcut.modifierKeyCode);
  if (shortcut.kind == Kind::keyCombo) {
    return modifier == true && source_.keyIsPressed(shortcut.regularKeyCode) == true;
  }
  return modifier;
}

void HotkeyController::handle(const KeyEvent& event) {
  if (!isEnabled) {
    log("[HK] handle: isEnabled=false, ignoring event");
    return;
  }
  // Compared with the current time, not the event's timestamp. A release dropped here leaves its
  // key marked down until recoverMissingRelease() finds it up.
  if (suppressUntil) {
    if (scheduler_.now() < *suppressUntil) {
      log("[HK] handle: suppressed until " + seconds(*suppressUntil));
      return;
    }
    suppressUntil.reset();
  }
  switch (event.type) {
    case KeyEvent::Type::keyDown:
      if (!event.isRepeat) handleKeyDown(event);
      break;
    case KeyEvent::Type::keyUp: handleKeyUp(event); break;
    case KeyEvent::Type::flagsChanged: flagsChanged(event); break;
  }
  resumeWaitingHold();
}

void HotkeyController::flagsChanged(const KeyEvent& event) {
  const KeyCode code = event.keyCode;
  if (!isModifierKeyCode(code)) return;
  const bool was = isDown(code);
  // Without an answer from the flags the event can only mean the key flipped.
  const bool now = modifierFlagBit(code, event.modifierFlags).value_or(!was);
  if (now == was) {
    logDetailed("[HK] flagsChanged: " + keyName(code) + " 状態は変わらず（" + (now ? "押下中" : "離した状態") + "）。重複した信号として無視");
    return;
  }
  modDown_[code] = now;
  logDetailed("[HK] flagsChanged: " + keyName(code) + ", wasDown=" + boolText(was) + " → now " + boolText(now) +
              " at=" + seconds(event.timestamp));
  if (now) {
    const auto held = modifiersInFlags(event.modifierFlags);
    // Two modifiers down at once spoil the tap of both: with 61 held, pressing 56 marks 56 and 61,
    // and each mark lasts until that key's release or a reset.
    if (held.size() >= 2) interruptedTaps_.insert(held.begin(), held.end());
    if (lastTapKeyCode_ != code) clearTap();
    pressedAt_[code] = event.timestamp;
    onModDown(code, event.timestamp);
  } else {
    onModUp(code, false, event.timestamp);
  }
}

void HotkeyController::onModDown(KeyCode code, TimePoint timestamp) {
  if (activeLaunchToggle) return;
  logDetailed("[HK] onModDown: " + keyName(code) +
              ", pttShortcut.kind=" + std::string(keyShortcutKindRawValue(pttShortcut.kind)) +
              ", pttShortcut=" + logLabel(pttShortcut));
  if (!captureKeyDown_) {
    for (const auto& [mode, shortcut] : launchShortcuts()) {
      if (shortcut.kind != Kind::modifierHold || shortcut.modifierKeyCode != code) continue;
      // A launch hold key pressed together with another modifier does not arm.
      if (mode != VoiceLaunchMode::dictation && heldModifiers().size() != 1) break;
      captureMode_ = mode;
      captureShortcut_ = KeyShortcut{Kind::modifierHold, code, shortcut.regularKeyCode, shortcut.label};
      captureKeyDown_ = true;
      pttActive_ = false;
      log("[HK] onModDown: arming PTT immediately");
      fire(onPushToTalkArm);
      log("[HK] onModDown: scheduling PTT hold timer (0.3s)");
      cancelHoldTimer();
      // The threshold counts from the physical press, not from when the event reached us.
      const Duration delay = std::max(Duration::zero(), timestamp + holdThreshold - scheduler_.now());
      // A press stamped 10.000 and handled at 10.050 gets a delay of 0.250 s; handled at 10.400 it
      // gets zero, not a negative delay.
      pttHoldTimer_ = scheduler_.schedule(delay, [this, code] {
        pttHoldTimer_.reset();
        pttHoldTimerFired(code);
      });
      break;
    }
  }
  // Runs after arming too, so a chord whose second key went down first is complete as soon as the
  // hold key follows.
  handleChord();
}

// Decides an armed hold once the threshold has passed. A key that reads as up takes the synthetic
// release path, which fires cancel and no start; an unknown state counts as still held.
void HotkeyController::pttHoldTimerFired(KeyCode code) {
  if (isEnabled && isDown(code)) {
    // Must be read before hasUndeliveredEvents(), whose answer covers events reported before this
    // reading. The other way round, a release arriving between the two calls would be taken for a
    // lost one.
    const auto pressed = source_.modifierIsPressed(code);
    if (source_.hasUndeliveredEvents()) {
      // This key's release may be among them, and its timestamp tells a tap from a hold: decide once
      // they are handled.
      logDetailed("[HK] PTT timer fired: key events still on their way, waiting for them");
      pttHoldWaiting_ = code;
      return;
    }
    if (pressed != false) {
      log("[HK] PTT timer fired: activating PTT, calling onPushToTalkStart");
      pttActive_ = true;
      fire(onPushToTalkStart);
    } else {
      modDown_[code] = false;
      onModUp(code, true, scheduler_.now());
    }
    return;
  }
  log("[HK] PTT timer fired: " + keyName(code) + " is not down, key already released");
}

// Switches a dictation hold to a launch mode when the chord's second key joins. The capture
// shortcut stays the hold key, so releasing that key is what ends the capture.
void HotkeyController::handleChord() {
  if (!captureKeyDown_ || captureMode_ != VoiceLaunchMode::dictation || !captureShortcut_ ||
      captureShortcut_->kind != Kind::modifierHold) {
    return;
  }
  const KeyCode holdKey = captureShortcut_->modifierKeyCode;
  const auto held = heldModifiers();
  for (const auto& [mode, shortcut] : launchShortcuts()) {
    if (shortcut.kind != Kind::modifierChord || shortcut.modifierKeyCode != holdKey) continue;
    if (held.empty() || !contains(held, holdKey)) continue;
    const auto second = equivalentModifierKeys(shortcut.regularKeyCode);
    const bool secondHeld = std::any_of(second.begin(), second.end(), [&](KeyCode k) { return contains(held, k); });
    // The match is exact. With hold key 61 and second key 56, the held sets {56, 61}, {60, 61} and
    // {56, 60, 61} pass, since either Shift counts, but {55, 56, 61} does not.
    const bool nothingElse =
        std::all_of(held.begin(), held.end(), [&](KeyCode k) { return k == holdKey || contains(second, k); });
    if (!secondHeld || !nothingElse) continue;

    captureMode_ = mode;
    cancelHoldTimer();
    // A chord completed inside the threshold starts the capture at once; completed later, it only
    // changes the mode of one already running. The mode is announced before the start callback
    // fires.
    const bool wasActive = pttActive_;
    pttActive_ = true;
    clearTap();
    log("[HK] PTT mode switched to " + std::string(voiceLaunchModeRawValue(mode)) + " using " + logLabel(shortcut));
    if (onCaptureModeChanged) onCaptureModeChanged(mode);
    if (!wasActive) fire(onPushToTalkStart);
    return;
  }
}

// Settles first whether the press was a tap, then ends a combination or hold, and only then looks
// for double and single taps. A synthetic release carries the time it was noticed, not when it
// happened, so it counts neither as a tap nor as a late hold.
void HotkeyController::onModUp(KeyCode code, bool synthetic, TimePoint timestamp) {
  Duration held = Duration::zero();
  if (auto it = pressedAt_.find(code); it != pressedAt_.end()) {
    held = std::max(Duration::zero(), timestamp - it->second);
    pressedAt_.erase(it);
  }
  const bool interrupted = interruptedTaps_.erase(code) > 0;
  // Pressed at 3.000 and released at 3.120 with no other key involved is a tap; released at 3.300
  // it has reached holdThreshold and is not. This key is already marked up, so the last test
  // concerns the other modifiers.
  const bool tapCounts = !synthetic && !interrupted && held < holdThreshold && heldModifiers().empty();

  if (activeLaunchToggle) {
    if (tapCounts) {
      handleDoubleTap(code, *activeLaunchToggle, timestamp);
    } else {
      clearTap();
    }
    return;
  }

  // A copy, because a callback fired below may reset captureShortcut_, which a reference would
  // point into.
  const KeyShortcut current = currentShortcut();
  if (current.kind == Kind::keyCombo && current.modifierKeyCode == code && comboPTTActive_) {
    // Letting go of the modifier of a key combination ends it.
    comboPTTActive_ = false;
    captureKeyDown_ = false;
    fire(onPushToTalkStop);
  }
  logDetailed("[HK] onModUp: " + keyName(code) + ", pttActive=" + boolText(pttActive_) +
              ", comboPTTActive=" + boolText(comboPTTActive_));

  if (current.kind == Kind::modifierHold && current.modifierKeyCode == code && captureKeyDown_) {
    captureKeyDown_ = false;
    cancelHoldTimer();
    // Released after the threshold but before the timer ran: still a hold.
    if (!pttActive_ && !synthetic && held >= holdThreshold) {
      // Pressed at 1.000 and released at 1.320 with the timer still pending, the key fires start
      // here and stop right after.
      pttActive_ = true;
      fire(onPushToTalkStart);
    }
    if (pttActive_) {
      clearTap();
      log("[HK] onModUp: PTT was active, calling onPushToTalkStop");
      pttActive_ = false;
      fire(onPushToTalkStop);
      return;
    }
    log("[HK] onModUp: PTT modifier released but pttActive=false (short tap)");
    fire(onPushToTalkCancel);
    // While hands-free runs, one short tap ends it. Returning here keeps that tap from becoming
    // the first half of a double tap that would toggle it again.
    if (isHandsFreeActive && captureMode_ == VoiceLaunchMode::dictation) {
      log("[HK] onModUp: HF active + short PTT tap → stopping hands-free");
      clearTap();
      fire(onHandsFreeToggle);
      return;
    }
  }

  if (!tapCounts) {
    clearTap();
    return;
  }
  // The release of a modifier used in a key combination is not a tap.
  if (lastComboTime_ && timestamp - *lastComboTime_ < comboTapSuppression) {
    log("[HK] onModUp: suppressed (combo used " + seconds(timestamp - *lastComboTime_) + "s ago)");
    return;
  }
  if (handleDoubleTap(code, std::nullopt, timestamp)) return;
  // A hold-kind hands-free shortcut acts on a single tap, unless push-to-talk holds the same key
  // and has already answered the press.
  if (hfShortcut.kind == Kind::modifierHold && hfShortcut.modifierKeyCode == code) {
    if (pttShortcut.kind == Kind::modifierHold && pttShortcut.modifierKeyCode == code) {
      log("[HK] onModUp: HF shares PTT key, skipping toggle");
    } else {
      log("[HK] onModUp: HF modifierHold tap, calling onHandsFreeToggle");
      fire(onHandsFreeToggle);
    }
  }
}

// Returns true even for a first tap, so that the caller does not go on to the single-tap toggle.
// The hands-free shortcut stands first and wins a shared key.
bool HotkeyController::handleDoubleTap(KeyCode code, std::optional<VoiceLaunchMode> active, TimePoint timestamp) {
  std::vector<std::pair<VoiceLaunchMode, KeyShortcut>> candidates{{VoiceLaunchMode::dictation, hfShortcut}};
  for (auto& pair : launchShortcuts()) {
    if (pair.first != VoiceLaunchMode::dictation) candidates.push_back(std::move(pair));
  }
  const auto match = std::find_if(candidates.begin(), candidates.end(), [&](const auto& pair) {
    return pair.second.kind == Kind::doubleTap && pair.second.modifierKeyCode == code &&
           (!active || pair.first == *active);
  });
  if (match == candidates.end()) {
    clearTap();
    return false;
  }
  const VoiceLaunchMode mode = match->first;
  // Taps are timed from release to release: 2.000 and 2.350 make a double tap, while 2.000 and
  // 2.400 reach the limit, and the second becomes a new first tap. Clearing on success makes a
  // third tap start over.
  if (lastTapKeyCode_ == code && lastTapTime_ && timestamp >= *lastTapTime_ &&
      timestamp - *lastTapTime_ < doubleTapWindow) {
    clearTap();
    log("[HK] double tap: " + std::string(voiceLaunchModeRawValue(mode)));
    if (mode != VoiceLaunchMode::dictation) {
      if (onLaunchToggle) onLaunchToggle(mode);
    } else {
      fire(onHandsFreeToggle);
    }
    return true;
  }
  lastTapKeyCode_ = code;
  lastTapTime_ = timestamp;
  return true;
}

// A regular key breaks a double tap in progress and spoils the taps of the modifiers held with it.
// Typing and Esc are reported even while a launch toggle is active; shortcuts are not matched
// then.
void HotkeyController::handleKeyDown(const KeyEvent& event) {
  const KeyCode code = event.keyCode;
  if (isModifierKeyCode(code)) return;
  clearTap();
  const auto held = heldModifiers();
  interruptedTaps_.insert(held.begin(), held.end());
  fire(onKeyTyped);
  if (code == keycode::escape) fire(onEscape);
  if (activeLaunchToggle) return;

  if (!captureKeyDown_) {
    for (const auto& [mode, shortcut] : launchShortcuts()) {
      if (shortcut.kind != Kind::keyCombo || shortcut.regularKeyCode != code || !isDown(shortcut.modifierKeyCode) ||
          !onlyModifierHeld(shortcut.modifierKeyCode, event.modifierFlags)) {
        continue;
      }
      // A key combination has no arm step and no hold threshold.
      captureMode_ = mode;
      captureShortcut_ = KeyShortcut{Kind::keyCombo, shortcut.modifierKeyCode, code, shortcut.label};
      captureKeyDown_ = true;
      cancelHoldTimer();
      comboPTTActive_ = true;
      lastComboTime_ = event.timestamp;
      fire(onPushToTalkStart);
      return;
    }
  }
  if (hfShortcut.kind == Kind::keyCombo && hfShortcut.regularKeyCode == code && isDown(hfShortcut.modifierKeyCode) &&
      onlyModifierHeld(hfShortcut.modifierKeyCode, event.modifierFlags)) {
    cancelHoldTimer();
    lastComboTime_ = event.timestamp;
    fire(onHandsFreeToggle);
  }
}

// Either key's release ends a combination, the regular key here and the modifier in onModUp(). The
// first to come clears comboPTTActive_, so stop fires once.
void HotkeyController::handleKeyUp(const KeyEvent& event) {
  const KeyShortcut& current = currentShortcut();
  if (current.kind == Kind::keyCombo && current.regularKeyCode == event.keyCode && comboPTTActive_) {
    comboPTTActive_ = false;
    captureKeyDown_ = false;
    fire(onPushToTalkStop);
  }
}

void HotkeyController::recoverMissingRelease() {
  if (!isEnabled) return;
  resumeWaitingHold();
  for (KeyCode code : heldModifiers()) {
    if (source_.modifierIsPressed(code) != false) continue;
    // A release still on its way is not missing, and only the real one counts as a tap.
    if (source_.hasUndeliveredEvents()) {
      logDetailed("[HK] " + keyName(code) + " is up, key events still on their way: no recovery yet");
      continue;
    }
    modDown_[code] = false;
    logDetailed("[HK] recovered missing release of " + keyName(code));
    onModUp(code, true, scheduler_.now());
  }
  // Covers a lost release of the combination's regular key, which the modifier loop above cannot
  // see.
  if (comboPTTActive_ && isPushToTalkKeyHeld() != true && !source_.hasUndeliveredEvents()) {
    comboPTTActive_ = false;
    captureKeyDown_ = false;
    fire(onPushToTalkStop);
  }
}

void HotkeyController::resumeWaitingHold() {
  if (!pttHoldWaiting_ || source_.hasUndeliveredEvents()) return;
  // Emptied before the call, because pttHoldTimerFired() may set it again.
  const KeyCode code = *std::exchange(pttHoldWaiting_, std::nullopt);
  pttHoldTimerFired(code);
}

std::set<KeyCode> HotkeyController::gestureModifiers() const {
  std::vector<KeyShortcut> shortcuts{hfShortcut};
  for (const auto& [mode, shortcut] : launchShortcuts()) shortcuts.push_back(shortcut);
  std::set<KeyCode> keys;
  for (const KeyShortcut& s : shortcuts) {
    if (s.kind == Kind::keyCombo) continue;
    keys.insert(s.modifierKeyCode);
    if (s.kind == Kind::modifierChord) {
      for (KeyCode k : equivalentModifierKeys(s.regularKeyCode)) keys.insert(k);
    }
  }
  return keys;
}

std::vector<KeyCode> HotkeyController::heldModifiers() const {
  std::vector<KeyCode> held;
  for (const auto& [code, down] : modDown_) {
    if (down) held.push_back(code);
  }
  return held;
}

bool HotkeyController::isDown(KeyCode code) const {
  const auto it = modDown_.find(code);
  return it != modDown_.end() && it->second;
}

// The captured shortcut outlives its release: it stays current until the next capture or
// cancelPendingPushToTalk().
const KeyShortcut& HotkeyController::currentShortcut() const {
  return captureShortcut_ ? *captureShortcut_ : pttShortcut;
}

// Zero can stand for no key because it is not a modifier code, so no tapped key equals it.
void HotkeyController::clearTap() {
  lastTapTime_.reset();
  lastTapKeyCode_ = 0;
}

// Also drops a decision waiting for undelivered events, or resumeWaitingHold() could take up a
// hold that is already over.
void HotkeyController::cancelHoldTimer() {
  if (pttHoldTimer_) {
    scheduler_.cancel(*pttHoldTimer_);
    pttHoldTimer_.reset();
  }
  pttHoldWaiting_.reset();
}

// The next tick is booked before the check, so a stop() called from a callback during recovery
// finds and cancels it. Booked afterwards, the tick would survive that stop().
void HotkeyController::scheduleRecoveryTick() {
  recoveryTimer_ = scheduler_.schedule(recoveryInterval, [this] {
    scheduleRecoveryTick();
    recoverMissingRelease();
  });
}

void HotkeyController::log(std::string_view line, std::source_location where) const {
  if (logging_.debug) logging_.debug(line, where);
}

// Only the output is gated: callers build the text either way.
void HotkeyController::logDetailed(std::string_view line, std::source_location where) const {
  if (logging_.debug && logging_.detailed && logging_.detailed()) logging_.debug(line, where);
}

void HotkeyController::fire(const Callback& callback) {
  if (callback) callback();
}

}  // namespace koravo
