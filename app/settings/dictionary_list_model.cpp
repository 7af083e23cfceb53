/*
 * Mirrors the settings' dictionary in rows of its own by replaying change notices. A notice enters
 * through follow, which queues its steps and hands them to apply one at a time; apply makes each
 * step between Qt's begin and end calls. The settings' list may already be several steps ahead, so
 * nowAt carries a row number through the queue to find where its content stands now, and entryFor
 * copies it. A step that does not fit the rows makes reset copy the whole list instead.
 */
#include "app/settings/dictionary_list_model.h"

#include "app/settings/dictionary_tab_model.h"
#include "app/shell/tandel_settings.h"

#include <iterator>

namespace koravo {

namespace {

int asRow(std::size_t n) { return static_cast<int>(n); }

}  // namespace

DictionaryListModel::DictionaryListModel(TandelSettings& settings, QObject* parent)
    : QAbstractListModel(parent), settings_(settings) {
  const auto& entries = settings_.dictionary();
  rows_.reserve(entries.size());
  for (const auto& entry : entries) rows_.push_back(std::make_unique<DictionaryEntry>(entry));
  connect(&settings_, &TandelSettings::dictionaryRowsChanged, this, &DictionaryListModel::follow);
}

// Qt passes a valid parent to ask for rows beneath an entry; a flat list must answer 0.
int DictionaryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : asRow(rows_.size()); }

QVariant DictionaryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const DictionaryEntry& entry = *rows_[static_cast<std::size_t>(index.row())];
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
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return std::nullopt;
  return rows_[static_cast<std::size_t>(row)]->id;
}

std::optional<int> DictionaryListModel::rowOf(const Uuid& id) const {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row]->id == id) return asRow(row);
  }
  return std::nullopt;
}

// A view told of a step may change the dictionary again and so bring a notice here while apply is
// still running. That inner call only queues its steps and returns; the outer loop takes them in
// order, so one step's begin and end never enclose another's.
void DictionaryListModel::follow(const DictionaryRowChanges& rows) {
  pending_.insert(pending_.end(), rows.begin(), rows.end());
  if (applying_) return;
  applying_ = true;
  while (!pending_.empty()) {
    const auto change = pending_.front();
    // Taken off before apply runs, because nowAt counts everything in the queue as later than the
    // step being told.
    pending_.pop_front();
    apply(change);
  }
  applying_ = false;
}

// Shifts the row through each waiting step in turn. Row 5 with 2 rows inserted at 3 becomes 7, and
// a removal of 1 row at 0 then makes it 6. Had 4 rows been removed from 4 instead, row 5 would be
// among them and there would be no answer.
std::optional<std::size_t> DictionaryListModel::nowAt(std::size_t row) const {
  for (const auto& later : pending_) {
    switch (later.kind) {
      case DictionaryRowChange::Kind::inserted:
        if (row >= later.first) row += later.count;
        break;
      case DictionaryRowChange::Kind::removed:
        if (row >= later.first + later.count) {
          row -= later.count;
        } else if (row >= later.first) {
          return std::nullopt;
        }
        break;
      case DictionaryRowChange::Kind::changed:
        break;
      case DictionaryRowChange::Kind::reset:
        // No row can be followed through a reset, and that step will copy every entry again
        // anyway.
        return std::nullopt;
    }
  }
  if (row >= settings_.dictionary().size()) return std::nullopt;
  return row;
}

std::unique_ptr<DictionaryEntry> DictionaryListModel::entryFor(std::size_t row) const {
  // A row that a later step takes out again is never read as anything but its place: it stays empty.
  const auto at = nowAt(row);
  if (!at) return std::make_unique<DictionaryEntry>();
  return std::make_unique<DictionaryEntry>(settings_.dictionary()[*at]);
}

void DictionaryListModel::reset() {
  beginResetModel();
  // Read after the begin, so a change made by a view reacting to it is already in this copy and
  // its queued step can be dropped.
  const auto& entries = settings_.dictionary();
  rows_.clear();
  rows_.reserve(entries.size());
  for (const auto& entry : entries) rows_.push_back(std::make_unique<DictionaryEntry>(entry));
  // The rows are now the list with every step made so far, told or not.
  pending_.clear();
  endResetModel();
}

void DictionaryListModel::apply(const DictionaryRowChange& change) {
  const std::size_t size = rows_.size();
  // An insertion may start right at the end, but a removal or change needs all its rows to exist:
  // with 5 rows, first 3 and count 2 fit, count 3 does not.
  const bool fits = change.kind == DictionaryRowChange::Kind::inserted ? change.first <= size
                                                                       : change.first + change.count <= size;
  if (change.kind == DictionaryRowChange::Kind::reset || !fits) {
    reset();
    return;
  }
  if (change.count == 0) return;
  const int first = asRow(change.first);
  // Qt wants the last row itself, not the one after it: first 3 and count 2 give 4. A count of 0
  // would put it before the first, hence the return above.
  const int last = asRow(change.first + change.count) - 1;
  // Stays valid across the begin calls, since a nested notice is only queued and does not touch
  // the rows.
  const auto at = rows_.begin() + static_cast<std::ptrdiff_t>(change.first);
  switch (change.kind) {
    case DictionaryRowChange::Kind::inserted: {
      beginInsertRows({}, first, last);
      // Read now, not before: a view's reaction to the begin may have changed the list again.
      std::vector<std::unique_ptr<DictionaryEntry>> added;
      added.reserve(change.count);
      for (std::size_t row = change.first; row < change.first + change.count; ++row) added.push_back(entryFor(row));
      rows_.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
      endInsertRows();
      break;
    }
    case DictionaryRowChange::Kind::removed:
      beginRemoveRows({}, first, last);
      rows_.erase(at, at + static_cast<std::ptrdiff_t>(change.count));
      endRemoveRows();
      break;
    case DictionaryRowChange::Kind::changed:
      for (std::size_t row = change.first; row < change.first + change.count; ++row) {
        // A row that a waiting step takes out keeps its old content until that step is told.
        if (const auto now = nowAt(row)) *rows_[row] = settings_.dictionary()[*now];
      }
      emit dataChanged(index(first), index(last));
      break;
    case DictionaryRowChange::Kind::reset:
      break;
  }
}

}  // namespace koravo
