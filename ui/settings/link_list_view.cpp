#include "ui/settings/link_list_view.h"

#include "app/settings/link_list_model.h"
#include "ui/settings/link_row_delegate.h"

#include <QScrollBar>

#include <optional>

namespace koravo {

LinkListView::LinkListView(LinkListModel& model, QWidget* parent) : QListView(parent), links_(model) {
  setModel(&links_);
  setItemDelegate(new LinkRowDelegate(this));
  // One row's size stands for all: laying out 10,000 rows asks no row but the first.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void LinkListView::keepingPlace(const std::function<void()>& change) {
  std::optional<std::int64_t> first;
  int offset = 0;
  if (verticalScrollBar()->value() > 0) {
    const QModelIndex top = indexAt(QPoint(0, 0));
    first = links_.idAt(top.row());
    offset = -visualRect(top).top();
  }
  change();
  if (!first) return;
  const auto row = links_.rowOf(*first);
  if (!row) return;
  executeDelayedItemsLayout();
  verticalScrollBar()->setValue(verticalScrollBar()->value() + visualRect(links_.index(*row)).top() + offset);
}

}  // namespace koravo
