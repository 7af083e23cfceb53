// A reminder about to be created: an empty circle beside its title and its due time ("no date" when it
// has none), on a box as wide as its content.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

namespace koravo {

class CardText;
class LucideIcon;
class RoundedBox;

class ReminderBlock : public QWidget {
  Q_OBJECT
 public:
  ReminderBlock(const std::string& title, const std::optional<std::string>& due, QWidget* parent = nullptr);

  RoundedBox* box() const { return box_; }
  QWidget* circle() const { return circle_; }
  CardText* title() const { return title_; }
  LucideIcon* bell() const { return bell_; }
  CardText* due() const { return due_; }

 private:
  RoundedBox* box_;
  QWidget* circle_;
  CardText* title_;
  LucideIcon* bell_;
  CardText* due_;
};

}  // namespace koravo
