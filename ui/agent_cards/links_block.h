// Saved links as a list: a row per link with its name, host and browser profile; a click anywhere in a
// row opens that link. The row under the pointer is highlighted.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KoravoCore/agent/agent_block.h"

namespace koravo {

class CardText;

class LinksBlock : public QWidget {
  Q_OBJECT
 public:
  // The highlight reaches this far beyond the text on both sides; the block's own rectangle includes it,
  // so the card places the block this much further out than its other content.
  static constexpr int kHighlightOverhang = 6;

  LinksBlock(const std::vector<AgentBlock::LinkRow>& rows, std::function<void(const std::string&)> onOpen,
             QWidget* parent = nullptr);

  const std::optional<std::string>& hovered() const { return hovered_; }
  std::vector<QWidget*> rows() const;
  // The separators between rows, in order.
  const std::vector<QWidget*>& dividers() const { return dividers_; }

  // The pointer entered or left the row of `id`.
  void hoverEntered(const std::string& id);
  void hoverLeft(const std::string& id);
  void open(const std::string& id) const;

 private:
  std::function<void(const std::string&)> onOpen_;
  std::optional<std::string> hovered_;
  std::vector<QWidget*> rows_;
  std::vector<QWidget*> dividers_;
};

}  // namespace koravo
