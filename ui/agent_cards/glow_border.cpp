/*
 * Paints a turning gradient ring with a soft halo around its widget's edge. The frame clock only
 * asks for repaints; the angle is computed afresh from the scheduler's wall time at each paint, so
 * no rotation state is stored. The clock runs only while the border is both animated and visible,
 * which the setter and the show and hide events maintain together.
 */
#include "ui/agent_cards/glow_border.h"

#include "KoravoCore/launch/link_flight_path.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace koravo {

namespace {

constexpr double kTurnSeconds = 4;
constexpr double kBorderWidth = 1.6;
constexpr double kGlowWidth = 5;
constexpr double kGlowBlur = 7;
constexpr double kGlowOpacity = 0.55;

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

// Converted once on first use and kept for the life of the program, so painting each frame does
// not rebuild the colours.
const std::array<QColor, 5>& glowGradientQColors() {
  static const std::array<QColor, 5> colours = [] {
    std::array<QColor, 5> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const FlightColor& c = glowGradientColors[i];
      out[i] = QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue));
    }
    return out;
  }();
  return colours;
}

GlowBorder::GlowBorder(Scheduler& scheduler, double cornerRadius, bool animated, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      cornerRadius_(cornerRadius),
      animated_(animated),
      frames_(scheduler, [this] { update(); }) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlowBorder::setAnimated(bool animated) {
  animated_ = animated;
  // Before the widget is shown this leaves the clock stopped; showEvent starts it later.
  followAnimation();
  update();
}

void GlowBorder::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void GlowBorder::followAnimation() {
  if (animated_ && isVisible()) {
    frames_.start();
  } else {
    frames_.stop();
  }
}

// The remainder within one turn becomes a fraction of 360: t = 5 leaves 1 second of 4, which gives
// 90 degrees.
double GlowBorder::angleDegrees(double t, bool animated) {
  if (!animated) return 0;
  return std::fmod(t, kTurnSeconds) / kTurnSeconds * 360.0;
}

double GlowBorder::angleDegrees() const {
  return angleDegrees(secondsSinceReferenceDate(scheduler_.wallNow()), animated_);
}

void GlowBorder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followAnimation();
}

void GlowBorder::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stopped directly, not through followAnimation(): when the window is minimised Qt still reports
  // the widget as visible, and the clock would keep running.
  frames_.stop();
}

void GlowBorder::paintEvent(QPaintEvent*) {
  if (opacity_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  // Centred on the origin because the brush transform below moves it to the widget's centre.
  QConicalGradient gradient(QPointF(0, 0), 0);
  const auto& colours = glowGradientQColors();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Five colours land on the stops 0, 0.25, 0.5, 0.75 and 1.
    gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colours.size() - 1), colours[i]);
  }
  QBrush brush(gradient);
  // Qt's conical gradient runs counter-clockwise: flip it to run clockwise, then turn it about the centre.
  QTransform turn;
  // QTransform applies the last call first: points are flipped, then rotated, then moved. Another
  // order would swing the gradient away from the centre.
  turn.translate(centre.x(), centre.y());
  turn.rotate(angleDegrees());
  turn.scale(1, -1);
  brush.setTransform(turn);

  // The glow: a wide stroke softened by fainter, wider strokes around it, standing in for a blur.
  const QRectF glowRect = QRectF(rect()).adjusted(kGlowWidth / 2, kGlowWidth / 2, -kGlowWidth / 2, -kGlowWidth / 2);
  // The path lies 2.5 inside the edge, so its radius shrinks by as much to keep the corners
  // concentric, but not below zero.
  const QPainterPath glowPath = roundedPath(glowRect, std::max(0.0, cornerRadius_ - kGlowWidth / 2));
  constexpr int kLayers = 4;
  // Runs from the widest, faintest stroke to the narrowest: layer 4 is 12 wide at 0.11 opacity,
  // layer 0 is 5 wide at 0.55, both times the border's opacity. The outer part of the wide strokes
  // is clipped at the widget's edge.
  for (int layer = kLayers; layer >= 0; --layer) {
    const double width = kGlowWidth + kGlowBlur * layer / kLayers;
    painter.setOpacity(opacity_ * kGlowOpacity / (layer + 1));
    painter.strokePath(glowPath, QPen(brush, width));
  }
  // Drops the glow's factor, which the painter would otherwise still apply to the crisp border.
  painter.setOpacity(opacity_);
  const QRectF borderRect =
      QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
  painter.strokePath(roundedPath(borderRect, std::max(0.0, cornerRadius_ - kBorderWidth / 2)),
                     QPen(brush, kBorderWidth));
}

}  // namespace koravo
