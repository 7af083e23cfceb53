// The HUD's five-bar level meter: the middle bar tallest, every bar 3 points at silence or when the
// meter is inactive.
#pragma once

#include <QWidget>

namespace koravo {

class WaveformBars : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBarCount = 5;
  static constexpr double kBarWidth = 3;
  static constexpr double kSpacing = 3;
  static constexpr double kHeight = 18;

  // Height in points of bar `index` (0-4) for a linear amplitude `level`: -55 dBFS or less gives 3,
  // -30 dBFS or more fills the middle bar to 18.
  static double barHeight(int index, float level, bool active);

  explicit WaveformBars(QWidget* parent = nullptr);

  void setLevel(float level, bool active);
  float level() const { return level_; }
  bool isActive() const { return active_; }
  // The row's own opacity on top of any the caller sets: 1 active, 0.35 inactive.
  void setDimmed(bool dimmed);
  double drawnOpacity() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  float level_ = 0;
  bool active_ = false;
  bool dimmed_ = false;
};

}  // namespace koravo
