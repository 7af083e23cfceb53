#include "ui/settings/dictionary_row_delegate.h"

#include "app/settings/dictionary_list_model.h"

namespace koravo {

DictionaryRowDelegate::Lines DictionaryRowDelegate::linesOf(const QModelIndex& index) {
  return {index.data(Qt::DisplayRole).toString(), index.data(DictionaryListModel::aliasesRole).toString()};
}

QSize DictionaryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Only whether there is a second line: nothing is read or measured of the texts themselves.
  return rowSize(option, index.data(DictionaryListModel::hasAliasesRole).toBool());
}

void DictionaryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  Lines lines = linesOf(index);
  paintLines(painter, option, index, {std::move(lines.term), std::move(lines.aliases)});
}

}  // namespace koravo
