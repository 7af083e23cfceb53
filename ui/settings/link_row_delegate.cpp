#include "ui/settings/link_row_delegate.h"

#include "app/settings/link_list_model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>

namespace koravo {
namespace {

// The settings pages' caption size.
QFont captionFont(const QFont& body) {
  QFont font = body;
  font.setPointSizeF((body.pointSizeF() > 0 ? body.pointSizeF() : 10.0) * 0.85);
  return font;
}

}  // namespace

void LinkRowDelegate::drawLine(QPainter* painter, const QRect& rect, const QString& text, const QFont& font) const {
  const QString key = QString::number(rect.width()) + QChar(u'\x1f') + font.key() + QChar(u'\x1f') + text;
  QStaticText* line = lines_.object(key);
  if (line == nullptr) {
    line = new QStaticText(QFontMetrics(font, painter->device()).elidedText(text, Qt::ElideRight, rect.width()));
    line->setTextFormat(Qt::PlainText);
    line->prepare(QTransform(), font);
    lines_.insert(key, line);
  }
  painter->setFont(font);
  painter->drawStaticText(QPointF(rect.left(), rect.top() + (rect.height() - line->size().height()) / 2), *line);
}

void LinkRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem panel = option;
  initStyleOption(&panel, index);
  panel.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QPalette::ColorGroup group = !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                     : option.state.testFlag(QStyle::State_Active)  ? QPalette::Normal
                                                                                    : QPalette::Inactive;
  const QRect area =
      option.rect.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
  painter->save();
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect nameLine(area.left(), area.top(), area.width(), QFontMetrics(option.font).height());
  drawLine(painter, nameLine, index.data(Qt::DisplayRole).toString(), option.font);
  const QFont caption = captionFont(option.font);
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
  const QRect detailLine(area.left(), nameLine.bottom() + 1 + kSpacing, area.width(), QFontMetrics(caption).height());
  drawLine(painter, detailLine, index.data(LinkListModel::detailRole).toString(), caption);
  painter->restore();
}

QSize LinkRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // As wide as the list: the texts are cut to fit, never scrolled to.
  const int height = kVerticalMargin + QFontMetrics(option.font).height() + kSpacing +
                     QFontMetrics(captionFont(option.font)).height() + kVerticalMargin;
  return {2 * kHorizontalMargin, height};
}

}  // namespace koravo
