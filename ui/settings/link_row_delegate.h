// Paints a saved link's row as the links tab lists it: the name, and under it the detail line in the
// caption size and the secondary tone, each on one line and cut short with an ellipsis. Every row is
// one height, so the list lays out 10,000 rows without asking each for its size.
#pragma once

#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace koravo {

class LinkRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int kHorizontalMargin = 6;
  static constexpr int kVerticalMargin = 3;
  static constexpr int kSpacing = 2;

 private:
  // Draws `text` on one line of `rect`, cut short with an ellipsis when it does not fit.
  void drawLine(QPainter* painter, const QRect& rect, const QString& text, const QFont& font) const;

  // The lines drawn lately, laid out once: a list repainted after a change elsewhere shapes no text again.
  mutable QCache<QString, QStaticText> lines_{256};
};

}  // namespace koravo
