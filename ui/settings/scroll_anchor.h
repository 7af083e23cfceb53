// The row first in sight of a list and how far up its top lies, kept across a change of the rows, so the
// same row comes back at the same height however many rows above it came, went or were read anew. A list
// scrolled to its top stays at its top, so a row added there is seen; when the row itself went, the list
// stays scrolled as far as it was.
#pragma once

#include <QAbstractItemView>
#include <QScrollBar>

#include <functional>
#include <optional>

namespace koravo {

template <typename Key>
class ScrollAnchor {
 public:
  // Remembers the row first in sight of `view` by the key `keyAt` gives its row.
  void take(const QAbstractItemView& view, const std::function<std::optional<Key>(int row)>& keyAt) {
    value_ = view.verticalScrollBar()->value();
    key_.reset();
    if (value_ == 0) return;
    const QModelIndex top = view.indexAt(QPoint(0, 0));
    if (!top.isValid()) return;
    key_ = keyAt(top.row());
    offset_ = -view.visualRect(top).top();
  }

  // Scrolls `view` back to the remembered row, which `rowOf` finds in the changed rows.
  void restore(QAbstractItemView& view, const std::function<std::optional<int>(const Key&)>& rowOf) {
    if (value_ == 0) return;
    // Laid out now, so the scroll range and the row's place take in the change.
    view.doItemsLayout();
    const std::optional<int> row = key_ ? rowOf(*key_) : std::nullopt;
    QScrollBar* scroll = view.verticalScrollBar();
    if (!row) {
      scroll->setValue(value_);
      return;
    }
    view.scrollTo(view.model()->index(*row, 0, view.rootIndex()), QAbstractItemView::PositionAtTop);
    // A list scrolled by items always has its first row in sight whole.
    if (view.verticalScrollMode() == QAbstractItemView::ScrollPerPixel) scroll->setValue(scroll->value() + offset_);
  }

 private:
  int value_ = 0;
  std::optional<Key> key_;
  int offset_ = 0;
};

}  // namespace koravo
