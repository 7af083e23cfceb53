/*
 * Turns the dictation controller's status into what the capsule draws and puts that capsule into
 * the panel. Change signals from the controller, and from the agent when there is one, lead to
 * refresh(), which reads the current values afresh, maps them with hudPresentation() and hands the
 * result to the HUDView base. The agent's card is decided separately, by showsAgentCard(). The
 * presenter builds a new capsule for each show request and switches the window's clicks and
 * keyboard as the card comes, goes or is edited.
 */
#include "ui/hud/recording_hud.h"

#include "KoravoCore/i18n/strings.h"
#include "app/agent/agent_controller.h"
#include "app/insertion/paste_result.h"
#include "ui/hud/hud_panel.h"

namespace koravo {

namespace {

// Gates the mode label, the edit highlight for edit mode and the agent's look, so once the status
// is thinking or done the mode no longer affects those three.
bool carriesMode(const HUDStatus& status) {
  using Kind = HUDStatus::Kind;
  return status.kind == Kind::preparing || status.kind == Kind::listening || status.kind == Kind::noVoice ||
         status.kind == Kind::finalizing;
}

}  // namespace

HUDPresentation hudPresentation(const HUDStatus& status, const AgentLines& agent) {
  using Kind = HUDStatus::Kind;
  using Trailing = HUDPresentation::Trailing;
  HUDPresentation p;
  // The icon travels as a name; a name that matches no Icon falls back to the microphone.
  p.icon = iconFromRawValue(iconName(statusIcon(status))).value_or(Icon::mic);
  p.dimmedIcon = status.kind == Kind::finalizing &&
                 (status.mode == HUDMode::dictation || status.mode == HUDMode::edit);
  if (carriesMode(status)) {
    // Modes without a case get no label. Edit and agent are marked further down instead, by the
    // highlight and the agent's look.
    switch (status.mode) {
      case HUDMode::apps: p.modeLabel = localized("アプリ操作"); break;
      case HUDMode::links: p.modeLabel = localized("リンク呼び出し"); break;
      case HUDMode::search: p.modeLabel = localized("検索"); break;
      default: break;
    }
  }
  switch (status.kind) {
    case Kind::preparing:
      p.trailing = Trailing::text;
      p.text = localized("マイクを準備しています");
      break;
    case Kind::listening: p.trailing = Trailing::bars; break;
    case Kind::noVoice: p.trailing = Trailing::dimmedBars; break;
    case Kind::finalizing: p.trailing = Trailing::flatBars; break;
    case Kind::thinking:
      p.trailing = Trailing::rewriting;
      p.text = localized("書き換えています");
      break;
    case Kind::done:
      // The text of a failure is the outcome's own capsule text, else the short form known for its
      // message, else the full status text. A done status that did not fail leaves the trailing
      // part and the text at their defaults.
      if (status.outcome && status.outcome->kind == HUDOutcome::Kind::failed) {
        p.trailing = Trailing::failure;
        // A long text of ours shows its short form; the screen reader still hears it whole.
        p.text = !status.outcome->capsule.empty()
                     ? status.outcome->capsule
                     : pasteFailureCapsuleText(status.outcome->message).value_or(statusText(status));
      }
      break;
  }
  p.editHighlight = status.kind == Kind::thinking || (carriesMode(status) && status.mode == HUDMode::edit);
  // Set before the agent block, which may replace it with the transcript.
  p.accessibleLabel = statusText(status);
  if (carriesMode(status) && status.mode == HUDMode::agent) {
    p.agentLook = true;
    AgentTranscript::State line;
    // Once the agent has an understanding, it takes the transcript's place on screen, while the
    // accessible label keeps using the transcript itself.
    line.transcript = QString::fromStdString(agent.understanding.value_or(agent.transcript));
    line.noVoice = status.kind == Kind::noVoice;
    if (status.kind == Kind::finalizing) {
      line.progress = QString::fromStdString(agent.progress.value_or(localized("考えています")));
    }
    line.understood = agent.understanding.has_value();
    p.agentTranscript = line;
    if (!agent.transcript.empty()) p.accessibleLabel = agent.transcript;
  }
  return p;
}

bool showsAgentCard(bool hasCard, const std::optional<HUDOutcome>& hudOutcome, DictationController::State state,
                    HUDMode hudMode) {
  using State = DictationController::State;
  // With a card and no outcome, processing gives true in dictation mode but false in edit mode. An
  // outcome still up gives false even when idle.
  return hasCard && !hudOutcome &&
         (state == State::idle || (state == State::processing && hudMode == HUDMode::dictation));
}

RecordingHUD::RecordingHUD(DictationController& controller, QWidget* parent)
    : HUDView(parent), controller_(&controller) {
  connect(&controller, &DictationController::changed, this, &RecordingHUD::refresh);
  connect(&controller, &DictationController::stateChanged, this, &RecordingHUD::refresh);
  // Fills the capsule at once, as the signals only report later changes.
  refresh();
}

RecordingHUD::RecordingHUD(DictationController& controller, AgentController* agent, Scheduler& scheduler,
                           QWidget* parent)
    : HUDView(scheduler, parent), controller_(&controller), agent_(agent) {
  connect(&controller, &DictationController::changed, this, &RecordingHUD::refresh);
  connect(&controller, &DictationController::stateChanged, this, &RecordingHUD::refresh);
  if (agent != nullptr) connect(agent, &AgentController::changed, this, &RecordingHUD::refresh);
  refresh();
}

void RecordingHUD::refresh() {
  // The guarded pointer turns null when the controller is destroyed before this widget.
  if (!controller_) return;
  // The controller's partial text serves as the transcript with or without an agent; the two empty
  // values make hudPresentation() use its fallbacks.
  AgentLines lines{controller_->partialText(), std::nullopt, std::nullopt};
  if (agent_) {
    lines.progress = agent_->progress();
    lines.understanding = agent_->understanding();
  }
  setLevel(controller_->audioLevel());
  setPresentation(hudPresentation(controller_->hudStatus(), lines));
  // Stays null unless the card may show. Null is passed to setCard() too, so every refresh states
  // whether there is a card.
  std::shared_ptr<AgentCardModel> card;
  if (agent_ && showsAgentCard(agent_->hasCard(), controller_->hudOutcome(), controller_->state(),
                               controller_->hudMode())) {
    card = agent_->card();
  }
  // The callbacks hold their own guarded pointer, so a decision made after the agent is gone does
  // nothing.
  QPointer<AgentController> agent = agent_;
  setCard(std::move(card), [agent] { if (agent) agent->resolveDecision(true); },
          [agent] { if (agent) agent->resolveDecision(false); });
}

RecordingHUDPresenter::RecordingHUDPresenter(DictationController& controller, HUDPanel& panel, AgentController* agent,
                                             QObject* parent)
    : QObject(parent), controller_(controller), panel_(panel), agent_(agent) {
  connect(&controller, &DictationController::showHUDRequested, this,
          [this] {
            auto* hud = new RecordingHUD(controller_, agent_, panel_.scheduler());
            panel_.show(hud);
            // The card's buttons take clicks; without a card clicks go to the windows below.
            HUDWindow* window = panel_.window();
            // The raw pointers hold because the connection below has the capsule as sender and the
            // window as context: it ends when either is destroyed.
            const auto follow = [window, hud] { window->setAcceptsClicks(hud->cardView() != nullptr); };
            // The constructor's refresh() may already have set a card, before anyone listened to
            // cardChanged.
            follow();
            connect(hud, &HUDView::cardChanged, window, follow);
          });
  connect(&controller, &DictationController::hideHUDRequested, this, [this] { panel_.hide(); });
  connect(&controller, &DictationController::agentEditingChanged, this, [this](bool editing) {
    HUDWindow* window = panel_.window();
    if (window == nullptr) return;
    // Giving up the keyboard re-shows the window without activation, which hands the focus back.
    window->setAcceptsKeyboard(editing);
    // Comes after setAcceptsKeyboard(), which lifts the flag that refuses focus; the window could
    // not take the keyboard before that.
    if (editing) window->activateWindow();
  });
}

}  // namespace koravo
