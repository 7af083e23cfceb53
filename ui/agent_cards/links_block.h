// Saved links as a list: a row per link with its name, host and browser profile; a click anywhere in a
// row opens that link. The row under the pointer is highlighted. No rows draw nothing at all.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "ui/agent_cards/card_list.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace koravo {

class LinksBlock : public QWidget {
  Q_OBJECT
 public:
  // The highlight reaches this far beyond the text on both sides; the block's own rectangle includes it.
  static constexpr int kHighlightOverhang = CardList::kRowSidePadding;
  // The divider starts under the name, past the 16-point icon column and its 10-point gap.
  static constexpr int kDividerInset = 26;

  LinksBlock(const std::vector<AgentBlock::LinkRow>& rows, std::function<void(const std::string&)> onOpen,
             QWidget* parent = nullptr);

  CardList* list() const { return list_; }

 private:
  CardList* list_;
};

}  // namespace koravo
