// A message thread: the last 30 lines as bubbles, the user's on the trailing side, each run of lines
// from one other sender labelled once with the sender's name.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <QWidget>

#include <vector>

namespace koravo {

class Bubble;
class CardText;

class ChatBlock : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxLines = 30;

  explicit ChatBlock(const std::vector<AgentBlock::ChatLine>& lines, QWidget* parent = nullptr);

  struct Row {
    Uuid id;
    QWidget* column = nullptr;
    CardText* sender = nullptr;  // null when the line carries no sender label
    Bubble* bubble = nullptr;
    CardText* note = nullptr;  // null without a note
  };
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

}  // namespace koravo
