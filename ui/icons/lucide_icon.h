// A widget that shows one line icon, stretched to a square of the given size and centred in its frame,
// drawn in the foreground colour of its place.
#pragma once

#include "KoravoCore/icons/icon.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace koravo {

class LucideIcon : public QWidget {
  Q_OBJECT
 public:
  LucideIcon(Icon icon, double size, QWidget* parent = nullptr);

  Icon icon() const { return icon_; }
  void setIcon(Icon icon);
  double iconSize() const { return size_; }
  void setIconSize(double size);
  // None draws in the palette's text colour.
  void setForeground(std::optional<QColor> colour);
  void setIconOpacity(double opacity);
  double iconOpacity() const { return opacity_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  double size_;
  std::optional<QColor> foreground_;
  double opacity_ = 1.0;
};

}  // namespace koravo
