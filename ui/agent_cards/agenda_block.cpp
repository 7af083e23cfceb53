/*
 * Builds an agenda once, in the constructors: AgendaBlock walks the days, skips those without
 * events and makes an AgendaRow for each event, which sets the times beside a filled card. No code
 * here updates a row afterwards, so changed events need a new block. The widgets belong to their
 * Qt parents; the stored pointers only give access to them.
 */
#include "ui/agent_cards/agenda_block.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_dates.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/agent_cards/tag_pill.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace koravo {

namespace {

CardText* text(const QString& value, double size, QFont::Weight weight, const QColor& colour, QWidget* parent) {
  auto* label = new CardText(size, weight, colour, 1, parent);
  label->setText(value);
  return label;
}

}  // namespace

AgendaRow::AgendaRow(const AgentBlock::AgendaItem& item, QWidget* parent) : QWidget(parent), id_(item.id) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);

  timeColumn_ = new QWidget(this);
  // A fixed width, rather than one that follows the text, keeps the cards of all rows starting at
  // the same x whatever the times are.
  timeColumn_->setFixedWidth(static_cast<int>(std::lround(AgentCardPalette::timeWidth())));
  auto* times = new QVBoxLayout(timeColumn_);
  times->setContentsMargins(0, 0, 0, 0);
  times->setSpacing(0);
  start_ = text(shortTime(item.start), 12, QFont::DemiBold, AgentCardPalette::text(), timeColumn_);
  end_ = text(shortTime(item.end), 10, QFont::Normal, AgentCardPalette::tertiary(), timeColumn_);
  times->addWidget(start_, 0, Qt::AlignTrailing);
  times->addWidget(end_, 0, Qt::AlignTrailing);
  row->addWidget(timeColumn_, 0, Qt::AlignTop);

  card_ = new RoundedBox(8, AgentCardPalette::fill(), this);
  auto* content = new QHBoxLayout(card_);
  content->setContentsMargins(0, 5, 8, 5);
  content->setSpacing(8);
  bar_ = new RoundedBox(1.5, AgentCardPalette::secondary(), card_);
  bar_->setFixedWidth(3);
  // The bar grows with the lines beside it, so it is as tall for a title alone as the card's
  // content, and taller once a second line is added.
  bar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  content->addWidget(bar_);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  title_ = text(QString::fromStdString(item.title), 13, QFont::Medium, AgentCardPalette::text(), card_);
  lines->addWidget(title_);
  // Without a tag or a place there is no second line at all, and both pointers keep their null
  // default.
  if (item.tag || item.location) {
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    if (item.tag) {
      tag_ = new TagPill(*item.tag, card_);
      meta->addWidget(tag_, 0, Qt::AlignVCenter);
    }
    if (item.location) {
      auto* place = new QHBoxLayout;
      place->setSpacing(3);
      auto* pin = new LucideIcon(Icon::mapPin, 10, card_);
      pin->setForeground(AgentCardPalette::tertiary());
      location_ = text(QString::fromStdString(*item.location), 10, QFont::Normal, AgentCardPalette::tertiary(), card_);
      place->addWidget(pin, 0, Qt::AlignVCenter);
      place->addWidget(location_, 1, Qt::AlignVCenter);
      meta->addLayout(place, 1);
    } else {
      // With no place to take the spare width, this stretch does, and the tag stays at the leading
      // edge.
      meta->addStretch(1);
    }
    lines->addLayout(meta);
  }
  content->addLayout(lines, 1);
  row->addWidget(card_, 1);
}

AgendaBlock::AgendaBlock(const std::vector<AgentBlock::AgendaDay>& days, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  std::size_t itemCount = 0;
  for (const auto& day : days) itemCount += day.items.size();
  // Counting events rather than days gives the empty text both for no days and for days that hold
  // nothing.
  if (itemCount == 0) {
    empty_ = text(QString::fromStdString(localized("予定はありません")), 13, QFont::Normal,
                  AgentCardPalette::secondary(), this);
    stack->addWidget(empty_);
  }
  // The header is shown whenever more than one day was asked for, even when only one of them has events.
  const bool headed = days.size() >= 2;
  for (const auto& day : days) {
    // Skipped before its header is made: three days with 2, 0 and 1 events give two headers and
    // three rows.
    if (day.items.empty()) continue;
    auto* group = new QVBoxLayout;
    group->setSpacing(4);
    if (headed) {
      auto* header =
          text(formatCardDate(day.date, u"MMMdEEEE"), 11, QFont::DemiBold, AgentCardPalette::secondary(), this);
      headers_.push_back(header);
      group->addWidget(header);
    }
    for (const auto& item : day.items) {
      auto* row = new AgendaRow(item, this);
      rows_.push_back(row);
      group->addWidget(row);
    }
    stack->addLayout(group);
  }
}

}  // namespace koravo
