/*
 * Shows one permission row and passes a button click on to the callback it was given. The
 * constructor builds the child widgets once; after that setRow stores a changed row and apply
 * derives each widget's look from it, so the stored row is the only state to keep right.
 */
#include "ui/permissions/permission_row_view.h"

#include "app/permissions/permission_rows.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

// Scales the label's current font, so 10 points become 8.5; a second call on the same label would
// shrink it again to about 7.2.
void styleAsCaption(QLabel* label) {
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
}

PermissionRowView::PermissionRowView(PermissionRow row, Perform perform, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), perform_(std::move(perform)) {
  setObjectName(QStringLiteral("permission.row.") + QString::fromUtf8(rawValue(row_.kind).data()));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);

  icon_ = new LucideIcon(Icon::circleDashed, 16, this);
  line->addWidget(icon_, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  title_ = new QLabel(this);
  title_->setTextFormat(Qt::PlainText);
  detail_ = new QLabel(this);
  // Left to itself, a QLabel guesses the format and could render markup found in the text.
  detail_->setTextFormat(Qt::PlainText);
  detail_->setWordWrap(true);
  styleAsCaption(detail_);
  texts->addWidget(title_);
  texts->addWidget(detail_);
  line->addLayout(texts, 1);

  busy_ = new QProgressBar(this);
  // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(48, 8);
  line->addWidget(busy_, 0, Qt::AlignVCenter);

  button_ = new QPushButton(this);
  button_->setObjectName(QStringLiteral("permission.button"));
  line->addWidget(button_, 0, Qt::AlignVCenter);
  connect(button_, &QPushButton::clicked, this, [this] {
    // The row is copied: perform may publish a snapshot that replaces this view.
    const PermissionRow row = row_;
    if (perform_) perform_(row);
  });
  // Called directly, because setRow would see an equal row and return.
  apply();
}

void PermissionRowView::setRow(const PermissionRow& row) {
  if (row == row_) return;
  row_ = row;
  apply();
}

void PermissionRowView::apply() {
  // An unknown state looks the same as a failed one: dashed circle, muted colour.
  const bool ok = row_.ok.value_or(false);
  icon_->setIcon(ok ? Icon::circleCheck : Icon::circleDashed);
  icon_->setForeground(ok ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText));
  title_->setText(QString::fromStdString(row_.title));
  detail_->setText(QString::fromStdString(row_.detail.value_or("")));
  detail_->setVisible(row_.detail.has_value() && !row_.detail->empty());
  busy_->setVisible(row_.working);
  // A working row never shows its button.
  button_->setVisible(!row_.working && row_.button.has_value());
  if (row_.button) button_->setText(QString::fromStdString(buttonTitle(*row_.button)));
}

}  // namespace koravo
