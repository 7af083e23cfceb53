// One chat message: a text bubble (at most four lines) or, for a text that is only a file name, an
// outlined attachment chip. At most 290 points wide.
#pragma once

#include "ui/agent_cards/rounded_box.h"

#include <string>

namespace koravo {

class CardText;

class Bubble : public RoundedBox {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 290;

  Bubble(const std::string& text, bool isMe, bool outgoing, QWidget* parent = nullptr);

  bool isAttachment() const { return attachment_; }
  // The drawn text: the message, or the attachment's label.
  CardText* label() const { return label_; }

 private:
  bool attachment_ = false;
  CardText* label_ = nullptr;
};

}  // namespace koravo
