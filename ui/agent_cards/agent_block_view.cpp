#include "ui/agent_cards/agent_block_view.h"

#include "ui/agent_cards/agenda_block.h"
#include "ui/agent_cards/chat_block.h"
#include "ui/agent_cards/conversation_block.h"
#include "ui/agent_cards/event_draft_block.h"
#include "ui/agent_cards/links_block.h"
#include "ui/agent_cards/mail_draft_block.h"
#include "ui/agent_cards/mails_block.h"
#include "ui/agent_cards/merge_check_block.h"
#include "ui/agent_cards/outgoing_block.h"
#include "ui/agent_cards/prs_block.h"
#include "ui/agent_cards/reminder_block.h"
#include "ui/agent_cards/runs_block.h"

#include <QVBoxLayout>

#include <type_traits>

namespace koravo {

AgentBlockView::AgentBlockView(Scheduler& scheduler, const AgentBlock& block,
                               std::function<void(const std::string&)> onOpenItem,
                               std::optional<std::string> openingItem, QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  content_ = std::visit(
      [&](const auto& payload) -> QWidget* {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, AgentBlock::Chat>) {
          return new ChatBlock(payload.lines, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::Conversation>) {
          return new ConversationBlock(payload.lines, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::Outgoing>) {
          return new OutgoingBlock(payload.text, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::Agenda>) {
          return new AgendaBlock(payload.days, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::EventDraft>) {
          return new EventDraftBlock(payload, kHourHeight, kGutter, kTopInset, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::Mails>) {
          return new MailsBlock(scheduler, payload.rows, onOpenItem, openingItem, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::PullRequests>) {
          return new PRsBlock(scheduler, payload.rows, onOpenItem, openingItem, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::Runs>) {
          return new RunsBlock(scheduler, payload.rows, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::Links>) {
          return new LinksBlock(payload.rows, onOpenItem, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::MailDraft>) {
          return new MailDraftBlock(payload.to, payload.subject, payload.body, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::MailReplyDraft>) {
          return new MailReplyBlock(payload, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::MergeSummary>) {
          return new MergeCheckBlock(payload, this);
        } else if constexpr (std::is_same_v<T, AgentBlock::Reminder>) {
          return new ReminderBlock(payload.title, payload.due, this);
        } else {
          static_assert(std::is_same_v<T, AgentBlock::None>, "every kind of block has its view");
          return nullptr;
        }
      },
      block.payload());
  if (content_ != nullptr) {
    stack->addWidget(content_);
  } else {
    // An empty block takes no space, not even the spacing around it in the card.
    setVisible(false);
  }
}

}  // namespace koravo
