/*
 * Composes the preview of an outgoing mail and, for a reply, the quotation beneath it. The reply
 * widget embeds the draft widget and hands it the recipient, subject and body, so both cases share
 * one layout. A local helper builds the two labelled rows and returns their texts through
 * reference parameters, which fill the draft's members. All content is set during construction.
 */
#include "ui/agent_cards/mail_draft_block.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace koravo {

namespace {

// A label in the language's label column and a one-line value beside it.
QHBoxLayout* labelledRow(QWidget* parent, std::string_view key, const std::string& value, CardText*& label,
                         CardText*& shown) {
  // The row has no parent yet and belongs to the caller, who must add it to a layout. Both texts
  // are already children of the given widget.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 5, 0, 5);
  row->setSpacing(8);
  label = cardLabel(parent, 11, QFont::Normal, AgentCardPalette::tertiary(), 1, localizedText(key));
  // Both rows use this same width, so their values start at the same position. It is rounded
  // because setFixedWidth() takes whole pixels.
  label->setFixedWidth(static_cast<int>(std::lround(AgentCardPalette::labelWidth())));
  shown = cardLabel(parent, 12, QFont::Medium, AgentCardPalette::text(), 1, qs(value));
  // Texts of different sizes share their baseline when both sit on the row's bottom.
  row->addWidget(label, 0, Qt::AlignBottom);
  row->addWidget(shown, 1, Qt::AlignBottom);
  return row;
}

}  // namespace

MailDraftBlock::MailDraftBlock(const std::string& to, const std::string& subject, const std::string& bodyText,
                               QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box_ = new RoundedBox(10, AgentCardPalette::fill(), this);
  outer->addWidget(box_);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(10, 10, 10, 10);
  // No spacing here, because each row brings 5 of its own padding above and below; the dividers
  // then sit evenly between them.
  column->setSpacing(0);
  column->addLayout(labelledRow(box_, "宛先", to, toLabel_, to_));
  column->addWidget(new CardDivider(AgentCardPalette::stroke(), 0, box_));
  column->addLayout(labelledRow(box_, "件名", subject, subjectLabel_, subject_));
  column->addWidget(new CardDivider(AgentCardPalette::stroke(), 0, box_));
  // The body has no padding of its own, so the gap after the divider is added by hand.
  column->addSpacing(8);
  body_ = cardLabel(box_, 13, QFont::Normal, AgentCardPalette::text(), kBodyLines, qs(bodyText));
  column->addWidget(body_);
}

MailReplyBlock::MailReplyBlock(const AgentBlock::MailReplyDraft& draft, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  draft_ = new MailDraftBlock(draft.to, draft.subject, draft.body, this);
  column->addWidget(draft_);

  // A widget of its own rather than a bare layout, so the whole quotation can be reached or hidden
  // as one.
  quotation_ = new QWidget(this);
  auto* quote = new QVBoxLayout(quotation_);
  // The side margins equal the draft box's inner ones, so the quotation lines up with the text
  // inside the box above.
  quote->setContentsMargins(10, 0, 10, 0);
  quote->setSpacing(3);
  auto* headingRow = new QHBoxLayout;
  headingRow->setSpacing(5);
  headingRow->addWidget(cardIcon(quotation_, Icon::mail, 11, AgentCardPalette::tertiary()), 0, Qt::AlignVCenter);
  heading_ = cardLabel(quotation_, 10.5, QFont::DemiBold, AgentCardPalette::tertiary(), 1, localizedText("元のメール"));
  headingRow->addWidget(heading_, 1, Qt::AlignVCenter);
  quote->addLayout(headingRow);
  // Sender and subject share one line, joined by a middle dot.
  line_ = cardLabel(quotation_, 12, QFont::Medium, AgentCardPalette::secondary(), 1,
                    localizedFormat("%@・%@", {draft.originalFrom, draft.originalSubject}));
  quote->addWidget(line_);
  // An empty line would still take up height and spacing, so the label is left out and
  // originalLine_ stays null.
  if (!draft.originalLine.empty()) {
    originalLine_ = cardLabel(quotation_, 11.5, QFont::Normal, AgentCardPalette::tertiary(), 1, qs(draft.originalLine));
    quote->addWidget(originalLine_);
  }
  column->addWidget(quotation_);
}

}  // namespace koravo
