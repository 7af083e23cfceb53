/*
 * Fills a shared list widget with one row per mail and routes a click on a row back to the caller
 * as the mail's id. The constructor reads the scheduler's time once for the dates, and hands the
 * same scheduler to the spinner of the mail being opened. The block keeps only the list and that
 * spinner; the other labels are found by object name.
 */
#include "ui/agent_cards/mails_block.h"

#include "KoravoCore/agent/relative_dates.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/avatar.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_dates.h"
#include "ui/agent_cards/card_list.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/comet_spinner.h"
#include "ui/agent_cards/rounded_box.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr int kAvatarSize = 26;

}  // namespace

// Compares calendar days, not elapsed hours: at 00:10, a mail from 23:50 the evening before
// already shows its day instead of its time.
QString MailsBlock::dateText(AgentInstant date, AgentInstant now) {
  return isSameCalendarDay(date, now) ? formatCardDate(date, u"jmm") : formatCardDate(date, u"MMMd");
}

MailsBlock::MailsBlock(Scheduler& scheduler, const std::vector<AgentBlock::MailRow>& rows, OnOpen onOpen,
                       std::optional<std::string> opening, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  CardList::Style style = CardList::cardStyle(localizedText("該当するメールはありません"));
  // The avatar's 26 plus a gap of 10 puts the divider at 36.
  style.dividerInset = kAvatarSize + 10;
  style.rowVerticalPadding = 6;
  std::function<void(const QString&)> open;
  // Wrapped only when a callback was given. Wrapping an empty one would hand the list a function
  // that looks callable but throws when invoked.
  if (onOpen) open = [onOpen = std::move(onOpen)](const QString& id) { onOpen(id.toStdString()); };
  list_ = new CardList(style, std::move(open), this);
  column->addWidget(list_);
  // Taken once before the loop, so all rows are judged against the same day even if midnight
  // passes meanwhile.
  const AgentInstant now = toAgentInstant(scheduler.wallNow());

  for (const auto& mail : rows) {
    CardListRow* row = list_->addRow(qs(mail.id));
    // A fixed square without a layout, so that avatar and spinner can overlap; a layout would set
    // them side by side.
    auto* badge = new QWidget(row);
    badge->setFixedSize(kAvatarSize, kAvatarSize);
    new Avatar(mail.from, kAvatarSize, badge);
    if (opening && *opening == mail.id) {
      // Created after the avatar and therefore stacked above it. If several rows carried the same
      // id, each would get a spinner and spinner_ would point to the last.
      spinner_ = new CometSpinner(scheduler, 14, badge);
      // Centres the spinner by hand: a width of 14 in the 26 square gives an offset of 6.
      spinner_->move((kAvatarSize - spinner_->width()) / 2, (kAvatarSize - spinner_->height()) / 2);
    }
    row->content()->addWidget(badge, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* sender = new QHBoxLayout;
    sender->setSpacing(6);
    // Unread shows in three places: this dot, a bolder sender and a bolder subject. Change them
    // together.
    if (mail.unread) {
      auto* dot = new RoundedBox(-1, AgentCardPalette::text(), row);
      dot->setObjectName("unreadDot");
      dot->setFixedSize(6, 6);
      sender->addWidget(dot, 0, Qt::AlignVCenter);
    }
    auto* from = cardLabel(row, 12, mail.unread ? QFont::Bold : QFont::DemiBold, AgentCardPalette::text(), 1,
                           qs(mail.from));
    from->setObjectName("from");
    sender->addWidget(from, 1, Qt::AlignVCenter);
    sender->addSpacing(4);
    if (mail.date) {
      auto* date = cardLabel(row, 10, QFont::Normal, AgentCardPalette::tertiary(), 1, dateText(*mail.date, now));
      date->setObjectName("date");
      // The date keeps its full width, and a long sender name yields to it.
      date->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      sender->addWidget(date, 0, Qt::AlignVCenter);
    }
    lines->addLayout(sender);
    auto* subject = cardLabel(row, 12, mail.unread ? QFont::DemiBold : QFont::Normal, AgentCardPalette::text(), 1,
                              qs(mail.subject));
    subject->setObjectName("subject");
    lines->addWidget(subject);
    auto* snippet = cardLabel(row, 11, QFont::Normal, AgentCardPalette::tertiary(), 1, qs(mail.snippet));
    snippet->setObjectName("snippet");
    lines->addWidget(snippet);
    row->content()->addLayout(lines, 1);
  }
  // Comes after the last addRow(), and also runs when there are no mails.
  list_->finish();
}

}  // namespace koravo
