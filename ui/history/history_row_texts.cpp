/*
 * Makes the labels once from a row's entry and details, and places them later by a geometry
 * measured elsewhere. The constructor only creates them; `place` must then run to give the labels
 * their rectangles and to cut the widget's mask to those rectangles.
 */
#include "ui/history/history_row_texts.h"

#include "ui/history/history_style.h"

#include <QLabel>
#include <QRegion>

namespace koravo {

namespace {

using history_style::qs;

QLabel* selectable(const QString& text, Qt::TextFormat format, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = history_style::label(text, font, colour, parent);
  label->setTextFormat(format);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

HistoryRowTexts::HistoryRowTexts(const HistoryRow& row, const HistoryRow::Style& style, QWidget* parent) : QWidget(parent) {
  const HistoryEntry& entry = row.entry();
  if (!entry.text.empty()) {
    const bool muted = entry.kind == HistoryEntry::Kind::cancelled || entry.kind == HistoryEntry::Kind::failed;
    text_ = selectable(qs(entry.text), Qt::PlainText, style.body, muted ? style.secondary : style.primary, this);
    text_->setObjectName("text");
  }
  for (const HistoryRow::Detail& detail : row.details()) {
    // Label and value are escaped before they go into the rich text, so an angle bracket in them
    // shows as typed. The line-break tags go in after the escaping, or they would show as text
    // themselves.
    QLabel* line = selectable(
        QStringLiteral("<span style=\"color:%1\">%2&nbsp;&nbsp;</span><span style=\"color:%3\">%4</span>")
            .arg(style.tertiary.name(QColor::HexArgb), qs(detail.label).toHtmlEscaped(), style.secondary.name(QColor::HexArgb),
                 qs(detail.value).toHtmlEscaped().replace('\n', "<br>")),
        Qt::RichText, style.callout, style.secondary, this);
    line->setObjectName("detail");
    details_.push_back(line);
  }
}

void HistoryRowTexts::place(const HistoryRow::Geometry& geometry) {
  QRegion texts;
  if (text_ != nullptr) {
    text_->setGeometry(geometry.text);
    texts += geometry.text;
  }
  // Stops at the shorter of the two lists: a label without a rectangle is not moved and stays
  // outside the mask.
  for (std::size_t i = 0; i < details_.size() && i < geometry.details.size(); ++i) {
    details_[i]->setGeometry(geometry.details[i]);
    texts += geometry.details[i];
  }
  // Only the texts take the pointer; the row's buttons and link lie outside them.
  setMask(texts);
}

}  // namespace koravo
