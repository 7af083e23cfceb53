/*
 * Stacks rows with dividers and keeps one hover state for them all. Rows refer back to their list:
 * they read style and hover from it and pass enter, leave and release events to it. Callers add
 * the rows first and then call finish(), which puts in the empty text if there are none.
 */
#include "ui/agent_cards/card_list.h"

#include "ui/agent_cards/agent_card_palette.h"

#include "ui/agent_cards/card_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr double kHighlightRadius = 8;

}  // namespace

CardDivider::CardDivider(QColor colour, int leadingInset, int trailingInset, QWidget* parent)
    : QWidget(parent), colour_(colour), inset_(leadingInset), trailing_(trailingInset) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // With a width of 300 and insets of 26 and 6 the rule is 268 wide. A widget narrower than its
  // insets draws nothing instead of getting a negative width.
  painter.fillRect(QRect(inset_, 0, std::max(0, width() - inset_ - trailing_), 1), colour_);
}

// The row is a child of the list and keeps a reference to it, so it must not outlive the list.
CardListRow::CardListRow(CardList& list, QString id, int verticalPadding)
    : QWidget(&list), list_(list), id_(std::move(id)) {
  content_ = new QHBoxLayout(this);
  const int side = list.contentEdge();
  content_->setContentsMargins(side, verticalPadding, side, verticalPadding);
  content_->setSpacing(10);
  setAttribute(Qt::WA_Hover, list.style().opens);
  if (list.style().opens) setCursor(Qt::PointingHandCursor);
}

// Compares ids, not rows, so two rows added with the same id light up together.
bool CardListRow::highlighted() const { return list_.style().opens && list_.hovered() == id_; }

void CardListRow::paintEvent(QPaintEvent*) {
  if (!highlighted()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kHighlightRadius, kHighlightRadius);
  painter.fillPath(path, list_.style().hoverFill);
}

void CardListRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  list_.rowEntered(*this);
}

void CardListRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  list_.rowLeft(*this);
}

void CardListRow::mouseReleaseEvent(QMouseEvent* event) {
  // A tap counts on release, and only inside the row, so dragging off it cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) list_.rowTapped(*this);
}

CardList::Style CardList::cardStyle(QString emptyText) {
  Style style;
  style.emptyText = std::move(emptyText);
  style.emptyColour = AgentCardPalette::secondary();
  style.dividerColour = AgentCardPalette::stroke();
  style.hoverFill = AgentCardPalette::fill();
  return style;
}

CardList::CardList(Style style, std::function<void(const QString&)> onOpen, QWidget* parent)
    : QWidget(parent), style_(std::move(style)), onOpen_(std::move(onOpen)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

CardListRow* CardList::addRow(const QString& id) {
  if (!rows_.isEmpty()) {
    auto* divider = new CardDivider(style_.dividerColour, contentEdge() + style_.dividerInset, contentEdge(), this);
    dividers_ << divider;
    column_->addWidget(divider);
  }
  auto* row = new CardListRow(*this, id, style_.rowVerticalPadding);
  rows_ << row;
  column_->addWidget(row);
  return row;
}

void CardList::finish() {
  // A second call adds no second text. addRow does not take the text away again, so call this
  // after the last row.
  if (!rows_.isEmpty() || empty_ != nullptr) return;
  empty_ = new CardText(13, QFont::Normal, style_.emptyColour, 0, this);
  empty_->setText(style_.emptyText);
  column_->addWidget(empty_);
}

void CardList::rowEntered(const CardListRow& row) {
  if (!style_.opens) return;
  hovered_ = row.id();
  // All rows repaint, since the row that loses the highlight is known only by its id.
  for (auto* r : rows_) r->update();
}

void CardList::rowLeft(const CardListRow& row) {
  // A leave that arrives after the next row's enter must not clear that row's highlight.
  if (!style_.opens || hovered_ != row.id()) return;
  hovered_.reset();
  for (auto* r : rows_) r->update();
}

void CardList::rowTapped(const CardListRow& row) {
  // The callback gets a reference to the row's own id; a handler that deletes the row must copy it
  // first.
  if (style_.opens && onOpen_) onOpen_(row.id());
}

}  // namespace koravo
