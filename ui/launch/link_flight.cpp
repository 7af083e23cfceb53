/*
 * Plays a short flight of dots between two screen points, with a ring at the end point, in a panel
 * that lets input through. LinkFlight owns at most one panel and two scheduled tasks: one redraws
 * the panel, the other removes it. Progress comes from the clock and not from a count of frames,
 * so a late tick skips ahead instead of slowing the flight. Each redraw first stores the progress,
 * and both the window's shape and the painting are derived from that stored value.
 */
#include "ui/launch/link_flight.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <chrono>

namespace koravo {
namespace {

// About 60 frames a second: 1000 / 16 = 62.5.
constexpr Duration kFrameInterval = std::chrono::milliseconds(16);

QColor colour(int index, double opacity) {
  // The index wraps round, so dots beyond the number of gradient colours start again at the first.
  const FlightColor& c = glowGradientColors[static_cast<std::size_t>(index) % glowGradientColors.size()];
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                          static_cast<float>(opacity));
}

// The height against which upward screen coordinates are flipped for Qt; 0 when there is no
// screen.
double mainScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

}  // namespace

LinkFlightPanel::LinkFlightPanel(ScreenPoint start, ScreenPoint end, ScreenRect frame, const Clock& clock,
                                 TimePoint started, DesktopCompositing& compositing)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput),
      fallback_(compositing),
      clock_(clock),
      started_(started) {
  // An X11 window's visual is fixed when the window is created, so it is chosen first.
  fallback_.chooseVisual(*this);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Points in the panel's own coordinates: origin top left, y downwards.
  const double maxY = frame.y + frame.height;
  // Screen points count y upwards. With a frame at y 100 and 200 high, maxY is 300, so a start at
  // y 250 lies 50 below the panel's top; on a screen 1080 high that top is placed at 780.
  frame_.start = {start.x - frame.x, maxY - start.y};
  frame_.end = {end.x - frame.x, maxY - end.y};
  // Qt places windows from the top left of the main display.
  setGeometry(static_cast<int>(frame.x), static_cast<int>(mainScreenHeight() - maxY), static_cast<int>(frame.width),
              static_cast<int>(frame.height));
}

// The share of the flight's duration that has passed, capped at 1, the value at which tick() stops
// asking for frames.
double LinkFlightPanel::progress() const {
  const double elapsed = std::chrono::duration<double>(clock_.now() - started_).count();
  return std::min(elapsed / LinkFlightPath::kDuration, 1.0);
}

LinkFlightFrame LinkFlightPanel::currentFrame() const {
  LinkFlightFrame frame = frame_;
  // Uses the stored progress, not the clock, as time moves on between a redraw and its paint event
  // and the painted dots would otherwise drift from the window's shape.
  frame.progress = drawnProgress_;
  return frame;
}

QRegion LinkFlightPanel::trailShape() const {
  const LinkFlightFrame frame = currentFrame();
  QRegion shape;
  // A dot faded out draws nothing.
  for (const auto& d : frame.dots()) {
    // Takes in only the solid disc; the halo that paintEvent() draws round it is not part of the
    // shape.
    if (d.opacity > 0) shape += CompositingFallback::discRegion(d.centre.x, d.centre.y, d.radius);
  }
  if (const auto ring = frame.ring(); ring && ring->opacity > 0) {
    // The ring's line is 1.5 wide; a cut as thin as that breaks up into single pixels, so it takes a pixel
    // either side of the circle.
    const QRegion outer = CompositingFallback::discRegion(frame.end.x, frame.end.y, ring->radius + 1.5);
    const QRegion inner = CompositingFallback::discRegion(frame.end.x, frame.end.y, ring->radius - 0.5);
    shape += outer.subtracted(inner);
  }
  return shape;
}

void LinkFlightPanel::redraw() {
  // Has to come first, since trailShape() reads the stored value.
  drawnProgress_ = progress();
  fallback_.apply(*this, trailShape());
  update();
}

void LinkFlightPanel::showEvent(QShowEvent* event) {
  // Before the panel maps, so that no frame shows the whole panel; the desktop was asked when it was made,
  // right before this one show.
  drawnProgress_ = progress();
  fallback_.apply(*this, trailShape());
  QWidget::showEvent(event);
}

void LinkFlightPanel::paintEvent(QPaintEvent*) {
  const LinkFlightFrame frame = currentFrame();
  QPainter painter(this);
  fallback_.paintBackdrop(painter, trailShape());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const auto dots = frame.dots();
  for (std::size_t i = 0; i < dots.size(); ++i) {
    const auto& d = dots[i];
    const QPointF centre(d.centre.x, d.centre.y);
    // A soft halo stands in for the coloured shadow.
    painter.setBrush(colour(d.colour, 0.7 * d.opacity * 0.35));
    // A dot of radius 6 and blur 8 gets a halo of radius 10 at 0.245 of its opacity, painted first
    // so that the solid dot covers its middle.
    painter.drawEllipse(centre, d.radius + d.blur / 2, d.radius + d.blur / 2);
    painter.setBrush(colour(d.colour, d.opacity));
    painter.drawEllipse(centre, d.radius, d.radius);
    // The last dot gets a white core, which leaves a coloured rim 3 wide.
    if (i + 1 == dots.size()) {
      QColor white(Qt::white);
      white.setAlphaF(static_cast<float>(d.opacity));
      painter.setBrush(white);
      painter.drawEllipse(centre, d.radius - 3, d.radius - 3);
    }
  }
  if (const auto ring = frame.ring()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(1, ring->opacity), 1.5));
    painter.drawEllipse(QPointF(frame.end.x, frame.end.y), ring->radius, ring->radius);
  }
}

LinkFlight::LinkFlight(Scheduler& scheduler, std::function<bool()> reduceMotion, QObject* parent)
    : LinkFlight(scheduler, assumedCompositing(), std::move(reduceMotion), parent) {}

LinkFlight::LinkFlight(Scheduler& scheduler, DesktopCompositing& compositing, std::function<bool()> reduceMotion,
                       QObject* parent)
    : QObject(parent), scheduler_(scheduler), compositing_(compositing), reduceMotion_(std::move(reduceMotion)) {}

// Both scheduled tasks capture this object, so they must be cancelled before it goes.
LinkFlight::~LinkFlight() { dismiss(); }

void LinkFlight::show(std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) {
  // Returns before dismiss(), so a refused call leaves a flight already under way untouched.
  if ((reduceMotion_ && reduceMotion_()) || !start || !end) return;
  dismiss();
  const ScreenRect frame = LinkFlightPath::panelFrame(*start, *end);
  // The panel has no parent; removePanel() deletes it. The scheduler is also its clock, so
  // progress and tasks run on the same time.
  panel_ = new LinkFlightPanel(*start, *end, frame, scheduler_, scheduler_.now(), compositing_);
  panel_->show();
  panel_->raise();
  // The first frame comes from showEvent(); ticks supply the later ones.
  redraw_ = scheduler_.schedule(kFrameInterval, [this] { tick(); });
  // The old dismissal was cancelled above, so it can never remove this panel.
  dismissal_ = scheduler_.schedule(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(LinkFlightPath::kLifetime)),
                                   [this] {
                                     // This task is already running, so its handle is cleared to
                                     // keep dismiss() from cancelling it.
                                     dismissal_ = 0;
                                     dismiss();
                                   });
}

void LinkFlight::tick() {
  redraw_ = 0;
  if (!panel_) return;
  panel_->redraw();
  // Each tick schedules the next. After the one that reaches 1 the panel stands still until it is
  // dismissed.
  if (panel_->progress() < 1) redraw_ = scheduler_.schedule(kFrameInterval, [this] { tick(); });
}

void LinkFlight::dismiss() {
  // A handle of 0 means nothing is pending, so dismissing twice or with no panel does no harm.
  if (dismissal_ != 0) scheduler_.cancel(dismissal_);
  if (redraw_ != 0) scheduler_.cancel(redraw_);
  dismissal_ = 0;
  redraw_ = 0;
  removePanel();
}

void LinkFlight::removePanel() {
  if (!panel_) return;
  panel_->hide();
  delete panel_.data();
  panel_ = nullptr;
}

}  // namespace koravo
