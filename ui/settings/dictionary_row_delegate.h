// Paints a row of the dictionary list as the tab shows an entry: the term, and below it, when the entry
// has aliases, the aliases line in the caption size and the secondary tone. Rows are one or two lines
// high whatever the text, so laying out ten thousand of them measures no text; a line too long for the
// row is cut short with "…" (the row's tip has it whole).
#pragma once

#include "ui/settings/two_line_row_delegate.h"

namespace koravo {

class DictionaryRowDelegate : public TwoLineRowDelegate {
 public:
  using TwoLineRowDelegate::TwoLineRowDelegate;

  // What a row shows, before it is cut to the row's width.
  struct Lines {
    QString term;
    QString aliases;  // empty: no second line
  };
  static Lines linesOf(const QModelIndex& index);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace koravo
