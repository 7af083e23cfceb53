/*
 * Draws three headed groups of rows from one status snapshot and keeps asking for a newer one
 * while visible. Showing the section runs refreshNow, which refreshes the status and schedules its
 * own next run; the status's snapshotChanged signal leads to apply, which hands each group its
 * rows. A row's action goes the other way, through the shared perform callback to the status, with
 * the locale held at that moment. A timer_ of zero means that no run is pending.
 */
#include "ui/permissions/permissions_section.h"

#include "KoravoCore/i18n/strings.h"
#include "app/permissions/permission_rows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace koravo {

PermissionRowGroup::PermissionRowGroup(const std::string& header, PermissionRowView::Perform perform, QWidget* parent)
    : QWidget(parent), perform_(std::move(perform)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  header_ = new QLabel(QString::fromStdString(header), this);
  QFont font = header_->font();
  font.setBold(true);
  header_->setFont(font);
  column->addWidget(header_);
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(10);
  column->addLayout(rowsLayout_);
}

void PermissionRowGroup::setRows(const std::vector<PermissionRow>& rows) {
  // Rows and views are compared by position, so the same kinds in another order count as a change.
  // Keeping the views when only their content differs lets a button survive the steady refreshes.
  // The sizes are compared first, which keeps views_[i] in range.
  bool sameKinds = rows.size() == views_.size();
  for (std::size_t i = 0; sameKinds && i < rows.size(); ++i) sameKinds = views_[i]->row().kind == rows[i].kind;
  if (sameKinds) {
    for (std::size_t i = 0; i < rows.size(); ++i) views_[i]->setRow(rows[i]);
    return;
  }
  // A button of an old row may be the caller: its view goes later, off the screen.
  for (PermissionRowView* view : views_) {
    view->hide();
    rowsLayout_->removeWidget(view);
    view->deleteLater();
  }
  views_.clear();
  for (const PermissionRow& row : rows) {
    auto* view = new PermissionRowView(row, perform_, this);
    rowsLayout_->addWidget(view);
    views_.push_back(view);
  }
}

PermissionsSection::PermissionsSection(PermissionStatus& status, Scheduler& scheduler, std::string locale,
                                       QWidget* parent)
    : QWidget(parent), status_(status), scheduler_(scheduler), locale_(std::move(locale)) {
  setObjectName(QStringLiteral("permissions.section"));
  auto perform = [this](const PermissionRow& row) { status_.perform(row, locale_); };
  auto* column = new QVBoxLayout(this);
  column->setSpacing(18);
  required_ = new PermissionRowGroup(localized("動くのに要るもの"), perform, this);
  language_ = new PermissionRowGroup(localized("AIで使えるもの"), perform, this);
  optional_ = new PermissionRowGroup(localized("頼みごとで使うもの"), perform, this);
  column->addWidget(required_);
  column->addWidget(language_);
  column->addWidget(optional_);
  column->addStretch(1);
  connect(&status_, &PermissionStatus::snapshotChanged, this, &PermissionsSection::apply);
  apply();
}

// The scheduled callback holds a bare this, so a pending run must be cancelled before the section
// goes.
PermissionsSection::~PermissionsSection() { stopRefreshing(); }

void PermissionsSection::apply() {
  const PermissionSnapshot& snapshot = status_.snapshot();
  required_->setRows(requiredRows(snapshot));
  language_->setRows({languageRow(snapshot)});
  const std::vector<PermissionRow> optional = optionalRows(snapshot);
  optional_->setRows(optional);
  // With no optional rows the header would stand alone, so the whole group is hidden.
  optional_->setVisible(!optional.empty());
}

void PermissionsSection::setLocale(const std::string& locale) {
  if (locale == locale_) return;
  locale_ = locale;
  // A stopped loop stays stopped: the new locale is stored and the next show uses it.
  if (timer_ != 0) {
    stopRefreshing();
    startRefreshing();
  }
}

void PermissionsSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (timer_ == 0) startRefreshing();
}

void PermissionsSection::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopRefreshing();
}

void PermissionsSection::startRefreshing() { refreshNow(); }

void PermissionsSection::refreshNow() {
  // The timer that led here has fired, so its id is dropped first.
  timer_ = 0;
  status_.refresh(locale_);
  timer_ = scheduler_.schedule(kRefreshInterval, [this] { refreshNow(); });
}

void PermissionsSection::stopRefreshing() {
  if (timer_ != 0) scheduler_.cancel(timer_);
  timer_ = 0;
}

}  // namespace koravo
