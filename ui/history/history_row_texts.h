// The texts of the row under the pointer as labels a user can select with the mouse, laid over the row
// where the list draws them. Only the one row has them: the list opens them over the row the pointer
// enters and closes them when it leaves. Clicks outside the texts reach the row's buttons and link.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QWidget>

#include "ui/history/history_row.h"

#include <vector>

class QLabel;

namespace koravo {

class HistoryRowTexts : public QWidget {
  Q_OBJECT
 public:
  HistoryRowTexts(const HistoryRow& row, const HistoryRow::Style& style, QWidget* parent = nullptr);

  // Puts each label where the row draws its text, in the row's coordinates.
  void place(const HistoryRow::Geometry& geometry);

  QLabel* text() const { return text_; }
  const std::vector<QLabel*>& details() const { return details_; }

 private:
  QLabel* text_ = nullptr;
  std::vector<QLabel*> details_;
};

}  // namespace koravo
