/*
 * Shows one icon and renders it anew at each paint from the stored size, colour and opacity. With
 * no image kept, a change of palette or screen density is picked up by the next repaint.
 */
#include "ui/icons/lucide_icon.h"

#include "ui/icons/icon_image.h"

#include <QPainter>

#include <cmath>

namespace koravo {

LucideIcon::LucideIcon(Icon icon, double size, QWidget* parent) : QWidget(parent), icon_(icon), size_(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LucideIcon::setIcon(Icon icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void LucideIcon::setIconSize(double size) {
  size_ = size;
  // The size policy is fixed, so the layout has to ask for the new size hint; a repaint alone
  // would leave the old frame.
  updateGeometry();
  update();
}

void LucideIcon::setForeground(std::optional<QColor> colour) {
  foreground_ = std::move(colour);
  update();
}

void LucideIcon::setIconOpacity(double opacity) {
  opacity_ = opacity;
  update();
}

QSize LucideIcon::sizeHint() const {
  // Rounded up so the frame holds the whole icon: 17.5 gives 18.
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void LucideIcon::paintEvent(QPaintEvent*) {
  const QColor colour = foreground_.value_or(palette().color(QPalette::WindowText));
  const QImage image = templateImage(icon_, size_, colour, devicePixelRatioF());
  QPainter painter(this);
  painter.setOpacity(opacity_);
  const QSizeF drawn(size_, size_);
  painter.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), image);
}

}  // namespace koravo
