// A small capsule that moves a date by whole calendar days: a left chevron, the date (abbreviated month,
// day and weekday), a right chevron. It reads and writes the date through the binding it is given.
#pragma once

#include "KoravoCore/support/clock.h"

#include <QWidget>

#include <functional>

namespace koravo {

class CardButton;
class CardText;

class DayStepper : public QWidget {
  Q_OBJECT
 public:
  DayStepper(std::function<WallTime()> read, std::function<void(WallTime)> write, QWidget* parent = nullptr);

  // Writes the date n days later in the current calendar; leaves it when the calendar cannot tell.
  void step(int days);
  // Shows the bound date again (after it changed elsewhere).
  void refresh();

  QWidget* backButton() const { return back_; }
  QWidget* forwardButton() const { return forward_; }
  CardText* dateView() const { return date_; }

 private:
  std::function<WallTime()> read_;
  std::function<void(WallTime)> write_;
  QWidget* back_ = nullptr;
  QWidget* forward_ = nullptr;
  CardText* date_ = nullptr;
};

}  // namespace koravo
