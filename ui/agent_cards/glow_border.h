// A rounded border stroked with the agent's multicolour gradient and a soft glow; the gradient turns once
// every 4 s while animated and stands at 0° otherwise (then nothing redraws). It takes no clicks.
#pragma once

#include "KoravoCore/support/clock.h"
#include "ui/agent_cards/card_motion.h"

#include <QColor>
#include <QWidget>

#include <array>

namespace koravo {

// The gradient's five colours, the last equal to the first so that a ring closes without a seam.
const std::array<QColor, 5>& glowGradientQColors();

class GlowBorder : public QWidget {
  Q_OBJECT
 public:
  GlowBorder(Scheduler& scheduler, double cornerRadius, bool animated, QWidget* parent = nullptr);

  void setAnimated(bool animated);
  // The whole border's opacity (the glow's own 0.55 included in it).
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  bool animated() const { return animated_; }
  double cornerRadius() const { return cornerRadius_; }

  static double angleDegrees(double t, bool animated);
  double angleDegrees() const;
  const FrameClock& frameClock() const { return frames_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void followAnimation();

  Scheduler& scheduler_;
  double cornerRadius_;
  bool animated_;
  double opacity_ = 1;
  FrameClock frames_;
};

}  // namespace koravo
