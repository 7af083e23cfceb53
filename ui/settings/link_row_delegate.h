// Paints a saved link's row as the links tab lists it: the name, and under it the detail line in the
// caption size and the secondary tone. Every row is two lines high, so the list lays out 10,000 rows
// without asking each for its size.
#pragma once

#include "ui/settings/two_line_row_delegate.h"

namespace koravo {

class LinkRowDelegate : public TwoLineRowDelegate {
 public:
  using TwoLineRowDelegate::TwoLineRowDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace koravo
