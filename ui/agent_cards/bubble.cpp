/*
 * Builds one chat message entirely in the constructor. attachmentLabel decides between a one-line
 * outlined chip with an icon and a filled bubble of up to four lines. The chip branch returns
 * early, so the fill and the height-for-width policy are set for text bubbles only.
 */
#include "ui/agent_cards/bubble.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "KoravoCore/agent/attachment_kind.h"
#include "ui/agent_cards/card_text.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>

namespace koravo {

namespace {

QColor whiteAt(double opacity) {
  QColor colour(Qt::white);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

}  // namespace

Bubble::Bubble(const std::string& text, bool isMe, bool outgoing, QWidget* parent)
    : RoundedBox(12, Qt::transparent, parent) {
  setMaximumWidth(kMaxWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 6);
  if (const auto attachment = attachmentLabel(text)) {
    attachment_ = true;
    setOutline(AgentCardPalette::stroke(), 1);
    row->setSpacing(5);
    auto* symbol = new LucideIcon(attachment->symbol, 12, this);
    symbol->setForeground(AgentCardPalette::secondary());
    label_ = new CardText(12, QFont::Normal, AgentCardPalette::secondary(), 1, this);
    label_->setText(QString::fromStdString(attachment->label));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return;
  }
  // outgoing is tested before isMe: an outgoing message gets the 92% white fill and black text
  // whatever isMe says.
  setFill(outgoing ? whiteAt(0.92) : isMe ? whiteAt(0.24) : AgentCardPalette::fill());
  label_ = new CardText(13, QFont::Normal, outgoing ? QColor(Qt::black) : AgentCardPalette::text(), 4, this);
  label_->setText(QString::fromStdString(text));
  row->addWidget(label_);
  // Maximum lets a short message stay as narrow as its text, while the height may grow with the
  // wrapped lines.
  QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

}  // namespace koravo
