/*
 * Paints a row of bars whose heights follow the last level handed in. The setters only store state
 * and ask for a repaint, and the painting works out every height from that state, so nothing moves
 * between calls.
 */
#include "ui/hud/waveform_bars.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace koravo {

double WaveformBars::barHeight(int index, float level, bool active) {
  if (!active) return 3;
  float amplitude = 0;
  // The logarithm needs a positive level; zero keeps the amplitude at 0.
  if (level > 0) {
    // Maps -55 to -30 dBFS onto 0 to 1. A level of 0.01 is -40 dBFS, so x is 0.6 and the amplitude
    // 9: the middle bar is 12 high, the outermost 0.45 * 9 + 3 = 7.05.
    const float x = (20.0F * std::log10(level) + 55.0F) / 25.0F;
    amplitude = x >= 1 ? 15.0F : 15.0F * std::max(x, 0.0F);
  }
  return (1.0 - 0.275 * std::abs(index - 2)) * static_cast<double>(amplitude) + 3.0;
}

WaveformBars::WaveformBars(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
}

void WaveformBars::setLevel(float level, bool active) {
  level_ = level;
  active_ = active;
  update();
}

void WaveformBars::setDimmed(bool dimmed) {
  dimmed_ = dimmed;
  update();
}

double WaveformBars::drawnOpacity() const { return (active_ ? 1.0 : 0.35) * (dimmed_ ? 0.45 : 1.0); }

QSize WaveformBars::sizeHint() const {
  return {static_cast<int>(kBarCount * kBarWidth + (kBarCount - 1) * kSpacing), static_cast<int>(kHeight)};
}

void WaveformBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(drawnOpacity());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  for (int i = 0; i < kBarCount; ++i) {
    const double h = barHeight(i, level_, active_);
    // Centred in whatever height the row gives the meter (taller in the agent's look).
    const QRectF bar(i * (kBarWidth + kSpacing), (height() - h) / 2, kBarWidth, h);
    painter.drawRoundedRect(bar, kBarWidth / 2, kBarWidth / 2);
  }
}

}  // namespace koravo
