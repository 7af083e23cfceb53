#include "ui/support/compositing_fallback.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRectF>
#include <QWidget>

#include <cmath>

namespace koravo {

void CompositingFallback::chooseVisual(QWidget& window) {
  translucent_ = compositing_.isCompositing();
  active_ = !translucent_;
  window.setAttribute(Qt::WA_TranslucentBackground, translucent_);
}

void CompositingFallback::apply(QWidget& window, const QRegion& shape) const {
  if (!active_) {
    if (!window.mask().isEmpty()) window.clearMask();
    return;
  }
  // Qt takes an empty mask for no mask at all, which would show the whole window: a pixel outside it stands for
  // nothing.
  window.setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
}

void CompositingFallback::paintBackdrop(QPainter& painter, const QRegion& shape) const {
  if (!active_ || shape.isEmpty()) return;
  painter.save();
  painter.setClipRegion(shape);
  painter.fillRect(shape.boundingRect(), kBackdrop);
  painter.restore();
}

QRegion CompositingFallback::roundedRegion(const QRectF& rect, double radius) {
  const double left = std::ceil(rect.left());
  const double top = std::ceil(rect.top());
  const double right = std::floor(rect.right());
  const double bottom = std::floor(rect.bottom());
  if (right <= left || bottom <= top) return {};
  QPainterPath path;
  path.addRoundedRect(QRectF(left, top, right - left, bottom - top), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

QRegion CompositingFallback::discRegion(double centreX, double centreY, double radius) {
  // A pixel whose centre lies half a pixel inside the edge is all but covered.
  const double inner = radius - 0.5;
  if (inner <= 0) return {};
  QPainterPath path;
  path.addEllipse(QPointF(centreX, centreY), inner, inner);
  return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace koravo
