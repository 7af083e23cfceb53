// One line of the permission list: the state mark, the title with its explanation below, and the row's
// action (a small busy indicator while a check or download runs). It shows a row and knows no status.
#pragma once

#include "app/permissions/permission_status.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace koravo {

class LucideIcon;

class PermissionRowView : public QWidget {
  Q_OBJECT
 public:
  using Perform = std::function<void(const PermissionRow&)>;

  PermissionRowView(PermissionRow row, Perform perform, QWidget* parent = nullptr);

  void setRow(const PermissionRow& row);
  const PermissionRow& row() const { return row_; }

  LucideIcon* stateIcon() const { return icon_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* detailLabel() const { return detail_; }
  QPushButton* button() const { return button_; }
  QProgressBar* busyIndicator() const { return busy_; }

 private:
  void apply();

  PermissionRow row_;
  Perform perform_;
  LucideIcon* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* button_ = nullptr;
  QProgressBar* busy_ = nullptr;
};

// A caption in the secondary style: smaller text in the palette's placeholder colour.
void styleAsCaption(QLabel* label);

}  // namespace koravo
