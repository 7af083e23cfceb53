// The content of an agent card below its heading: the view of whatever the block holds (a chat, an
// agenda, an event draft, mails, pull requests, runs, drafts, a merge check, links, a reminder), and
// nothing at all for an empty block.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/support/clock.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class AgentBlockView : public QWidget {
  Q_OBJECT
 public:
  // `scheduler` drives the lists' opening spinners and says how old a run or pull request is;
  // `onOpenItem` receives the id of a clicked row of a mail, pull-request or link list (absent: rows do
  // not open); `openingItem` is the id of the row whose item is being loaded.
  AgentBlockView(Scheduler& scheduler, const AgentBlock& block,
                 std::function<void(const std::string&)> onOpenItem = {},
                 std::optional<std::string> openingItem = std::nullopt, QWidget* parent = nullptr);

  // The block's view; null for a block that shows nothing.
  QWidget* content() const { return content_; }
  // How far a list's rows reach beyond this view on each side: their text lines up with the view's
  // edges and the hover highlight goes past them (mails, pull requests and links; 0 for other blocks).
  int overhang() const { return overhang_; }

  static constexpr double kHourHeight = 34;
  static constexpr double kGutter = 38;
  static constexpr double kTopInset = 6;

 private:
  QWidget* content_ = nullptr;
  int overhang_ = 0;
};

}  // namespace koravo
