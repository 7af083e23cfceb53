// A spinner and a short status text on one line: what the agent is doing now.
#pragma once

#include "KoravoCore/support/clock.h"
#include "ui/agent_cards/card_motion.h"

#include <QString>
#include <QWidget>

namespace koravo {

class CardText;
class CometSpinner;

class ProgressLine : public QWidget {
  Q_OBJECT
 public:
  ProgressLine(Scheduler& scheduler, const QString& label, QWidget* parent = nullptr);

  // A new label fades in over 0.15 s.
  void setLabel(const QString& label);
  QString label() const;
  void setReduceMotion(bool reduce);
  // The whole row's opacity, for its appearance and disappearance. Drawn by the parts themselves: a
  // graphics effect is misplaced by Qt when the row is rendered through a painter (screenshots, or inside
  // another effect).
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }

  CometSpinner* spinner() const { return spinner_; }
  CardText* labelView() const { return label_; }

 private:
  void frame();

  CometSpinner* spinner_ = nullptr;
  CardText* label_ = nullptr;
  EasedValue labelOpacity_;
  double opacity_ = 1;
  FrameClock frames_;
};

}  // namespace koravo
