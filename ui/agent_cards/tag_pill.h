// A short label on a capsule: an agenda event's tag, the calendar of an event draft.
#pragma once

#include "ui/agent_cards/rounded_box.h"

#include <string>

namespace koravo {

class CardText;

class TagPill : public RoundedBox {
  Q_OBJECT
 public:
  explicit TagPill(const std::string& text, QWidget* parent = nullptr);
  CardText* label() const { return label_; }

 private:
  CardText* label_;
};

}  // namespace koravo
