// A message before it is sent: the text in a bright bubble on the trailing side, captioned "not sent yet".
#pragma once

#include <QWidget>

#include <string>

namespace koravo {

class Bubble;
class CardText;

class OutgoingBlock : public QWidget {
  Q_OBJECT
 public:
  explicit OutgoingBlock(const std::string& text, QWidget* parent = nullptr);

  Bubble* bubble() const { return bubble_; }
  CardText* caption() const { return caption_; }

 private:
  Bubble* bubble_;
  CardText* caption_;
};

}  // namespace koravo
