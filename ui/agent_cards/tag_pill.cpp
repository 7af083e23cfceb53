/*
 * Puts one small line of text on a capsule, using RoundedBox for the drawing.
 */
#include "ui/agent_cards/tag_pill.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_text.h"

#include <QHBoxLayout>

namespace koravo {

TagPill::TagPill(const std::string& text, QWidget* parent) : RoundedBox(-1, AgentCardPalette::raised(), parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(5, 1, 5, 1);
  label_ = new CardText(9, QFont::DemiBold, AgentCardPalette::secondary(), 1, this);
  label_->setText(QString::fromStdString(text));
  row->addWidget(label_);
  // No wider than its text, and of fixed height, so a roomy layout does not stretch the capsule.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

}  // namespace koravo
