// Paints the history list's rows (day titles and entries, as `HistoryRow` lays them out) and turns clicks
// on a row's buttons and link into the row's actions. Entry heights are measured once per width and kept,
// so that laying out a full list again after a change measures only the rows that are new.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QStyledItemDelegate>

class QMouseEvent;

#include "ui/history/history_row.h"

#include <functional>
#include <optional>
#include <unordered_map>

namespace koravo {

class HistoryListModel;

class HistoryRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  struct Hooks {
    // The entry's row with the window's state of it now.
    std::function<HistoryRow(const HistoryEntry&)> rowFor;
    std::function<void(const HistoryEntry&, HistoryRow::Button)> press;
    std::function<void()> openEditSettings;
  };

  HistoryRowDelegate(const HistoryListModel& model, Hooks hooks, QObject* parent = nullptr);

  void setStyle(HistoryRow::Style style);
  const HistoryRow::Style& style() const { return style_; }
  // A day title row's height: a gap above, the title, a gap below.
  int titleHeight(bool first) const;
  // Where the title row draws its title, in the row's coordinates.
  QRect titleRect(const QRect& row, bool first) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A mouse press or release on the row drawn at `rect`: true when it fell on a button or the link, which
  // then acts on the release. The list hands them over before its own handling, which gives a row with
  // open texts no delegate events.
  bool mouseEvent(QMouseEvent* event, const QRect& rect, const QModelIndex& index);
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // The selectable texts of the row under the pointer (`HistoryRowTexts`); none for a title row.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

 private:
  static int widthOf(const QStyleOptionViewItem& option);
  std::optional<HistoryRow::Button> buttonAt(const HistoryRow::Geometry& geometry, QPoint point) const;

  const HistoryListModel& model_;
  Hooks hooks_;
  HistoryRow::Style style_;
  mutable std::unordered_map<Uuid, int> heights_;
  mutable int heightsWidth_ = -1;
  // The button a press went down on, which its release must find again.
  std::optional<std::pair<Uuid, HistoryRow::Button>> pressed_;
};

}  // namespace koravo
