// The saved links as the links tab's list shows them: one row per link in the store's order, made equal
// to each new list of the store by telling the views which rows went, came or changed, so a view of
// 10,000 links redraws what changed and no more. Main thread.
#pragma once

#include "KoravoCore/links/link_store.h"

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <vector>

namespace koravo {

class LinkListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    // The link's id (qlonglong).
    idRole = Qt::UserRole,
    // The row's second line, LinksTabModel::rowDetail.
    detailRole,
  };

  explicit LinkListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // The name (display and accessible text), the id and the detail line.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  const std::vector<LinkStore::Link>& links() const { return rows_; }
  std::optional<int> rowOf(std::int64_t id) const;
  std::optional<std::int64_t> idAt(int row) const;

  // Makes the rows equal to `links`. A list in the store's order (most used first, then newest) is
  // matched row by row: rows that went are removed, new ones inserted, changed ones announced; a link
  // whose use count moved is removed at its old place and inserted at its new one. Only a list that
  // shares no row with the shown one, that is not in that order, or that differs in too many places
  // for row-wise steps to be cheaper, resets the model.
  void follow(const std::vector<LinkStore::Link>& links);

  // Past this many separate runs of removed or inserted rows a change resets the model: each run moves
  // the rows after it once.
  static constexpr std::size_t kMaxRuns = 32;

 private:
  void reset(const std::vector<LinkStore::Link>& links);

  std::vector<LinkStore::Link> rows_;
  // Whether the rows are in the store's order, so a change can be matched row by row.
  bool rowsInOrder_ = true;
};

}  // namespace koravo
