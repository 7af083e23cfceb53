#include "ui/settings/link_list_view.h"

#include "app/settings/link_list_model.h"
#include "ui/settings/link_row_delegate.h"
#include "ui/settings/scroll_anchor.h"

#include <QEvent>
#include <QHeaderView>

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
  ScrollAnchor<std::int64_t> anchor;
  anchor.take(*this, [this](int row) { return links_.idAt(row); });
  change();
  anchor.restore(*this, [this](std::int64_t id) { return links_.rowOf(id); });
}

}  // namespace koravo
