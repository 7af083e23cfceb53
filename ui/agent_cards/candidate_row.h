// One candidate of an agent card's list (a person, a group or an event): badge, display name with an
// optional group pill and role, and a check mark on the chosen one while a choice is being made.
#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>
#include <string>
#include <utility>

namespace koravo {

class CardText;
class RoundedBox;

class CandidateRow : public QAbstractButton {
  Q_OBJECT
 public:
  // A candidate's `name`, `isGroup` and `isEvent` (the card model's candidate record, taken apart so that
  // this header stays free of the model's).
  CandidateRow(const std::string& name, bool isGroup, bool isEvent, bool selected, bool choosing,
               QWidget* parent = nullptr);

  // The display name and the role: a group's name without its parenthesized parts; a person's
  // "name (role)" split in two; anything else unchanged without a role.
  static std::pair<QString, std::optional<QString>> splitName(const std::string& name, bool isGroup);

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
