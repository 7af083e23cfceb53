// The live line of what the user says to the agent (a placeholder while nothing is heard) and, below it,
// the progress line while the agent works. White on the panel's dark background.
#pragma once

#include "KoravoCore/support/clock.h"
#include "ui/agent_cards/card_motion.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace koravo {

class CardText;
class ProgressLine;

class AgentTranscript : public QWidget {
  Q_OBJECT
 public:
  struct State {
    QString transcript;
    bool noVoice = false;
    std::optional<QString> progress;
    bool understood = false;
    bool operator==(const State&) const = default;
  };

  // Longer transcripts keep only their end, after "…".
  static constexpr int kShownCharacters = 130;

  explicit AgentTranscript(Scheduler& scheduler, QWidget* parent = nullptr);

  void setState(const State& state);
  const State& state() const { return state_; }
  void setReduceMotion(bool reduce);
  // The whole view's opacity, for its appearance and disappearance; its parts draw it themselves.
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }

  // The utterance line's text: the transcript (its last 130 characters after "…" when longer) or the
  // placeholder.
  static QString utteranceText(const State& state);
  // 0.6 while the agent works on a request it has not understood yet, else 1 (the target of the fade).
  static double lineOpacity(const State& state);

  CardText* utteranceView() const { return utterance_; }
  // Absent while no progress is shown (after its fade-out).
  ProgressLine* progressView() const { return progress_; }
  // The opacity the line is drawn at now (line opacity times the placeholder's own 0.55).
  double shownLineOpacity() const;
  double progressOpacity() const { return progressOpacity_.value(); }
  // The words before the last change while they fade out; hidden otherwise.
  CardText* previousUtteranceView() const { return previous_; }

 private:
  void frame();
  void startFrames();

  Scheduler& scheduler_;
  State state_;
  bool reduceMotion_ = false;
  double opacity_ = 1;
  CardText* utterance_ = nullptr;
  ProgressLine* progress_ = nullptr;
  EasedValue lineOpacity_;
  EasedValue progressOpacity_;
  EasedValue textChange_;  // a new text's cross-fade with the one before: 0 when it starts, 1 once done
  CardText* previous_ = nullptr;
  double previousOpacity_ = 0;
  FrameClock frames_;
};

}  // namespace koravo
