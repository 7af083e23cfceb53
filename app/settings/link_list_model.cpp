/*
 * Brings the shown rows into line with a new list of links, by row-wise removes, inserts and
 * change notices where few places differ and by a model reset otherwise. follow first has plan
 * walk both lists without changing anything, picks the way from its counts, then repeats the same
 * merge on rows_ while telling the views. Both walks rest on one strict order, so rowsInOrder_
 * must be true to rows_: reset works it out anew, and the row-wise pass keeps it because it runs
 * only when both lists are in order.
 */
#include "app/settings/link_list_model.h"

#include "app/settings/links_tab_model.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace koravo {
namespace {

using Link = LinkStore::Link;

// The store's order: most used first, then newest. Use count and id together name a row and its place.
bool comesBefore(const Link& a, const Link& b) {
  // Strict, so a link never comes before itself and a repeated row counts as out of order. Count 3
  // with id 7 comes before count 3 with id 5, and both before count 2 with id 9.
  return a.useCount > b.useCount || (a.useCount == b.useCount && a.id > b.id);
}

// The other fields are left out on purpose: a renamed link keeps its row and is only announced as
// changed.
bool samePlace(const Link& a, const Link& b) { return a.id == b.id && a.useCount == b.useCount; }

// How a merge of two lists in the store's order goes: the rows kept in place, and the runs of rows that
// go or come between them. Reads ids and use counts only.
struct Merge {
  bool inOrder = true;
  std::size_t kept = 0;
  std::size_t runs = 0;
};

// For shown ids 5, 4, 3 and new ids 6, 5, 3, all with equal counts, the steps are insert 6, keep
// 5, remove 4, keep 3: kept is 2 and runs is 2.
Merge plan(const std::vector<Link>& shown, const std::vector<Link>& links) {
  Merge merge;
  enum class Step { none, keep, remove, insert } last = Step::none;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < shown.size() || j < links.size()) {
    // Each new link is checked against its predecessor as j reaches it. On a break the counts are
    // partial, so inOrder has to be looked at first.
    if (j > 0 && j < links.size() && !comesBefore(links[j - 1], links[j])) {
      merge.inOrder = false;
      return merge;
    }
    Step step;
    if (i < shown.size() && j < links.size() && samePlace(shown[i], links[j])) {
      step = Step::keep;
      ++merge.kept;
      ++i;
      ++j;
    } else if (j == links.size() || (i < shown.size() && comesBefore(shown[i], links[j]))) {
      step = Step::remove;
      ++i;
    } else {
      step = Step::insert;
      ++j;
    }
    if (step != Step::keep && step != last) ++merge.runs;
    last = step;
  }
  return merge;
}

}  // namespace

LinkListModel::LinkListModel(QObject* parent) : QAbstractListModel(parent) {}

int LinkListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LinkListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const Link& link = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(link.name);
    case idRole:
      return QVariant::fromValue<qlonglong>(link.id);
    case detailRole:
      return QString::fromStdString(LinksTabModel::rowDetail(link));
    default:
      return {};
  }
}

std::optional<int> LinkListModel::rowOf(std::int64_t id) const {
  const auto found = std::find_if(rows_.begin(), rows_.end(), [id](const Link& l) { return l.id == id; });
  if (found == rows_.end()) return std::nullopt;
  return static_cast<int>(found - rows_.begin());
}

std::optional<std::int64_t> LinkListModel::idAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return std::nullopt;
  return rows_[static_cast<std::size_t>(row)].id;
}

void LinkListModel::reset(const std::vector<Link>& links) {
  beginResetModel();
  rows_ = links;
  // Looks for a neighbouring pair that breaks the order; an empty or one-row list has none and
  // counts as in order.
  rowsInOrder_ = std::adjacent_find(rows_.begin(), rows_.end(),
                                    [](const Link& a, const Link& b) { return !comesBefore(a, b); }) == rows_.end();
  endResetModel();
}

void LinkListModel::follow(const std::vector<Link>& links) {
  // Without this, two empty lists would keep no row and so reset the model for nothing.
  if (rows_.empty() && links.empty()) return;
  const Merge merge = rowsInOrder_ ? plan(rows_, links) : Merge{false};
  // Another program's use counts that are no whole numbers put the list in SQLite's order of values.
  if (!merge.inOrder) {
    // An equal list leaves the views alone even when its order rules out the merge.
    if (rows_ != links) reset(links);
    return;
  }
  if (merge.kept == 0 || merge.runs > kMaxRuns) {
    reset(links);
    return;
  }

  std::size_t i = 0;
  std::size_t j = 0;
  // The first row of a run of changed rows not yet announced, -1 for none. The run ends just
  // before i, so with changedFrom 2 and i 5 rows 2 to 4 are announced. This has to happen before
  // rows are removed or inserted, while those numbers still hold.
  int changedFrom = -1;
  const auto announceChanged = [&] {
    if (changedFrom < 0) return;
    emit dataChanged(index(changedFrom), index(static_cast<int>(i) - 1));
    changedFrom = -1;
  };
  while (i < rows_.size() || j < links.size()) {
    if (i < rows_.size() && j < links.size() && samePlace(rows_[i], links[j])) {
      if (rows_[i] != links[j]) {
        if (changedFrom < 0) changedFrom = static_cast<int>(i);
        rows_[i] = links[j];
      } else {
        announceChanged();
      }
      ++i;
      ++j;
      continue;
    }
    announceChanged();
    const auto at = static_cast<int>(i);
    if (j == links.size() || (i < rows_.size() && comesBefore(rows_[i], links[j]))) {
      std::size_t end = i + 1;
      while (end < rows_.size() && (j == links.size() || comesBefore(rows_[end], links[j]))) ++end;
      // Qt takes the last row inclusively and wants this call before the rows change. i stays put,
      // since the next row moves into its place.
      beginRemoveRows({}, at, static_cast<int>(end) - 1);
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i), rows_.begin() + static_cast<std::ptrdiff_t>(end));
      endRemoveRows();
    } else {
      std::size_t end = j + 1;
      while (end < links.size() && (i == rows_.size() || comesBefore(links[end], rows_[i]))) ++end;
      // Three links inserted at row 2 take rows 2 to 4; i then moves to 5, past them, so they are
      // not compared again.
      beginInsertRows({}, at, at + static_cast<int>(end - j) - 1);
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), links.begin() + static_cast<std::ptrdiff_t>(j),
                   links.begin() + static_cast<std::ptrdiff_t>(end));
      endInsertRows();
      i += end - j;
      j = end;
    }
  }
  announceChanged();
}

}  // namespace koravo
