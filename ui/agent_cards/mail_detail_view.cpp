/*
 * Lays out a single mail from top to bottom: a header with avatar, sender, date and recipient,
 * then the subject, a divider and the body. The constructor reads the mail once and builds every
 * part. Optional parts that the mail lacks are not created, so their pointers stay null and
 * callers must check them.
 */
#include "ui/agent_cards/mail_detail_view.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/avatar.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_dates.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/styled_body.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

MailDetailView::MailDetailView(const AgentBlock::MailDetail& mail, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(new Avatar(mail.from, 30, this), 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* sender = new QHBoxLayout;
  from_ = cardLabel(this, 12.5, QFont::DemiBold, AgentCardPalette::text(), 1, qs(mail.from));
  // The stretch gives the sender the spare width, which pushes the date to the trailing edge.
  sender->addWidget(from_, 1, Qt::AlignVCenter);
  sender->addSpacing(4);
  if (mail.date) {
    date_ = cardLabel(this, 10.5, QFont::Normal, AgentCardPalette::tertiary(), 1,
                      formatCardDate(*mail.date, u"MMMdjmm"));
    // Keeps the date at its full width; when space runs short, the sender's name gives way
    // instead.
    date_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sender->addWidget(date_, 0, Qt::AlignVCenter);
  }
  lines->addLayout(sender);
  // A missing recipient and an empty one are treated alike, so no label without a name appears.
  if (mail.to && !mail.to->empty()) {
    recipient_ = cardLabel(this, 10.5, QFont::Normal, AgentCardPalette::tertiary(), 1,
                           localizedFormat("宛先: %@", {*mail.to}));
    lines->addWidget(recipient_);
  }
  header->addLayout(lines, 1);
  column->addLayout(header);

  subject_ = cardLabel(this, 14, QFont::DemiBold, AgentCardPalette::text(), 0, qs(mail.subject));
  column->addWidget(subject_);
  column->addWidget(new CardDivider(AgentCardPalette::stroke(), 0, this));
  body_ = new StyledBody(mail.body, 13, this);
  column->addWidget(body_);
}

}  // namespace koravo
