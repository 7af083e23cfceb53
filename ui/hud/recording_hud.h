// The recording HUD: the capsule drawing the dictation controller's HUD status, shown in the HUD panel
// when the controller asks for it and hidden when it asks again. With a voice agent attached it also
// draws what the agent publishes: its transcript and progress while it works and its card.
#pragma once

#include "app/dictation/dictation_controller.h"
#include "app/dictation/hud_model.h"
#include "ui/hud/hud_view.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

namespace koravo {

class AgentController;
class HUDPanel;

// The agent's lines the capsule shows for a status of the agent's mode.
struct AgentLines {
  std::string transcript;
  std::optional<std::string> progress;
  std::optional<std::string> understanding;
};

// What the capsule shows for a status, in the display language.
HUDPresentation hudPresentation(const HUDStatus& status, const AgentLines& agent = {});

// Whether the agent's card is shown: only while no outcome is up and no session of its own is on the
// HUD (idle, or a plain dictation being processed).
bool showsAgentCard(bool hasCard, const std::optional<HUDOutcome>& hudOutcome, DictationController::State state,
                    HUDMode hudMode);

// A capsule that follows the controller's observable values and, when given one, the agent's.
class RecordingHUD : public HUDView {
  Q_OBJECT
 public:
  explicit RecordingHUD(DictationController& controller, QWidget* parent = nullptr);
  RecordingHUD(DictationController& controller, AgentController* agent, Scheduler& scheduler,
               QWidget* parent = nullptr);

  void refresh();

 private:
  QPointer<DictationController> controller_;
  QPointer<AgentController> agent_;
};

// Puts a new recording HUD into the panel on every show request and hides the panel on every hide. The agent,
// when given, is the one attached to the controller.
class RecordingHUDPresenter : public QObject {
  Q_OBJECT
 public:
  RecordingHUDPresenter(DictationController& controller, HUDPanel& panel, AgentController* agent = nullptr,
                        QObject* parent = nullptr);

 private:
  DictationController& controller_;
  HUDPanel& panel_;
  QPointer<AgentController> agent_;
};

}  // namespace koravo
