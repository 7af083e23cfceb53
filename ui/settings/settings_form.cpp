/*
 * Builds the widgets that settings tabs share and hands each back to the caller for wiring. A page
 * gives out a layout for sections, a section holds a layout for rows, and the row helpers append
 * to whichever layout they are given. Widgets made without a parent get one from Qt once their
 * layout belongs to a widget.
 */
#include "ui/settings/settings_form.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/permissions/permission_row_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace koravo::settings_form {

QString text(std::string_view japanese) { return QString::fromStdString(localized(japanese)); }

// Content follows the viewport's width, so only vertical scrolling is needed. The layout is set on
// the content before setWidget, as QScrollArea expects.
QWidget* makePage(QWidget* parent, QVBoxLayout*& sections) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  sections = new QVBoxLayout(content);
  sections->setContentsMargins(16, 12, 16, 16);
  sections->setSpacing(12);
  scroll->setWidget(content);
  return scroll;
}

QGroupBox* addSection(QVBoxLayout* sections, const QString& title, const char* objectName) {
  auto* box = new QGroupBox(title);
  box->setObjectName(QString::fromLatin1(objectName));
  auto* rows = new QVBoxLayout(box);
  rows->setSpacing(6);
  sections->addWidget(box);
  return box;
}

// The unchecked cast holds only for boxes whose layout is a QVBoxLayout, as addSection makes them.
QVBoxLayout* rowsOf(QGroupBox* section) { return static_cast<QVBoxLayout*>(section->layout()); }

QCheckBox* addSwitch(QLayout* rows, const QString& title, const char* objectName) {
  auto* box = new QCheckBox(title);
  box->setObjectName(QString::fromLatin1(objectName));
  rows->addWidget(box);
  return box;
}

QComboBox* addPicker(QLayout* rows, const QString& title, const char* objectName) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  auto* label = new QLabel(title, row);
  label->setObjectName(QString::fromLatin1(objectName) + QStringLiteral(".title"));
  auto* combo = new QComboBox(row);
  combo->setObjectName(QString::fromLatin1(objectName));
  // Room for the focus ring, which the row holds and would cut where the picker meets its edges.
  const int ring = std::max(combo->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, combo),
                            combo->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, combo));
  layout->setContentsMargins(0, ring, ring, ring);
  label->setBuddy(combo);
  layout->addWidget(label);
  layout->addStretch(1);
  layout->addWidget(combo);
  rows->addWidget(row);
  return combo;
}

void styleAsCaption(QLabel* label) {
  // The qualified name reaches the function in the outer namespace; unqualified, this would call
  // itself.
  koravo::styleAsCaption(label);
  label->setWordWrap(true);
}

// The size is relative to the label's current font, so a 10 pt label becomes 8.5 pt and a second
// call would shrink it again.
void styleAsError(QLabel* label) {
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(200, 30, 30));
  label->setPalette(palette);
  label->setWordWrap(true);
}

QLabel* addCaption(QLayout* rows, const QString& text, const char* objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(objectName));
  styleAsCaption(label);
  rows->addWidget(label);
  return label;
}

// Starts empty and hidden; the caller sets the text and shows it when there is something to
// report.
QLabel* addError(QLayout* rows, const char* objectName) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromLatin1(objectName));
  styleAsError(label);
  label->hide();
  rows->addWidget(label);
  return label;
}

}  // namespace koravo::settings_form
