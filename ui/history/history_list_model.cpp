/*
 * Keeps the history window's rows and turns each new set of sections into the smallest set of
 * notices it can for the view. setSections() flattens the sections into rows, compares them with
 * the shown ones by key, then removes, inserts and updates in that order. If the surviving rows
 * changed their order, it resets the model instead. The remaining methods only read rows_.
 */
#include "ui/history/history_list_model.h"

#include <iterator>
#include <unordered_set>

namespace koravo {

namespace {

using Row = HistoryListModel::Row;

// What a row is across lists: a day, or an entry.
struct Key {
  bool title;
  WallTime day;
  Uuid id;
  friend bool operator==(const Key&, const Key&) = default;
};
// Hashes just the part that identifies the row; keyOf() leaves the other at its default, so equal
// keys hash alike.
struct KeyHash {
  std::size_t operator()(const Key& key) const noexcept {
    return key.title ? std::hash<WallTime::rep>()(key.day.time_since_epoch().count()) : std::hash<Uuid>()(key.id);
  }
};
// A title is known by its day and not its words: a day that is renamed counts as a changed row,
// not as one removed and one added. An entry is known by its id alone, so an edited text is a
// change too.
Key keyOf(const Row& row) { return row.isTitle() ? Key{true, row.day, {}} : Key{false, {}, row.entry->id}; }

bool sameContent(const Row& a, const Row& b) { return a.title == b.title && a.entry == b.entry; }

}  // namespace

HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: no row has children, so a valid parent gives 0.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& shown = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return QString::fromStdString(shown.isTitle() ? shown.title : shown.entry->text);
    case isTitleRole: return shown.isTitle();
    default: return {};
  }
}

const HistoryEntry* HistoryListModel::entryAt(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= rowCount()) return nullptr;
  const Row& shown = row(index.row());
  return shown.entry ? &*shown.entry : nullptr;
}

QModelIndex HistoryListModel::indexOf(const Uuid& id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->entry && rows_[i]->entry->id == id) return index(static_cast<int>(i));
  }
  return {};
}

// `days` needs at least one element per section, as it is indexed without a check. Keys are
// expected to be unique within a list: two sections with the same day would count as one in the
// sets.
void HistoryListModel::setSections(std::vector<HistoryDaySection> sections, const std::vector<WallTime>& days) {
  std::vector<std::unique_ptr<Row>> next;
  next.reserve(rows_.size() + 1);
  for (std::size_t s = 0; s < sections.size(); ++s) {
    next.push_back(std::make_unique<Row>(Row{days[s], std::move(sections[s].title), std::nullopt}));
    for (HistoryEntry& entry : sections[s].entries) next.push_back(std::make_unique<Row>(Row{days[s], {}, std::move(entry)}));
  }

  std::unordered_set<Key, KeyHash> before(rows_.size());
  std::unordered_set<Key, KeyHash> after(next.size());
  for (const auto& r : rows_) before.insert(keyOf(*r));
  for (const auto& r : next) after.insert(keyOf(*r));
  // The rows both lists hold must stand in the same order; otherwise (never from the store's own changes)
  // the list is shown anew.
  {
    // The shown rows that survive, in their present order. With A B C shown and A C D coming, kept
    // is A C; the new list's known rows, A then C, match it one by one and k ends at 2.
    std::vector<Key> kept;
    for (const auto& r : rows_) {
      if (after.contains(keyOf(*r))) kept.push_back(keyOf(*r));
    }
    std::size_t k = 0;
    bool sameOrder = true;
    for (const auto& r : next) {
      if (!before.contains(keyOf(*r))) continue;
      if (k >= kept.size() || !(kept[k] == keyOf(*r))) {
        sameOrder = false;
        break;
      }
      ++k;
    }
    if (!sameOrder || k != kept.size()) {
      beginResetModel();
      rows_ = std::move(next);
      endResetModel();
      return;
    }
  }

  // Rows that went, a run at a time from the end, so that the earlier rows keep their places.
  for (std::size_t end = rows_.size(); end > 0;) {
    if (after.contains(keyOf(*rows_[end - 1]))) {
      --end;
      continue;
    }
    std::size_t first = end - 1;
    while (first > 0 && !after.contains(keyOf(*rows_[first - 1]))) --first;
    // The view must hear of the removal before the rows go, and the last row counts. With T A B C
    // D shown and B C gone, first is 2 and end is 4, so rows 2 to 3 are announced.
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.begin() + static_cast<std::ptrdiff_t>(end));
    endRemoveRows();
    end = first;
  }

  // Rows that came, a run at a time; rows that stayed take their new content.
  std::vector<std::pair<int, int>> changed;
  // From here rows_ holds only survivors, in the order of `next`, so rows_[at] is the counterpart
  // of next[j] whenever that key was known before.
  std::size_t at = 0;
  for (std::size_t j = 0; j < next.size();) {
    if (before.contains(keyOf(*next[j]))) {
      if (!sameContent(*rows_[at], *next[j])) {
        rows_[at] = std::move(next[j]);
        const int shownAt = static_cast<int>(at);
        // Neighbouring changes join into one range: rows 3 and 4 become (3, 4). Later insertions
        // happen at `at`, behind every range noted so far, so these numbers stay right.
        if (!changed.empty() && changed.back().second == shownAt - 1) {
          changed.back().second = shownAt;
        } else {
          changed.emplace_back(shownAt, shownAt);
        }
      }
      ++at;
      ++j;
      continue;
    }
    std::size_t end = j;
    while (end < next.size() && !before.contains(keyOf(*next[end]))) ++end;
    const auto count = static_cast<int>(end - j);
    beginInsertRows({}, static_cast<int>(at), static_cast<int>(at) + count - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(j)),
                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
    endInsertRows();
    // Steps over the rows just inserted, so that `at` again points to the next survivor.
    at += end - j;
    j = end;
  }
  // Sent last, when all rows are in their final places and the indexes match what the view now
  // holds.
  for (const auto& [first, last] : changed) emit dataChanged(index(first), index(last));
}

}  // namespace koravo
