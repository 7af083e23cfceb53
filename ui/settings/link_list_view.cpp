#include "ui/settings/link_list_view.h"

#include "app/settings/link_list_model.h"
#include "ui/settings/link_row_delegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <optional>

namespace koravo {

LinkListView::LinkListView(LinkListModel& model, QWidget* parent) : QTableView(parent), links_(model) {
  setItemDelegate(new LinkRowDelegate(this));
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setShowGrid(false);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab leaves the list, as it leaves any list; a table would walk its cells with it.
  setTabKeyNavigation(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Before the rows come: each height set later is set on every row.
  fitRows();
  setModel(&links_);
}

void LinkListView::fitRows() {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int height = itemDelegate()->sizeHint(option, {}).height();
  verticalHeader()->setMinimumSectionSize(height);
  verticalHeader()->setDefaultSectionSize(height);
}

void LinkListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitRows();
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
