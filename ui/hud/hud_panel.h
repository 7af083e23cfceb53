// Shows a view in the heads-up window near the bottom of the screen the pointer is on, fading it in and
// out. The window is made at the first show and kept; each show re-places it, so the HUD follows the
// pointer from screen to screen between sessions. Main thread only.
#pragma once

#include "KoravoCore/support/clock.h"
#include "platform/ports/desktop_compositing.h"
#include "ui/hud/hud_window.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace koravo {

class HUDPanel : public QObject {
  Q_OBJECT
 public:
  static constexpr Duration kFadeIn = std::chrono::milliseconds(160);
  static constexpr Duration kFadeOut = std::chrono::milliseconds(140);
  // The visible content starts this far above the bottom of the screen's usable area.
  static constexpr int kLift = 96;

  struct Screen {
    QRect frame;
    QRect available;  // without panels and docks
  };
  // Where the pointer is and the screens in the system's order, the primary one first; tests stand in.
  struct Desktop {
    std::function<QPoint()> pointer;
    std::function<std::vector<Screen>()> screens;
  };
  static Desktop realDesktop();

  // The window's top-left for a pointer: bottom centre of the usable area of the first screen that holds
  // the pointer, else of the primary one; none without screens.
  static std::optional<QPoint> placement(const QPoint& pointer, const std::vector<Screen>& screens);

  explicit HUDPanel(Scheduler& scheduler, Desktop desktop = realDesktop(), QObject* parent = nullptr);
  // `compositing` tells the window whether it may show its translucent pixels (else only its content's shape).
  HUDPanel(Scheduler& scheduler, DesktopCompositing& compositing, Desktop desktop = realDesktop(),
           QObject* parent = nullptr);
  ~HUDPanel() override;

  // Shows `content` (the window takes it over, replacing the earlier content) and fades it in.
  void show(QWidget* content);
  // Fades out, then hides the window unless a show or hide came in the meantime.
  void hide();
  void place(HUDWindow& window);

  HUDWindow* window() const { return window_.get(); }
  // The time the panel and the views it shows run in.
  Scheduler& scheduler() const { return scheduler_; }
  std::int64_t generation() const { return generation_; }

 private:
  HUDWindow& makeWindow(QWidget* content);
  void fadeTo(double opacity, Duration duration);

  Scheduler& scheduler_;
  DesktopCompositing& compositing_;
  Desktop desktop_;
  std::unique_ptr<HUDWindow> window_;
  QPointer<QVariantAnimation> fade_;
  std::int64_t generation_ = 0;
  TimerId fadeOutTimer_ = 0;
};

}  // namespace koravo
