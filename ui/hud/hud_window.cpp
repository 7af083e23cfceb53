#include "ui/hud/hud_window.h"

#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr Qt::WindowFlags kFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint |
                                   Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint;

}  // namespace

HUDWindow::HUDWindow(QWidget* parent) : QWidget(parent, kFlags) {
  setAttribute(Qt::WA_TranslucentBackground);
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
    box->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_ != nullptr) {
    content_->setParent(this);
    box->addWidget(content_, 0, Qt::AlignHCenter | Qt::AlignBottom);
    content_->show();
  }
}

}  // namespace koravo
