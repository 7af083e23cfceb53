/*
 * Builds small name capsules out of an avatar and a one-line label, and stacks them vertically.
 * The two free functions nest: the row for a missing name wraps a chip made by the same function
 * that serves ordinary names. The widget's constructor does all the work once, then keeps plain
 * pointers to the chips and notes, which their Qt parents own.
 */
#include "ui/agent_cards/flow_chips.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/avatar.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

RoundedBox* inviteeChip(const std::string& avatarName, const std::string& label, bool missing, QWidget* parent) {
  auto* chip = new RoundedBox(-1, missing ? QColor(Qt::transparent) : AgentCardPalette::fill(), parent);
  if (missing) chip->setOutline(AgentCardPalette::stroke(), 1);
  // Maximum keeps the capsule at its content's width, so a short name is not stretched across the
  // card.
  chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(2, 2, 8, 2);
  row->setSpacing(6);
  row->addWidget(new Avatar(avatarName, 18, chip), 0, Qt::AlignVCenter);
  auto* name =
      new CardText(12, QFont::Normal, missing ? AgentCardPalette::tertiary() : AgentCardPalette::text(), 1, chip);
  name->setText(QString::fromStdString(label));
  row->addWidget(name, 1, Qt::AlignVCenter);
  return chip;
}

QWidget* missingInviteeRow(const std::string& name, const std::string& note, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(inviteeChip(name, name, true, line), 0, Qt::AlignVCenter);
  auto* text = new CardText(10, QFont::Normal, AgentCardPalette::tertiary(), 1, line);
  text->setText(QString::fromStdString(note));
  row->addWidget(text, 1, Qt::AlignVCenter);
  return line;
}

FlowChips::FlowChips(const std::vector<std::string>& invitees, const std::vector<std::string>& missing,
                     const std::string& missingNote, QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  for (const auto& name : invitees) {
    chips_.push_back(inviteeChip(name, name, false, this));
    stack->addWidget(chips_.back(), 0, Qt::AlignLeading);
  }
  for (const auto& name : missing) {
    QWidget* row = missingInviteeRow(name, missingNote, this);
    // The chip is a direct child of the row, so the search finds it. Chips of both kinds share one
    // vector: with two invitees and one missing name, notes()[0] belongs to chips()[2].
    chips_.push_back(row->findChild<RoundedBox*>());
    // The chip's own label is a CardText too. The note is created after the chip, so it comes last
    // in the search; creating it earlier would store the wrong text.
    notes_.push_back(row->findChildren<CardText*>().back());
    stack->addWidget(row);
  }
}

}  // namespace koravo
