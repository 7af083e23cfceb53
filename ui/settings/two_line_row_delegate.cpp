#include "ui/settings/two_line_row_delegate.h"

#include "ui/settings/page_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace koravo {

namespace {

// 6 points at the sides, 3 above and below, 2 between the lines.
constexpr int kSide = 6;
constexpr int kEnd = 3;
constexpr int kBetween = 2;

}  // namespace

const TwoLineRowDelegate::Metrics& TwoLineRowDelegate::metricsFor(const QFont& font) const {
  if (!metrics_ || !(metrics_->font == font)) {
    Metrics m;
    m.font = font;
    m.caption = page::captionFont(font);
    m.lineHeight = QFontMetrics(m.font).height();
    m.captionHeight = QFontMetrics(m.caption).height();
    metrics_ = std::move(m);
  }
  return *metrics_;
}

QSize TwoLineRowDelegate::rowSize(const QStyleOptionViewItem& option, bool secondLine) const {
  const Metrics& m = metricsFor(option.font);
  return {2 * kSide, kEnd + m.lineHeight + (secondLine ? kBetween + m.captionHeight : 0) + kEnd};
}

void TwoLineRowDelegate::drawLine(QPainter* painter, const QRect& rect, const QString& text, const QFont& font) const {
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

void TwoLineRowDelegate::paintLines(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const Lines& lines) const {
  QStyleOptionViewItem panel = option;
  initStyleOption(&panel, index);
  panel.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The selection and hover background, and the keyboard's focus mark on the current row; the view's own
  // item drawing would also lay out a text, an icon and a check box that the row does not have.
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.backgroundColor = option.palette.color(option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled,
                                                 option.state.testFlag(QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }

  const Metrics& m = metricsFor(option.font);
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QPalette::ColorGroup group = !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                     : option.state.testFlag(QStyle::State_Active)  ? QPalette::Normal
                                                                                    : QPalette::Inactive;
  const QRect inner = option.rect.adjusted(kSide, kEnd, -kSide, -kEnd);
  painter->save();
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect firstLine(inner.left(), inner.top(), inner.width(), m.lineHeight);
  drawLine(painter, firstLine, lines.first, m.font);
  if (!lines.second.isEmpty()) {
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    const QRect secondLine(inner.left(), firstLine.bottom() + 1 + kBetween, inner.width(), m.captionHeight);
    drawLine(painter, secondLine, lines.second, m.caption);
  }
  painter->restore();
}

}  // namespace koravo
