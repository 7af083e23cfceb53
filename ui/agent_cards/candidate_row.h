// One candidate of an agent card's list (a person, a group or an event): badge, display name with an
// optional group pill and role, and a check mark on the chosen one while a choice is being made.
#pragma once

#include "app/agent/agent_card_model.h"

#include <QAbstractButton>
#include <QString>

#include <optional>
#include <utility>

namespace koravo {

class CardText;
class RoundedBox;

class CandidateRow : public QAbstractButton {
  Q_OBJECT
 public:
  CandidateRow(const AgentCardModel::Candidate& candidate, bool selected, bool choosing, QWidget* parent = nullptr);

  // The display name and the role: a group's name without its parenthesized parts; a person's
  // "name (role)" split in two; anything else unchanged without a role.
  static std::pair<QString, std::optional<QString>> splitName(const AgentCardModel::Candidate& candidate);

  CardText* nameView() const { return name_; }
  CardText* roleView() const { return role_; }
  CardText* groupPill() const { return pill_; }
  QWidget* checkMark() const { return check_; }
  // Filled behind the row: always unless the row is one of several and not the chosen one.
  bool hasBackground() const { return background_; }
  double rowOpacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CardText* name_ = nullptr;
  CardText* role_ = nullptr;
  CardText* pill_ = nullptr;
  QWidget* check_ = nullptr;
  bool background_ = true;
  double opacity_ = 1;
};

}  // namespace koravo
