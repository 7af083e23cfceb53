// The links tab's list over a LinkListModel: single selection, one painted row per link, every row one
// height, and the rows in sight kept in sight while rows above them come and go.
#pragma once

#include <QListView>

#include <functional>

namespace koravo {

class LinkListModel;

class LinkListView : public QListView {
 public:
  explicit LinkListView(LinkListModel& model, QWidget* parent = nullptr);

  // Runs `change` of the model and scrolls back to the row that was first in sight, at the same height;
  // a list scrolled to its top stays there, so a link added at the top is seen.
  void keepingPlace(const std::function<void()>& change);

 private:
  LinkListModel& links_;
};

}  // namespace koravo
