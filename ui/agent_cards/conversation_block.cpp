/*
 * Lays out the exchange once, in the constructor, in the order given. The user's text sits inside
 * a box that limits its width, while the agent's text is added straight to the stack and can use
 * the full width. The rows only borrow their widgets, which Qt frees with the block.
 */
#include "ui/agent_cards/conversation_block.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

ConversationBlock::ConversationBlock(const std::vector<AgentBlock::ChatLine>& lines, QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  // With 15 lines first is 3; a list of 12 or fewer is shown from its start.
  const std::size_t first = lines.size() > kMaxLines ? lines.size() - kMaxLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const AgentBlock::ChatLine& line = lines[i];
    Row row;
    row.id = line.id;
    row.isMe = line.isMe;
    const QString text = QString::fromStdString(line.text);
    if (line.isMe) {
      row.bubble = new RoundedBox(13, AgentCardPalette::fill(), this);
      row.bubble->setMaximumWidth(kUserBubbleMaxWidth);
      // Maximum keeps the bubble from growing past its size hint, so a short line gets a narrow
      // bubble.
      QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
      policy.setHeightForWidth(true);
      row.bubble->setSizePolicy(policy);
      auto* padding = new QHBoxLayout(row.bubble);
      // At the full 300 pixels these margins leave 278 for the text.
      padding->setContentsMargins(11, 6, 11, 6);
      row.text = new CardText(12.5, QFont::Normal, AgentCardPalette::secondary(), 3, row.bubble);
      row.text->setText(text);
      padding->addWidget(row.text);
      stack->addWidget(row.bubble, 0, Qt::AlignTrailing);
    } else {
      row.text = new CardText(15, QFont::Medium, AgentCardPalette::text(), 0, this);
      row.text->setText(text);
      row.text->setLineSpacing(3);
      stack->addWidget(row.text);
    }
    rows_.push_back(row);
  }
}

}  // namespace koravo
