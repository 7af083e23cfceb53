// A container drawn as a rounded rectangle (or a capsule): filled, and optionally outlined inside its
// edge. Its children are laid out by the layout it is given.
#pragma once

#include <QColor>
#include <QWidget>

namespace koravo {

class RoundedBox : public QWidget {
  Q_OBJECT
 public:
  // A negative radius draws a capsule (half the shorter side).
  RoundedBox(double radius, const QColor& fill, QWidget* parent = nullptr);

  void setFill(const QColor& fill);
  void setOutline(const QColor& colour, double lineWidth);
  QColor fill() const { return fill_; }
  QColor outline() const { return outline_; }
  double outlineWidth() const { return outlineWidth_; }
  double radius() const { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
  QColor fill_;
  QColor outline_ = Qt::transparent;
  double outlineWidth_ = 0;
};

}  // namespace koravo
