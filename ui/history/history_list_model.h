// The history window's list as an item model: one row per day title and one per entry, in the order the
// window shows them. A new list is compared with the one shown, and the view is told which rows went,
// which came and which changed, so that a new entry costs the view one row, not the whole list.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QAbstractListModel>

#include "KoravoCore/history/history_day_sections.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class HistoryListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    // True for a day's title row.
    isTitleRole = Qt::UserRole + 1,
  };

  struct Row {
    // A title row: its day's start and title; an entry row: the entry.
    WallTime day;
    std::string title;
    std::optional<HistoryEntry> entry;
    bool isTitle() const { return !entry.has_value(); }
  };

  explicit HistoryListModel(QObject* parent = nullptr);

  // The sections the window shows now; `days`: the start of each section's day, which tells two
  // sections with the same title apart.
  void setSections(std::vector<HistoryDaySection> sections, const std::vector<WallTime>& days);

  const Row& row(int index) const { return *rows_[static_cast<std::size_t>(index)]; }
  // The entry of an entry row; none for a title row or an invalid index.
  const HistoryEntry* entryAt(const QModelIndex& index) const;
  // The row of the entry with `id`, or an invalid index.
  QModelIndex indexOf(const Uuid& id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  // Each row apart, so that a search that takes every other row out moves pointers, not entries.
  std::vector<std::unique_ptr<Row>> rows_;
};

}  // namespace koravo
