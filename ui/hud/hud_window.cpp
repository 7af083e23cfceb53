#include "ui/hud/hud_window.h"

#include "ui/hud/hud_view.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr Qt::WindowFlags kFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint |
                                   Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint;

}  // namespace

HUDWindow::HUDWindow(DesktopCompositing& compositing, QWidget* parent)
    : QWidget(parent, kFlags), fallback_(compositing) {
  fallback_.chooseVisual(*this);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, kBottomPadding);
  layout->setSpacing(0);
  layout->addStretch(1);
}

void HUDWindow::setAcceptsKeyboard(bool accepts) {
  if (accepts == acceptsKeyboard_) return;
  acceptsKeyboard_ = accepts;
  applyInput();
}

void HUDWindow::setAcceptsClicks(bool accepts) {
  if (accepts == acceptsClicks_) return;
  acceptsClicks_ = accepts;
  applyInput();
}

void HUDWindow::applyInput() {
  const bool wasVisible = isVisible();
  const bool input = acceptsKeyboard_ || acceptsClicks_;
  setAttribute(Qt::WA_TransparentForMouseEvents, !input);
  setAttribute(Qt::WA_X11DoNotAcceptFocus, !acceptsKeyboard_);
  setAttribute(Qt::WA_ShowWithoutActivating, !acceptsKeyboard_);
  // Flags last: setting these attributes on a created window puts the old input flag back.
  setWindowFlag(Qt::WindowDoesNotAcceptFocus, !acceptsKeyboard_);
  setWindowFlag(Qt::WindowTransparentForInput, !input);
  // Changing window flags hides the window; it comes back as it was.
  if (wasVisible) show();
}

void HUDWindow::setContent(QWidget* content) {
  auto* box = static_cast<QVBoxLayout*>(layout());
  if (content_ != nullptr) {
    content_->removeEventFilter(this);
    disconnect(content_, nullptr, this, nullptr);
    box->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_ != nullptr) {
    content_->setParent(this);
    box->addWidget(content_, 0, Qt::AlignHCenter | Qt::AlignBottom);
    content_->installEventFilter(this);
    if (auto* view = qobject_cast<HUDView*>(content_)) {
      connect(view, &HUDView::shapeMoved, this, &HUDWindow::applyShape);
    }
    content_->show();
  }
  // New content on a window that is still up is a show of its own: the compositor may have come or gone.
  if (isVisible()) fallback_.check();
  applyShape();
}

QRegion HUDWindow::contentShape() const {
  if (content_ == nullptr || content_->isHidden()) return {};
  const QRectF bounds(content_->geometry());
  if (const auto* view = qobject_cast<const HUDView*>(content_)) {
    // A shaking capsule's shape swings past its edge, where the capsule's own painting ends.
    const QRectF shape = view->shapeRect().translated(bounds.topLeft());
    return CompositingFallback::roundedRegion(shape, HUDView::kCornerRadius).intersected(content_->geometry());
  }
  return CompositingFallback::roundedRegion(bounds, 0);
}

void HUDWindow::applyShape() {
  fallback_.apply(*this, contentShape());
  if (fallback_.active()) update();
}

void HUDWindow::showEvent(QShowEvent* event) {
  // Before the window maps, so that no frame shows the whole block.
  fallback_.check();
  applyShape();
  QWidget::showEvent(event);
}

bool HUDWindow::eventFilter(QObject* watched, QEvent* event) {
  // The capsule grows with its text and the agent's card and moves as the layout re-centres it.
  if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) applyShape();
  return QWidget::eventFilter(watched, event);
}

void HUDWindow::paintEvent(QPaintEvent*) {
  if (!fallback_.active()) return;
  QPainter painter(this);
  fallback_.paintBackdrop(painter, contentShape());
}

}  // namespace koravo
