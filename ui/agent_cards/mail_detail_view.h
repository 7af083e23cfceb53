// One mail opened inside the agent card: sender with avatar and date, recipient, the subject (wrapping)
// and the styled, selectable body.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <QWidget>

namespace koravo {

class CardText;
class StyledBody;

class MailDetailView : public QWidget {
  Q_OBJECT
 public:
  explicit MailDetailView(const AgentBlock::MailDetail& mail, QWidget* parent = nullptr);

  CardText* fromView() const { return from_; }
  // Absent without a date.
  CardText* dateView() const { return date_; }
  // Absent when the recipient is absent or empty.
  CardText* recipientView() const { return recipient_; }
  CardText* subjectView() const { return subject_; }
  StyledBody* bodyView() const { return body_; }

 private:
  CardText* from_ = nullptr;
  CardText* date_ = nullptr;
  CardText* recipient_ = nullptr;
  CardText* subject_ = nullptr;
  StyledBody* body_ = nullptr;
};

}  // namespace koravo
