/*
 * Paints the rounded background and the optional outline of a container, anew from its fields at
 * each paint; the setters store a value and ask for a repaint.
 */
#include "ui/agent_cards/rounded_box.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace koravo {

RoundedBox::RoundedBox(double radius, const QColor& fill, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedBox::setFill(const QColor& fill) {
  fill_ = fill;
  update();
}

void RoundedBox::setOutline(const QColor& colour, double lineWidth) {
  outline_ = colour;
  outlineWidth_ = lineWidth;
  update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect());
  // Worked out from the current size, so a capsule stays one when resized: 40 by 16 gives a radius
  // of 8.
  const double radius = radius_ < 0 ? std::min(bounds.width(), bounds.height()) / 2 : radius_;
  if (fill_.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(bounds, radius, radius);
  }
  if (outlineWidth_ > 0 && outline_.alpha() > 0) {
    // Stroked inside the edge: the line's outer side lies on the bounds.
    const double half = outlineWidth_ / 2;
    QPen pen(outline_, outlineWidth_);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The path's corners shrink with it: a radius of 10 with a line of 2 gives 9, so that the
    // outer side keeps a radius of 10. A radius below half the line stops at 0.
    const double inner = std::max(0.0, radius - half);
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), inner, inner);
  }
}

}  // namespace koravo
