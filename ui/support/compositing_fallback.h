// Without a compositing manager the see-through pixels of a translucent window show black: a floating panel would put a
// black block over the desktop. Such a window is cut to the shapes it draws (the cut also bounds where it takes
// clicks), and its shapes get a solid backdrop, a neutral grey standing in for the desktop, for their own translucency
// to blend with. With a compositor the window stays exactly as drawn.
#pragma once

#include "platform/ports/desktop_compositing.h"

#include <QColor>
#include <QRegion>

class QPainter;
class QRectF;
class QWidget;

namespace koravo {

class CompositingFallback {
 public:
  static constexpr QColor kBackdrop{128, 128, 128};

  explicit CompositingFallback(DesktopCompositing& compositing) : compositing_(compositing) {}

  // Gives `window`, not yet shown, a visual with an alpha channel only while the desktop composites: without a
  // compositor such a window's see-through pixels are black wherever its shape lags what it drew. A window
  // without one stays cut to its shapes even should a compositor start later. Counts as a check.
  void chooseVisual(QWidget& window);
  bool translucent() const { return translucent_; }

  // Asks the desktop again; a window does so each time it is shown.
  void check() { active_ = !translucent_ || !compositing_.isCompositing(); }
  bool active() const { return active_; }

  // While active cuts `window` to `shape` (an empty shape leaves nothing visible); else takes any cut away.
  void apply(QWidget& window, const QRegion& shape) const;
  // While active fills `shape` with the backdrop; call before the window draws its shapes.
  void paintBackdrop(QPainter& painter, const QRegion& shape) const;

  // The pixels of a rounded rectangle with its bounds rounded inwards to whole pixels: its straight edges take in no
  // pixel that the antialiased shape covers only in part, which would show the backdrop as a light rim.
  static QRegion roundedRegion(const QRectF& rect, double radius);
  // The pixels of a disc less its outermost half pixel, which the antialiased disc covers only in part.
  static QRegion discRegion(double centreX, double centreY, double radius);

 private:
  DesktopCompositing& compositing_;
  bool translucent_ = true;
  bool active_ = false;
};

}  // namespace koravo
