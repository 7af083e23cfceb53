// The exchange with the agent: the last 12 lines, the user's as small dimmed bubbles on the trailing side,
// the agent's as large plain text that grows to show all of it.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <QWidget>

#include <vector>

namespace koravo {

class CardText;
class RoundedBox;

class ConversationBlock : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxLines = 12;
  static constexpr int kUserBubbleMaxWidth = 300;

  explicit ConversationBlock(const std::vector<AgentBlock::ChatLine>& lines, QWidget* parent = nullptr);

  struct Row {
    Uuid id;
    bool isMe = false;
    RoundedBox* bubble = nullptr;  // the user's lines only
    CardText* text = nullptr;
  };
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

}  // namespace koravo
