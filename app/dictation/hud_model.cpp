/*
 * Turns the dictation state into what the HUD shows: a status, then its text, its icon and how
 * long an outcome stays. hudStatus reduces the inputs to one status by a fixed priority, and
 * statusText and statusIcon each read that status without looking at the inputs again. The
 * functions change no shared state, so equal inputs give an equal status. The Japanese literals
 * serve as lookup keys for localization, so editing one also means editing its entry in the string
 * tables.
 */
#include "app/dictation/hud_model.h"

#include "KoravoCore/i18n/reason_localizer.h"

#include <chrono>

namespace koravo {
namespace {

using namespace std::chrono_literals;

std::string_view listeningText(HUDMode mode) {
  switch (mode) {
    case HUDMode::dictation: return "録音しています";
    case HUDMode::edit: return "選択範囲への指示を録音しています";
    case HUDMode::apps: return "アプリ操作を録音しています";
    case HUDMode::links: return "リンク名を録音しています";
    case HUDMode::search: return "検索語を録音しています";
    case HUDMode::agent: return "頼みごとを録音しています";
  }
  // Reached only by a value outside the enumerators. With no default case, the compiler can warn
  // when a new mode is left out of the switch.
  return "録音しています";
}

std::string_view outcomeText(HUDOutcome::Kind kind) {
  switch (kind) {
    case HUDOutcome::Kind::inserted: return "入力しました";
    case HUDOutcome::Kind::opened: return "開きました";
    case HUDOutcome::Kind::sent: return "送信しました";
    case HUDOutcome::Kind::merged: return "マージしました";
    case HUDOutcome::Kind::cancelled: return "録音を捨てました";
    case HUDOutcome::Kind::undone: return "直前の入力を取り消しました";
    // A failure has no fixed text: statusText shows its own message before it would get here.
    case HUDOutcome::Kind::failed: break;
  }
  return {};
}

// Failure messages can hold variable parts, so they go through a ReasonLocalizer and not a plain
// table lookup. Japanese is the source language and is returned unchanged.
std::string localizedReason(const std::string& message, DisplayLanguage language) {
  switch (language) {
    case DisplayLanguage::Japanese: return message;
    case DisplayLanguage::English: {
      // Built on the first English request and reused, since every later call needs the same
      // table.
      static const ReasonLocalizer english(englishStringTable());
      return english.localize(message);
    }
    case DisplayLanguage::System: break;
  }
  return sharedReasonLocalizer().localize(message);
}

HUDIcon modeIcon(HUDMode mode) {
  switch (mode) {
    case HUDMode::dictation: return HUDIcon::mic;
    case HUDMode::edit: return HUDIcon::textCursorInput;
    case HUDMode::apps:
    case HUDMode::links: return HUDIcon::externalLink;
    case HUDMode::search: return HUDIcon::search;
    case HUDMode::agent: return HUDIcon::bot;
  }
  return HUDIcon::mic;
}

}  // namespace

// These strings are identifiers, not display text, and are not localized.
std::string_view iconName(HUDIcon icon) {
  switch (icon) {
    case HUDIcon::mic: return "mic";
    case HUDIcon::textCursorInput: return "text-cursor-input";
    case HUDIcon::externalLink: return "external-link";
    case HUDIcon::search: return "search";
    case HUDIcon::bot: return "bot";
    case HUDIcon::sparkles: return "sparkles";
    case HUDIcon::check: return "check";
    case HUDIcon::send: return "send";
    case HUDIcon::gitMerge: return "git-merge";
    case HUDIcon::x: return "x";
    case HUDIcon::undo2: return "undo-2";
    case HUDIcon::circleAlert: return "circle-alert";
  }
  return "mic";
}

// The order of the tests is the priority. A pending microphone restart hides even a finished
// outcome, and an outcome hides the state: with an outcome set while still processing, the result
// is done.
HUDStatus hudStatus(const HUDInputs& in) {
  if (in.waitingToRestartMicrophone) return HUDStatus::preparing(in.hudMode);
  if (in.hudOutcome) return HUDStatus::done(*in.hudOutcome);
  switch (in.state) {
    case HUDInputs::State::idle:
      // An idle agent session shows as processing, while the other modes show as listening.
      return in.hudMode == HUDMode::agent ? HUDStatus::finalizing(HUDMode::agent) : HUDStatus::listening(in.hudMode);
    case HUDInputs::State::arming: return HUDStatus::preparing(in.hudMode);
    case HUDInputs::State::recording:
      // Tested before `hasPCM`, so the waiting-for-voice status wins even when no audio has
      // arrived. Without that flag, recording reads as preparing until there is audio, then as
      // listening.
      if (in.noVoiceYet) return HUDStatus::noVoice(in.hudMode);
      return in.hasPCM ? HUDStatus::listening(in.hudMode) : HUDStatus::preparing(in.hudMode);
    case HUDInputs::State::processing:
      // Agent mode is tested first, so it never shows the thinking status, whose text speaks of
      // rewriting a selection.
      if (in.hudMode == HUDMode::agent) return HUDStatus::finalizing(HUDMode::agent);
      return in.isThinking ? HUDStatus::thinking() : HUDStatus::finalizing(in.hudMode);
  }
  return HUDStatus::listening(in.hudMode);
}

std::string statusText(const HUDStatus& status, DisplayLanguage language) {
  switch (status.kind) {
    case HUDStatus::Kind::preparing: return localized("マイクを準備しています", language);
    case HUDStatus::Kind::listening: return localized(listeningText(status.mode), language);
    case HUDStatus::Kind::noVoice: return localized("声を待っています", language);
    case HUDStatus::Kind::finalizing: return localized("文字起こしを処理しています", language);
    case HUDStatus::Kind::thinking: return localized("選択範囲を書き換えています", language);
    case HUDStatus::Kind::done:
      // A done status must carry an outcome, because it is dereferenced unchecked here. hudStatus
      // meets this by building done from an outcome that is set.
      if (status.outcome->kind == HUDOutcome::Kind::failed) return localizedReason(status.outcome->message, language);
      return localized(outcomeText(status.outcome->kind), language);
  }
  return {};
}

HUDIcon statusIcon(const HUDStatus& status) {
  switch (status.kind) {
    case HUDStatus::Kind::preparing:
    // Both show the microphone whatever the mode; the mode's own icon appears once listening
    // starts.
    case HUDStatus::Kind::noVoice: return HUDIcon::mic;
    case HUDStatus::Kind::listening:
    case HUDStatus::Kind::finalizing: return modeIcon(status.mode);
    case HUDStatus::Kind::thinking: return HUDIcon::sparkles;
    case HUDStatus::Kind::done: break;
  }
  // Done is the one listed kind that gets here, so the outcome must be set, as in statusText.
  switch (status.outcome->kind) {
    case HUDOutcome::Kind::inserted: return HUDIcon::check;
    case HUDOutcome::Kind::opened: return HUDIcon::externalLink;
    case HUDOutcome::Kind::sent: return HUDIcon::send;
    case HUDOutcome::Kind::merged: return HUDIcon::gitMerge;
    case HUDOutcome::Kind::cancelled: return HUDIcon::x;
    case HUDOutcome::Kind::undone: return HUDIcon::undo2;
    case HUDOutcome::Kind::failed: return HUDIcon::circleAlert;
  }
  return HUDIcon::circleAlert;
}

// Failures stay for 2400 ms, over five times as long as an insertion, which leaves time to read
// the message. The default covers opened, sent, merged, cancelled and undone, and a newly added
// kind would also get 600 ms without a warning.
Duration hideDelay(const HUDOutcome& outcome) {
  switch (outcome.kind) {
    case HUDOutcome::Kind::inserted: return 450ms;
    case HUDOutcome::Kind::failed: return 2400ms;
    default: return 600ms;
  }
}

}  // namespace koravo
