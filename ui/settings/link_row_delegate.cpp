/*
 * Hands a row's display text and detail role to the shared two-line painter, and sizes rows from
 * the option alone, so an empty index works.
 */
#include "ui/settings/link_row_delegate.h"

#include "app/settings/link_list_model.h"

namespace koravo {

void LinkRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  paintLines(painter, option, index, {index.data(Qt::DisplayRole).toString(), index.data(LinkListModel::detailRole).toString()});
}

QSize LinkRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const { return rowSize(option, true); }

}  // namespace koravo
