#include "ui/settings/dictionary_row_delegate.h"

#include "app/settings/dictionary_list_model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace koravo {

namespace {

// As the rows' layout had them: 6 points at the sides, 3 above and below, 2 between the lines.
constexpr int kSide = 6;
constexpr int kEnd = 3;
constexpr int kBetween = 2;
// The caption size of the settings pages (page::Size::caption).
constexpr double kCaptionScale = 0.85;

}  // namespace

DictionaryRowDelegate::Lines DictionaryRowDelegate::linesOf(const QModelIndex& index) {
  return {index.data(Qt::DisplayRole).toString(), index.data(DictionaryListModel::aliasesRole).toString()};
}

const DictionaryRowDelegate::Metrics& DictionaryRowDelegate::metricsFor(const QFont& font) const {
  if (!measured_ || !(font == measuredFont_)) {
    measuredFont_ = font;
    metrics_.body = font;
    metrics_.caption = font;
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    metrics_.caption.setPointSizeF(base * kCaptionScale);
    metrics_.bodyHeight = QFontMetrics(metrics_.body).height();
    metrics_.captionHeight = QFontMetrics(metrics_.caption).height();
    measured_ = true;
  }
  return metrics_;
}

QSize DictionaryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Metrics& m = metricsFor(option.font);
  // Only whether there is a second line: nothing is read or measured of the texts themselves.
  const bool aliases = index.data(DictionaryListModel::hasAliasesRole).toBool();
  const int height = kEnd + m.bodyHeight + (aliases ? kBetween + m.captionHeight : 0) + kEnd;
  // As narrow as can be: the list gives every row its whole width, and cuts the lines to it.
  return {2 * kSide, height};
}

void DictionaryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem panel = option;
  initStyleOption(&panel, index);
  panel.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The selection and hover background, without the default text.
  style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

  const Metrics& m = metricsFor(option.font);
  const Lines lines = linesOf(index);
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  const QRect inner = option.rect.adjusted(kSide, kEnd, -kSide, -kEnd);

  painter->save();
  painter->setFont(m.body);
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect termLine(inner.left(), inner.top(), inner.width(), m.bodyHeight);
  painter->drawText(termLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(m.body).elidedText(lines.term, Qt::ElideRight, inner.width()));
  if (!lines.aliases.isEmpty()) {
    painter->setFont(m.caption);
    QColor secondary = option.palette.color(group, QPalette::PlaceholderText);
    if (selected) secondary = option.palette.color(group, QPalette::HighlightedText);
    painter->setPen(secondary);
    const QRect aliasLine(inner.left(), termLine.bottom() + 1 + kBetween, inner.width(), m.captionHeight);
    painter->drawText(aliasLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(m.caption).elidedText(lines.aliases, Qt::ElideRight, inner.width()));
  }
  painter->restore();
}

}  // namespace koravo
