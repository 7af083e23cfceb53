#include "app/settings/dictionary_list_model.h"

#include "app/settings/dictionary_tab_model.h"
#include "app/shell/tandel_settings.h"

namespace koravo {

namespace {

int asRow(std::size_t n) { return static_cast<int>(n); }

}  // namespace

DictionaryListModel::DictionaryListModel(TandelSettings& settings, QObject* parent)
    : QAbstractListModel(parent), settings_(settings), rows_(asRow(settings.dictionary().size())) {
  connect(&settings_, &TandelSettings::dictionaryRowsChanged, this, &DictionaryListModel::follow);
}

int DictionaryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant DictionaryListModel::data(const QModelIndex& index, int role) const {
  const auto& entries = settings_.dictionary();
  if (!index.isValid() || index.row() >= rows_ || static_cast<std::size_t>(index.row()) >= entries.size()) return {};
  const auto& entry = entries[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(entry.term);
    case aliasesRole:
      return entry.aliases.empty() ? QString() : QString::fromStdString(DictionaryTabModel::joinedAliases(entry.aliases));
    case hasAliasesRole:
      return !entry.aliases.empty();
    case Qt::ToolTipRole:
      // Lines too long for the row are cut short there; the tip has them whole.
      return QString::fromStdString(entry.aliases.empty() ? entry.term
                                                          : entry.term + "\n" + DictionaryTabModel::joinedAliases(entry.aliases));
    case idRole:
      return QString::fromStdString(entry.id.toString());
    default:
      return {};
  }
}

std::optional<Uuid> DictionaryListModel::idAt(int row) const {
  const auto& entries = settings_.dictionary();
  if (row < 0 || row >= rows_ || static_cast<std::size_t>(row) >= entries.size()) return std::nullopt;
  return entries[static_cast<std::size_t>(row)].id;
}

void DictionaryListModel::follow(const DictionaryRowChanges& rows) {
  pending_.insert(pending_.end(), rows.begin(), rows.end());
  if (applying_) return;
  applying_ = true;
  while (!pending_.empty()) {
    const auto change = pending_.front();
    pending_.pop_front();
    apply(change);
  }
  applying_ = false;
}

void DictionaryListModel::apply(const DictionaryRowChange& change) {
  // The list has already changed when its notice comes: the views are told in steps, each over the rows
  // the steps before it left, and read an entry only once the steps are done.
  const int first = asRow(change.first);
  const int count = asRow(change.count);
  switch (change.kind) {
    case DictionaryRowChange::Kind::inserted:
      if (count == 0) break;
      beginInsertRows({}, first, first + count - 1);
      rows_ += count;
      endInsertRows();
      break;
    case DictionaryRowChange::Kind::removed:
      if (count == 0) break;
      beginRemoveRows({}, first, first + count - 1);
      rows_ -= count;
      endRemoveRows();
      break;
    case DictionaryRowChange::Kind::changed:
      if (count == 0) break;
      emit dataChanged(index(first), index(first + count - 1));
      break;
    case DictionaryRowChange::Kind::reset:
      // The list as it is now holds the changes still waiting to be told.
      pending_.clear();
      beginResetModel();
      rows_ = asRow(settings_.dictionary().size());
      endResetModel();
      break;
  }
}

}  // namespace koravo
