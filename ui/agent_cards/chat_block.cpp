/*
 * Builds the whole thread once, in the constructor: each kept line becomes a column with an
 * optional sender label, a bubble and an optional note. Qt's parent ownership frees these widgets,
 * so the pointers in rows_ are borrowed and last no longer than the block.
 */
#include "ui/agent_cards/chat_block.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/bubble.h"
#include "ui/agent_cards/card_text.h"

#include <QVBoxLayout>

namespace koravo {

ChatBlock::ChatBlock(const std::vector<AgentBlock::ChatLine>& lines, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  // With 35 lines first is 5 and indexes 5 to 34 are shown. The sizes are compared before
  // subtracting because an unsigned difference would wrap for a short thread.
  const std::size_t first = lines.size() > kMaxLines ? lines.size() - kMaxLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const AgentBlock::ChatLine& line = lines[i];
    const Qt::Alignment side = line.isMe ? Qt::AlignTrailing : Qt::AlignLeading;
    Row row;
    row.id = line.id;
    row.column = new QWidget(this);
    auto* column = new QVBoxLayout(row.column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The window's first line is always labelled, even when the hidden line before it had the same sender.
    const bool continues = i > first && !lines[i - 1].isMe && lines[i - 1].sender == line.sender;
    // A line of the user's ends a run, so a sender who goes on after it is labelled again.
    if (!line.isMe && !continues) {
      row.sender = new CardText(10, QFont::DemiBold, AgentCardPalette::tertiary(), 1, row.column);
      row.sender->setText(QString::fromStdString(line.sender));
      column->addWidget(row.sender, 0, side);
    }
    row.bubble = new Bubble(line.text, line.isMe, false, row.column);
    column->addWidget(row.bubble, 0, side);
    if (line.note) {
      row.note = new CardText(10, QFont::Normal, AgentCardPalette::tertiary(), 0, row.column);
      row.note->setText(QString::fromStdString(*line.note));
      column->addWidget(row.note, 0, side);
    }
    stack->addWidget(row.column);
    rows_.push_back(row);
  }
}

}  // namespace koravo
