// The short comet-like trail from the heads-up panel to a newly opened browser tab, in a transparent
// panel above every window that the mouse passes through. On a desktop without a compositor the panel shows
// only the trail's dots and ring, which its cut follows frame by frame. Main thread only.
#pragma once

#include "KoravoCore/launch/link_flight_path.h"
#include "KoravoCore/support/clock.h"
#include "platform/ports/desktop_compositing.h"
#include "ui/support/compositing_fallback.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace koravo {

class LinkFlightPanel : public QWidget {
  Q_OBJECT
 public:
  LinkFlightPanel(ScreenPoint start, ScreenPoint end, ScreenRect frame, const Clock& clock, TimePoint started,
                  DesktopCompositing& compositing = assumedCompositing());
  double progress() const;
  // Draws the frame of the present moment, and cuts the panel to it where that is needed.
  void redraw();
  // The pixels the frame drawn last covers; the soft halo, which needs a compositor, is not among them.
  QRegion trailShape() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  LinkFlightFrame currentFrame() const;

  CompositingFallback fallback_;
  LinkFlightFrame frame_;
  const Clock& clock_;
  TimePoint started_;
  // The cut and the painting show the same frame, taken when it was asked for.
  double drawnProgress_ = 0;
};

class LinkFlight : public QObject {
  Q_OBJECT
 public:
  // `reduceMotion` is the desktop's switch for fewer animations; Qt offers none to read here, so by
  // default motion is not reduced.
  explicit LinkFlight(Scheduler& scheduler, std::function<bool()> reduceMotion = {}, QObject* parent = nullptr);
  // `compositing` tells each panel whether it may show its translucent pixels (else only the trail).
  LinkFlight(Scheduler& scheduler, DesktopCompositing& compositing, std::function<bool()> reduceMotion = {},
             QObject* parent = nullptr);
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
  DesktopCompositing& compositing_;
  std::function<bool()> reduceMotion_;
  QPointer<LinkFlightPanel> panel_;
  TimerId dismissal_ = 0;
  TimerId redraw_ = 0;
};

}  // namespace koravo
