/*
 * Paints a ring whose angle and opacity are worked out from the scheduler's wall clock at the
 * moment of painting. The frame clock only asks for repaints; it is started when the widget is
 * shown and stopped when it is hidden. Because nothing is counted from the start, spinners on the
 * same clock turn in step.
 */
#include "ui/agent_cards/comet_spinner.h"

#include <QConicalGradient>
#include <QPainter>

#include <cmath>

namespace koravo {

namespace {

constexpr double kTurnSeconds = 0.9;
constexpr double kTrim = 0.72;
// The arc spans 0.72 * 360 = 259.2 degrees, so the fade reaches full white just before its end.
constexpr double kGradientEndDegrees = 259;

}  // namespace

CometSpinner::CometSpinner(Scheduler& scheduler, double size, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), size_(size), frames_(scheduler, [this] { update(); }) {
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CometSpinner::setReduceMotion(bool reduce) {
  reduceMotion_ = reduce;
  update();
}

void CometSpinner::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

double CometSpinner::rotationDegrees(double t, bool reduceMotion) {
  if (reduceMotion) return 0;
  // At t = 2.0 the remainder is 0.2 s, which gives 0.2 / 0.9 * 360 = 80 degrees.
  return std::fmod(t, kTurnSeconds) / kTurnSeconds * 360.0;
}

double CometSpinner::pulseOpacity(double t, bool reduceMotion) {
  if (!reduceMotion) return 1;
  // The sine's absolute value runs from 0 to 1, so the opacity swings between 0.55 and 1, once in
  // about 1.57 s.
  return std::abs(std::sin(2 * t)) * 0.45 + 0.55;
}

double CometSpinner::now() const { return secondsSinceReferenceDate(scheduler_.wallNow()); }

double CometSpinner::rotationDegrees() const { return rotationDegrees(now(), reduceMotion_); }

double CometSpinner::pulseOpacity() const { return pulseOpacity(now(), reduceMotion_); }

void CometSpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  frames_.start();
}

void CometSpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  frames_.stop();
}

void CometSpinner::paintEvent(QPaintEvent*) {
  const double t = now();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(pulseOpacity(t, reduceMotion_) * opacity_);
  // Turn clockwise on screen, then flip y so that Qt's counter-clockwise angles run clockwise like the ring.
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(rotationDegrees(t, reduceMotion_));
  painter.scale(1, -1);
  QConicalGradient gradient(QPointF(0, 0), 0);
  gradient.setColorAt(0, QColor(255, 255, 255, 0));
  gradient.setColorAt(kGradientEndDegrees / 360.0, QColor(255, 255, 255));
  // White is held past the arc's end, so the round cap there is solid.
  gradient.setColorAt(1, QColor(255, 255, 255));
  QPen pen(QBrush(gradient), 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Half of the 2-pixel pen lies outside the radius: size 16 gives r = 7 and an outer edge at 8.
  const double r = size_ / 2 - 1;
  // Qt counts arc angles in sixteenths of a degree, here 4147.
  painter.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 0, static_cast<int>(std::lround(kTrim * 360 * 16)));
}

}  // namespace koravo
