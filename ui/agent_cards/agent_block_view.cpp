/*
 * Turns an agent block into the widget that shows it. The constructor visits the block's payload,
 * creates the matching view as its own child, and puts it in a layout. Lists of mails, pull
 * requests and links get OverhangLayout, which makes them wider than this view; other blocks get a
 * plain vertical layout. A block that holds nothing gets no layout and hides the view.
 */
#include "ui/agent_cards/agent_block_view.h"

#include "ui/agent_cards/agenda_block.h"
#include "ui/agent_cards/card_list.h"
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

#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace koravo {

namespace {

// Lays its one widget out wider than itself by `overhang` on each side, so that a list's text lines up
// with the card's column while the hover highlight behind a row reaches beyond it.
class OverhangLayout : public QLayout {
 public:
  OverhangLayout(QWidget* parent, int overhang) : QLayout(parent), overhang_(overhang) {
    setContentsMargins(0, 0, 0, 0);
  }
  // The layout owns its item, not the widget in it, which belongs to its parent widget. QLayout
  // does not delete the items of a subclass.
  ~OverhangLayout() override { delete item_; }

  // QLayout::addWidget ends up here with a new item around the widget. There is one slot, so a
  // second item replaces the first.
  void addItem(QLayoutItem* item) override {
    delete item_;
    item_ = item;
  }
  int count() const override { return item_ != nullptr ? 1 : 0; }
  QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
  // The caller becomes the owner of the item, hence the slot is emptied. Null for other indexes is
  // how Qt's loops over a layout find its end.
  QLayoutItem* takeAt(int index) override {
    if (index != 0) return nullptr;
    return std::exchange(item_, nullptr);
  }
  QSize sizeHint() const override { return narrowed(item_ != nullptr ? item_->sizeHint() : QSize(0, 0)); }
  QSize minimumSize() const override { return narrowed(item_ != nullptr ? item_->minimumSize() : QSize(0, 0)); }
  Qt::Orientations expandingDirections() const override {
    return item_ != nullptr ? item_->expandingDirections() : Qt::Orientations{};
  }
  bool hasHeightForWidth() const override { return item_ != nullptr && item_->hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    // Asks for the height at the width the item will really get: with an overhang of 8, a width of
    // 300 is measured at 316. Measuring at 300 could wrap text that fits and leave a gap below.
    return item_ != nullptr ? item_->heightForWidth(width + 2 * overhang_) : -1;
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    if (item_ == nullptr) return;
    // Set on the widget itself: a widget item would not place it left of the parent's edge.
    const QRect wider = rect.adjusted(-overhang_, 0, overhang_, 0);
    if (QWidget* widget = item_->widget()) {
      widget->setGeometry(wider);
    } else {
      item_->setGeometry(wider);
    }
  }

 private:
  // The inverse of the widening in setGeometry, so the parent is asked only for the card's column.
  // Clamped at 0 for an item narrower than the two overhangs.
  QSize narrowed(QSize size) const { return {std::max(0, size.width() - 2 * overhang_), size.height()}; }

  int overhang_;
  QLayoutItem* item_ = nullptr;
};

}  // namespace

AgentBlockView::AgentBlockView(Scheduler& scheduler, const AgentBlock& block,
                               std::function<void(const std::string&)> onOpenItem,
                               std::optional<std::string> openingItem, QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The branches return different widget types, so the lambda names QWidget* as its result. With
  // `if constexpr` each branch is compiled only for its own payload type, which lets it use that
  // type's members.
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
          // A payload type added without a branch above stops the build here instead of showing as
          // an empty card.
          static_assert(std::is_same_v<T, AgentBlock::None>, "every kind of block has its view");
          return nullptr;
        }
      },
      block.payload());
  const auto kind = block.kind();
  // Equals the side padding of a list row, so widening the list by it puts the row's text back on
  // the card's column.
  overhang_ =
      kind == AgentBlock::Kind::Mails || kind == AgentBlock::Kind::PullRequests || kind == AgentBlock::Kind::Links
          ? CardList::kRowSidePadding
          : 0;
  if (content_ != nullptr) {
    QLayout* stack = overhang_ > 0 ? static_cast<QLayout*>(new OverhangLayout(this, overhang_)) : new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(content_);
  } else {
    // An empty block takes no space, not even the spacing around it in the card.
    setVisible(false);
  }
}

}  // namespace koravo
