#include "ui/settings/link_row_delegate.h"

#include "app/settings/link_list_model.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace koravo {
namespace {

// The settings pages' caption size.
QFont captionFont(const QFont& body) {
  QFont font = body;
  font.setPointSizeF((body.pointSizeF() > 0 ? body.pointSizeF() : 10.0) * 0.85);
  return font;
}

}  // namespace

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
  const QFontMetrics nameMetrics(option.font);
  painter->setFont(option.font);
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect nameLine(area.left(), area.top(), area.width(), nameMetrics.height());
  painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
  const QFont caption = captionFont(option.font);
  const QFontMetrics detailMetrics(caption);
  painter->setFont(caption);
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
  const QRect detailLine(area.left(), nameLine.bottom() + 1 + kSpacing, area.width(), detailMetrics.height());
  painter->drawText(detailLine, Qt::AlignLeft | Qt::AlignVCenter,
                    detailMetrics.elidedText(index.data(LinkListModel::detailRole).toString(), Qt::ElideRight,
                                             area.width()));
  painter->restore();
}

QSize LinkRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // As wide as the list: the texts are cut to fit, never scrolled to.
  const int height = kVerticalMargin + QFontMetrics(option.font).height() + kSpacing +
                     QFontMetrics(captionFont(option.font)).height() + kVerticalMargin;
  return {2 * kHorizontalMargin, height};
}

}  // namespace koravo
