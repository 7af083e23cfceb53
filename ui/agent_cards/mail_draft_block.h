// A mail about to be sent on an agent card: a box with the recipient and subject rows and up to eight
// lines of the body. MailReplyBlock adds, below the box, a quotation of the mail being answered.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <QWidget>

#include <string>

namespace koravo {

class CardText;
class RoundedBox;

class MailDraftBlock : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBodyLines = 8;

  MailDraftBlock(const std::string& to, const std::string& subject, const std::string& bodyText,
                 QWidget* parent = nullptr);

  RoundedBox* box() const { return box_; }
  CardText* toLabel() const { return toLabel_; }
  CardText* toView() const { return to_; }
  CardText* subjectLabel() const { return subjectLabel_; }
  CardText* subjectView() const { return subject_; }
  CardText* bodyView() const { return body_; }

 private:
  RoundedBox* box_ = nullptr;
  CardText* toLabel_ = nullptr;
  CardText* to_ = nullptr;
  CardText* subjectLabel_ = nullptr;
  CardText* subject_ = nullptr;
  CardText* body_ = nullptr;
};

class MailReplyBlock : public QWidget {
  Q_OBJECT
 public:
  explicit MailReplyBlock(const AgentBlock::MailReplyDraft& draft, QWidget* parent = nullptr);

  MailDraftBlock* draftBox() const { return draft_; }
  QWidget* quotation() const { return quotation_; }
  CardText* quotationHeading() const { return heading_; }
  CardText* quotationLine() const { return line_; }
  // Absent when the original line is empty.
  CardText* originalLineView() const { return originalLine_; }

 private:
  MailDraftBlock* draft_ = nullptr;
  QWidget* quotation_ = nullptr;
  CardText* heading_ = nullptr;
  CardText* line_ = nullptr;
  CardText* originalLine_ = nullptr;
};

}  // namespace koravo
