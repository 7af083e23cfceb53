// Turns the desktop's raw key traffic into the gestures that drive dictation: push-to-talk holds and
// key combinations, hands-free and launch double taps, chords that switch a capture to a launch mode,
// Esc and typed keys. Repairs modifier releases the monitor never delivered. Main thread only.
#pragma once

#include "KoravoCore/shortcuts/key_event.h"
#include "KoravoCore/shortcuts/key_event_source.h"
#include "KoravoCore/shortcuts/key_shortcut.h"
#include "KoravoCore/shortcuts/voice_launch_mode.h"
#include "KoravoCore/support/clock.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <source_location>
#include <string_view>
#include <utility>
#include <vector>

namespace koravo {

class HotkeyController {
 public:
  using Callback = std::function<void()>;
  using ModeCallback = std::function<void(VoiceLaunchMode)>;
  using KeyCallback = std::function<void(KeyCode)>;

  // Where the controller's "[HK]" lines go, with the place in this controller that wrote them;
  // `detailed` is asked afresh before each detailed line.
  struct Logging {
    std::function<void(std::string_view, std::source_location)> debug;
    std::function<bool()> detailed;
    std::function<void(std::string_view)> system;
  };

  static constexpr Duration holdThreshold = std::chrono::milliseconds(300);
  static constexpr Duration doubleTapWindow = std::chrono::milliseconds(400);
  static constexpr Duration comboTapSuppression = std::chrono::milliseconds(500);
  static constexpr Duration recoveryInterval = std::chrono::milliseconds(250);

  HotkeyController(KeyEventSource& source, Scheduler& scheduler, Logging logging = {});
  ~HotkeyController();
  HotkeyController(const HotkeyController&) = delete;
  HotkeyController& operator=(const HotkeyController&) = delete;

  // Callbacks installed by the owner; start() sets the first five.
  Callback onPushToTalkArm;
  Callback onPushToTalkStart;
  Callback onPushToTalkCancel;
  Callback onPushToTalkStop;
  Callback onHandsFreeToggle;
  ModeCallback onLaunchToggle;
  Callback onEscape;
  Callback onKeyTyped;
  // Held for the agent; no gesture fires them.
  Callback onAgentChord;
  Callback onAgentChordReleased;
  ModeCallback onCaptureModeChanged;

  KeyShortcut pttShortcut = KeyShortcut::hold(keycode::rightOption);
  KeyShortcut hfShortcut = KeyShortcut::doubleTapOf(keycode::rightOption);
  std::optional<KeyShortcut> appShortcut;
  std::optional<KeyShortcut> linkShortcut;
  std::optional<KeyShortcut> searchShortcut;

  // Written by the dictation controller.
  bool isHandsFreeActive = false;
  std::optional<VoiceLaunchMode> activeLaunchToggle;
  bool isEnabled = true;
  std::optional<TimePoint> suppressUntil;

  void start(Callback onArm, Callback onCancel, Callback onStart, Callback onStop, Callback onHandsFree);
  void stop();
  void restart();
  void cancelPendingPushToTalk();

  // Entry of every monitored event.
  void handle(const KeyEvent& event);
  // The periodic check for modifier releases the monitor missed; start() runs it every 0.25 s.
  void recoverMissingRelease();

  std::vector<std::pair<VoiceLaunchMode, KeyShortcut>> launchShortcuts() const;
  // The modifier keys whose presses the shortcuts' gestures take: holds, taps, double taps and both keys
  // of a chord, not the modifier of a key combination (the key after it makes it no lone modifier).
  std::set<KeyCode> gestureModifiers() const;
  std::optional<bool> isPushToTalkKeyHeld() const;

  // False between start() and stop() when the key source refused to install: hotkeys are unavailable.
  bool isMonitoring() const { return monitoring_; }
  bool isStarted() const { return recoveryTimer_.has_value(); }

  VoiceLaunchMode captureMode() const { return captureMode_; }
  const std::optional<KeyShortcut>& captureShortcut() const { return captureShortcut_; }
  bool captureKeyDown() const { return captureKeyDown_; }
  bool pttActive() const { return pttActive_; }
  bool comboPTTActive() const { return comboPTTActive_; }

 private:
  void flagsChanged(const KeyEvent& event);
  void onModDown(KeyCode code, TimePoint timestamp);
  void pttHoldTimerFired(KeyCode code);
  void resumeWaitingHold();
  void handleChord();
  void onModUp(KeyCode code, bool synthetic, TimePoint timestamp);
  bool handleDoubleTap(KeyCode code, std::optional<VoiceLaunchMode> active, TimePoint timestamp);
  void handleKeyDown(const KeyEvent& event);
  void handleKeyUp(const KeyEvent& event);

  std::vector<KeyCode> heldModifiers() const;
  bool isDown(KeyCode code) const;
  const KeyShortcut& currentShortcut() const;
  void clearTap();
  void cancelHoldTimer();
  void scheduleRecoveryTick();
  void log(std::string_view line, std::source_location where = std::source_location::current()) const;
  void logDetailed(std::string_view line, std::source_location where = std::source_location::current()) const;
  static void fire(const Callback& callback);

  KeyEventSource& source_;
  Scheduler& scheduler_;
  Logging logging_;

  bool monitoring_ = false;
  std::optional<TimerId> recoveryTimer_;
  VoiceLaunchMode captureMode_ = VoiceLaunchMode::dictation;
  std::optional<KeyShortcut> captureShortcut_;
  bool captureKeyDown_ = false;
  std::map<KeyCode, TimePoint> pressedAt_;
  std::map<KeyCode, bool> modDown_;
  std::optional<TimerId> pttHoldTimer_;
  // The hold timer's key while its decision waits for key events still on their way.
  std::optional<KeyCode> pttHoldWaiting_;
  bool pttActive_ = false;
  bool comboPTTActive_ = false;
  KeyCode lastTapKeyCode_ = 0;
  std::optional<TimePoint> lastTapTime_;
  std::set<KeyCode> interruptedTaps_;
  std::optional<TimePoint> lastComboTime_;
};

}  // namespace koravo
