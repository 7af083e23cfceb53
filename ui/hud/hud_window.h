// The floating window of the heads-up panel: frameless, always on top, transparent to clicks and never
// taking the focus from the application the user is typing into (only while an agent card is edited may
// it accept the keyboard, and only while a card is shown does it take clicks). On a desktop without a
// compositor it shows only its content's shape, which it follows as the content grows and shrinks.
#pragma once

#include "platform/ports/desktop_compositing.h"
#include "ui/support/compositing_fallback.h"

#include <QRegion>
#include <QWidget>

namespace koravo {

class HUDWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 700;
  // The visible content sits this far above the window's bottom edge.
  static constexpr int kBottomPadding = 18;

  explicit HUDWindow(DesktopCompositing& compositing = assumedCompositing(), QWidget* parent = nullptr);
  // Whether the window took a visual with an alpha channel, which only a compositor blends.
  bool translucent() const { return fallback_.translucent(); }

  bool acceptsKeyboard() const { return acceptsKeyboard_; }
  void setAcceptsKeyboard(bool accepts);
  // Clicks reach the window (its card's buttons) instead of the windows below; the focus stays put.
  bool acceptsClicks() const { return acceptsClicks_; }
  void setAcceptsClicks(bool accepts);

  // The hosted view; replaces (and deletes) the one shown before. The window owns it.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // The window's pixels its content draws on, in window coordinates.
  QRegion contentShape() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyInput();
  void applyShape();

  bool acceptsKeyboard_ = false;
  bool acceptsClicks_ = false;
  QWidget* content_ = nullptr;
  CompositingFallback fallback_;
};

}  // namespace koravo
