/*
 * Stacks a message bubble above a small localized caption, both built once in the constructor and
 * owned by the widget.
 */
#include "ui/agent_cards/outgoing_block.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/bubble.h"
#include "ui/agent_cards/card_text.h"

#include <QVBoxLayout>

namespace koravo {

OutgoingBlock::OutgoingBlock(const std::string& text, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(3);
  bubble_ = new Bubble(text, true, true, this);
  caption_ = new CardText(10, QFont::Normal, AgentCardPalette::tertiary(), 1, this);
  caption_->setText(QString::fromStdString(localized("送る前")));
  // Trailing alignment keeps both at their own width and switches sides in right-to-left layouts.
  stack->addWidget(bubble_, 0, Qt::AlignTrailing);
  stack->addWidget(caption_, 0, Qt::AlignTrailing);
}

}  // namespace koravo
