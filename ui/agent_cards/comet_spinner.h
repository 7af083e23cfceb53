// A small ring with a fading tail that turns once every 0.9 s, or, with reduced motion, stands still and
// pulses. Its angle comes from the clock on each frame, so it keeps no animation state.
#pragma once

#include "KoravoCore/support/clock.h"
#include "ui/agent_cards/card_motion.h"

#include <QWidget>

namespace koravo {

class CometSpinner : public QWidget {
  Q_OBJECT
 public:
  CometSpinner(Scheduler& scheduler, double size, QWidget* parent = nullptr);

  void setReduceMotion(bool reduce);
  bool reduceMotion() const { return reduceMotion_; }
  // Multiplies the pulse: how a row that holds the spinner fades it in and out.
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }

  // At `t` seconds since the reference date.
  static double rotationDegrees(double t, bool reduceMotion);
  static double pulseOpacity(double t, bool reduceMotion);
  double rotationDegrees() const;
  double pulseOpacity() const;
  const FrameClock& frameClock() const { return frames_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double now() const;

  Scheduler& scheduler_;
  double size_;
  bool reduceMotion_ = false;
  double opacity_ = 1;
  FrameClock frames_;
};

}  // namespace koravo
