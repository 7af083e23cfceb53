// The list of mails on an agent card: avatar, sender (with an unread dot), time or day, subject and
// snippet per row; hovering highlights a row, a tap asks to open the mail, and the mail being opened
// shows a spinner over its avatar.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/support/clock.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class CardList;
class CometSpinner;

class MailsBlock : public QWidget {
  Q_OBJECT
 public:
  using OnOpen = std::function<void(const std::string& id)>;

  // `scheduler` drives the opening spinner and says what "today" is.
  MailsBlock(Scheduler& scheduler, const std::vector<AgentBlock::MailRow>& rows, OnOpen onOpen,
             std::optional<std::string> opening, QWidget* parent = nullptr);

  // The time when `date` falls on the day of `now`, else the abbreviated month and day.
  static QString dateText(AgentInstant date, AgentInstant now);

  CardList* list() const { return list_; }
  // The spinner of the row being opened, if that row is in the list.
  CometSpinner* openingSpinner() const { return spinner_; }

 private:
  CardList* list_ = nullptr;
  CometSpinner* spinner_ = nullptr;
};

}  // namespace koravo
