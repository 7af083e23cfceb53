// The permissions overview: what dictation needs, what the language model can use and (when any is
// known) what agent requests use, each as permission rows. While shown it refreshes the shared status
// for its dictation locale every 2 seconds.
#pragma once

#include "KoravoCore/support/clock.h"
#include "app/permissions/permission_status.h"
#include "ui/permissions/permission_row_view.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace koravo {

// A headed group of permission rows, rebuilt when the kinds of its rows change.
class PermissionRowGroup : public QWidget {
  Q_OBJECT
 public:
  PermissionRowGroup(const std::string& header, PermissionRowView::Perform perform, QWidget* parent = nullptr);

  void setRows(const std::vector<PermissionRow>& rows);
  const std::vector<PermissionRowView*>& rowViews() const { return views_; }
  QLabel* headerLabel() const { return header_; }

 private:
  PermissionRowView::Perform perform_;
  QLabel* header_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::vector<PermissionRowView*> views_;
};

class PermissionsSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr Duration kRefreshInterval = std::chrono::seconds(2);

  PermissionsSection(PermissionStatus& status, Scheduler& scheduler, std::string locale, QWidget* parent = nullptr);
  ~PermissionsSection() override;

  // A new dictation locale restarts the refresh loop for it.
  void setLocale(const std::string& locale);
  const std::string& locale() const { return locale_; }

  PermissionRowGroup* requiredGroup() const { return required_; }
  PermissionRowGroup* languageGroup() const { return language_; }
  PermissionRowGroup* optionalGroup() const { return optional_; }
  bool isRefreshing() const { return timer_ != 0; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void apply();
  void startRefreshing();
  void stopRefreshing();
  void refreshNow();

  PermissionStatus& status_;
  Scheduler& scheduler_;
  std::string locale_;
  TimerId timer_ = 0;
  PermissionRowGroup* required_ = nullptr;
  PermissionRowGroup* language_ = nullptr;
  PermissionRowGroup* optional_ = nullptr;
};

}  // namespace koravo
