/*
 * Turns saved links into rows of a shared list widget, each with an icon beside two lines of text.
 * The list reports a click by row id, and the block passes that id to the caller's callback as a
 * standard string. Everything is built in the constructor, so different links need a new block.
 */
#include "ui/agent_cards/links_block.h"

#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

namespace {

CardText* lineText(const std::string& value, double size, QFont::Weight weight, const QColor& colour,
                   QWidget* parent) {
  auto* text = new CardText(size, weight, colour, 1, parent);
  text->setText(QString::fromStdString(value));
  // Lets the mouse reach the row beneath; otherwise the text would take the pointer events meant
  // for it.
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  return text;
}

}  // namespace

LinksBlock::LinksBlock(const std::vector<AgentBlock::LinkRow>& rows, std::function<void(const std::string&)> onOpen,
                       QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  CardList::Style style = CardList::cardStyle();
  style.dividerInset = kDividerInset;
  style.rowVerticalPadding = 7;
  list_ = new CardList(
      style,
      [open = std::move(onOpen)](const QString& id) {
        // An empty callback is allowed; a click then does nothing.
        if (open) open(id.toStdString());
      },
      this);
  stack->addWidget(list_);
  for (const auto& link : rows) {
    CardListRow* row = list_->addRow(QString::fromStdString(link.id));
    row->setAccessibleName(QString::fromStdString(link.name));
    auto* symbol = new LucideIcon(Icon::externalLink, 13, row);
    symbol->setForeground(AgentCardPalette::secondary());
    // The 13-point icon gets a 16-point column, the width that kDividerInset counts on.
    symbol->setFixedWidth(16);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centred on the two lines, where the other lists align to the top.
    row->content()->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(lineText(link.name, 12.5, QFont::Medium, AgentCardPalette::text(), row));
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(lineText(link.host, 10.5, QFont::Normal, AgentCardPalette::tertiary(), row));
    // Without a profile the host stands alone in the line.
    if (link.profile) meta->addWidget(lineText(*link.profile, 10.5, QFont::Normal, AgentCardPalette::tertiary(), row));
    // Takes up the spare width so that host and profile stay together at the leading side.
    meta->addStretch(1);
    lines->addLayout(meta);
    row->content()->addLayout(lines, 1);
    // Must follow addLayout(), since setAlignment() only finds a layout that the row already
    // holds.
    row->content()->setAlignment(lines, Qt::AlignVCenter);
  }
  // Without rows there is no empty text: the list stays empty.
}

}  // namespace koravo
