/*
 * Drives one HUDWindow through show and hide. A show reuses or replaces the window, places it by
 * the pointer and the screens, and animates its opacity from 0 to 1. A hide animates the opacity
 * to 0 and leaves the real hiding to a scheduler timer of the same length. Both calls raise
 * generation_, by which that timer can tell whether it still applies.
 */
#include "ui/hud/hud_panel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantAnimation>

namespace koravo {

HUDPanel::Desktop HUDPanel::realDesktop() {
  return {[] { return QCursor::pos(); },
          [] {
            std::vector<Screen> screens;
            QScreen* primary = QGuiApplication::primaryScreen();
            // The primary screen goes in first because placement falls back to the front of the
            // list; the loop then skips it so that it isn't listed twice.
            if (primary != nullptr) screens.push_back({primary->geometry(), primary->availableGeometry()});
            for (QScreen* screen : QGuiApplication::screens()) {
              if (screen != primary) screens.push_back({screen->geometry(), screen->availableGeometry()});
            }
            return screens;
          }};
}

std::optional<QPoint> HUDPanel::placement(const QPoint& pointer, const std::vector<Screen>& screens) {
  if (screens.empty()) return std::nullopt;
  const Screen* chosen = &screens.front();
  for (const auto& screen : screens) {
    if (screen.frame.contains(pointer)) {
      chosen = &screen;
      break;
    }
  }
  const QRect& area = chosen->available;
  // Qt counts y downwards: the window's bottom edge is kLift - padding above the area's bottom.
  const int x = area.x() + area.width() / 2 - HUDWindow::kWidth / 2;
  // The lift counts from the visible content, below which the window has its padding. With the
  // area's bottom at 1040 the content ends at 944 and the window's edge at 944 + kBottomPadding.
  const int bottom = area.y() + area.height() - (kLift - HUDWindow::kBottomPadding);
  return QPoint(x, bottom - HUDWindow::kHeight);
}

HUDPanel::HUDPanel(Scheduler& scheduler, Desktop desktop, QObject* parent)
    : HUDPanel(scheduler, assumedCompositing(), std::move(desktop), parent) {}

HUDPanel::HUDPanel(Scheduler& scheduler, DesktopCompositing& compositing, Desktop desktop, QObject* parent)
    : QObject(parent), scheduler_(scheduler), compositing_(compositing), desktop_(std::move(desktop)) {}

HUDPanel::~HUDPanel() {
  if (fadeOutTimer_ != 0) scheduler_.cancel(fadeOutTimer_);
}

HUDWindow& HUDPanel::makeWindow(QWidget* content) {
  // A compositor that came or went since the window was made asks for the other visual, which only a new
  // window can have.
  if (!window_ || (!window_->isVisible() && window_->translucent() != compositing_.isCompositing())) {
    window_ = std::make_unique<HUDWindow>(compositing_);
  }
  window_->setContent(content);
  return *window_;
}

void HUDPanel::place(HUDWindow& window) {
  if (const auto origin = placement(desktop_.pointer(), desktop_.screens())) window.move(*origin);
}

void HUDPanel::fadeTo(double opacity, Duration duration) {
  // Stopping also deletes the old animation, so two fades never pull at the opacity; the new one
  // starts from the opacity reached so far.
  if (fade_) fade_->stop();
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(window_->windowOpacity());
  animation->setEndValue(opacity);
  animation->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
  HUDWindow* window = window_.get();
  // The window is the connection's context, so a fade still running when the window is replaced
  // can't call into the destroyed one.
  connect(animation, &QVariantAnimation::valueChanged, window,
          [window](const QVariant& value) { window->setWindowOpacity(value.toDouble()); });
  fade_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HUDPanel::show(QWidget* content) {
  // This alone outdates a pending hide timer, which then fires and leaves the window shown.
  ++generation_;
  HUDWindow& window = makeWindow(content);
  place(window);
  window.setWindowOpacity(0);
  window.show();
  fadeTo(1, kFadeIn);
}

void HUDPanel::hide() {
  if (!window_) return;
  const auto generation = ++generation_;
  fadeTo(0, kFadeOut);
  if (fadeOutTimer_ != 0) scheduler_.cancel(fadeOutTimer_);
  QPointer<HUDPanel> self(this);
  fadeOutTimer_ = scheduler_.schedule(kFadeOut, [self, generation] {
    if (!self) return;
    self->fadeOutTimer_ = 0;
    // A show or another hide since the fade began keeps the window as that left it.
    if (self->generation_ == generation && self->window_) self->window_->hide();
  });
}

}  // namespace koravo
