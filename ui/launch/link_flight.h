// The short comet-like trail from the heads-up panel to a newly opened browser tab, in a transparent
// panel above every window that the mouse passes through. Main thread only.
#pragma once

#include "KoravoCore/launch/link_flight_path.h"
#include "KoravoCore/support/clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace koravo {

class LinkFlightPanel : public QWidget {
  Q_OBJECT
 public:
  LinkFlightPanel(ScreenPoint start, ScreenPoint end, ScreenRect frame, const Clock& clock, TimePoint started);
  double progress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LinkFlightFrame frame_;
  const Clock& clock_;
  TimePoint started_;
};

class LinkFlight : public QObject {
  Q_OBJECT
 public:
  // `reduceMotion` is the desktop's switch for fewer animations; Qt offers none to read here, so by
  // default motion is not reduced.
  explicit LinkFlight(Scheduler& scheduler, std::function<bool()> reduceMotion = {}, QObject* parent = nullptr);
  ~LinkFlight() override;

  // Screen points with the origin at the bottom left of the main display. Nothing happens with Reduce
  // Motion on or a point missing (a flight on screen is left to its own dismissal).
  void show(std::optional<ScreenPoint> start, std::optional<ScreenPoint> end);
  // Ends a flight at once.
  void dismiss();

  LinkFlightPanel* panel() const { return panel_; }

 private:
  void tick();
  void removePanel();

  Scheduler& scheduler_;
  std::function<bool()> reduceMotion_;
  QPointer<LinkFlightPanel> panel_;
  TimerId dismissal_ = 0;
  TimerId redraw_ = 0;
};

}  // namespace koravo
