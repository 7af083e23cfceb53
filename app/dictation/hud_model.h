// What the recording HUD shows: the session's mode, the outcome of a finished session and the status
// at any moment, with each status's text and icon and how long an outcome stays up.
#pragma once

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/support/clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class HUDMode { dictation, edit, apps, links, search, agent };

struct HUDOutcome {
  enum class Kind { failed, inserted, opened, sent, merged, cancelled, undone };
  Kind kind = Kind::inserted;
  std::string message;  // the raw, untranslated reason of `failed`; empty otherwise
  std::string capsule;  // a shorter form of `message` for the capsule's one line; empty: none

  static HUDOutcome failed(std::string message, std::string capsule = {}) {
    return {Kind::failed, std::move(message), std::move(capsule)};
  }
  static HUDOutcome of(Kind kind) { return {kind, {}, {}}; }
  bool operator==(const HUDOutcome&) const = default;
};

struct HUDStatus {
  enum class Kind { preparing, listening, noVoice, finalizing, done, thinking };
  Kind kind = Kind::listening;
  HUDMode mode = HUDMode::dictation;  // for preparing, listening, noVoice, finalizing
  std::optional<HUDOutcome> outcome;  // for done

  static HUDStatus preparing(HUDMode m) { return {Kind::preparing, m, std::nullopt}; }
  static HUDStatus listening(HUDMode m) { return {Kind::listening, m, std::nullopt}; }
  static HUDStatus noVoice(HUDMode m) { return {Kind::noVoice, m, std::nullopt}; }
  static HUDStatus finalizing(HUDMode m) { return {Kind::finalizing, m, std::nullopt}; }
  static HUDStatus done(HUDOutcome o) { return {Kind::done, HUDMode::dictation, std::move(o)}; }
  static HUDStatus thinking() { return {Kind::thinking, HUDMode::dictation, std::nullopt}; }
  bool operator==(const HUDStatus&) const = default;
};

// The line icon at the start of the HUD; `iconName` gives the icon set's file name.
enum class HUDIcon { mic, textCursorInput, externalLink, search, bot, sparkles, check, send, gitMerge, x, undo2,
                     circleAlert };
std::string_view iconName(HUDIcon icon);

// The controller's observable values the status is computed from.
struct HUDInputs {
  enum class State { idle, arming, recording, processing };
  bool waitingToRestartMicrophone = false;
  std::optional<HUDOutcome> hudOutcome;
  State state = State::idle;
  HUDMode hudMode = HUDMode::dictation;
  bool noVoiceYet = false;
  bool hasPCM = false;
  bool isThinking = false;
};

HUDStatus hudStatus(const HUDInputs& inputs);
// In the display language; a failure's message goes through the reason localizer.
std::string statusText(const HUDStatus& status, DisplayLanguage language = DisplayLanguage::System);
HUDIcon statusIcon(const HUDStatus& status);
// How long the HUD stays up after a session ended with this outcome.
Duration hideDelay(const HUDOutcome& outcome);

}  // namespace koravo
