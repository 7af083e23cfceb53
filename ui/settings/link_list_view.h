// The links tab's list over a LinkListModel: single selection, one painted row per link, every row one
// height, and the rows in sight kept in sight while rows above them come and go. A table of one column
// without headers: its rows are sections of one fixed height, so a row that comes, goes or changes lays
// out nothing else (a list view lays out every row again).
#pragma once

#include <QTableView>

#include <functional>

namespace koravo {

class LinkListModel;

class LinkListView : public QTableView {
 public:
  explicit LinkListView(LinkListModel& model, QWidget* parent = nullptr);

  // Runs `change` of the model and scrolls back to the row that was first in sight, at the same height;
  // a list scrolled to its top stays there, so a link added at the top is seen.
  void keepingPlace(const std::function<void()>& change);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Row height from the delegate for the current font.
  void fitRows();

  LinkListModel& links_;
};

}  // namespace koravo
