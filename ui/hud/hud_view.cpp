#include "ui/hud/hud_view.h"

#include "ui/hud/waveform_bars.h"
#include "ui/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace koravo {

namespace {

constexpr int kIconFrame = 18;
constexpr int kShakeMilliseconds = 360;

QLabel* makeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

HUDView::HUDView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
  row->setSpacing(10);

  icon_ = new LucideIcon(Icon::mic, 15, this);
  icon_->setForeground(QColor(Qt::white));
  icon_->setFixedSize(kIconFrame, kIconFrame);
  modeLabel_ = makeLabel(this);
  text_ = makeLabel(this);
  bars_ = new WaveformBars(this);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(modeLabel_, 0, Qt::AlignVCenter);
  row->addWidget(bars_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 0, Qt::AlignVCenter);

  shakeAnimation_ = new QVariantAnimation(this);
  shakeAnimation_->setDuration(kShakeMilliseconds);
  connect(shakeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shakeTravel_ = value.toDouble();
    const int dx = static_cast<int>(std::lround(shakeOffset(shakeTravel_)));
    layout()->setContentsMargins(kHorizontalPadding + dx, 0, kHorizontalPadding - dx, 0);
    update();
  });
  apply();
}

double HUDView::shakeOffset(double travel) { return 5.0 * std::sin(4.0 * std::numbers::pi * travel); }

void HUDView::setPresentation(const HUDPresentation& presentation) {
  const bool wasFailure = hasPresentation_ && presentation_.trailing == HUDPresentation::Trailing::failure;
  const bool changed = hasPresentation_ && !(presentation == presentation_);
  presentation_ = presentation;
  const bool first = !hasPresentation_;
  hasPresentation_ = true;
  apply();
  if (!first && changed && !wasFailure && presentation_.trailing == HUDPresentation::Trailing::failure &&
      !reduceMotion_) {
    ++shake_;
    shakeAnimation_->stop();
    shakeAnimation_->setStartValue(static_cast<double>(shake_ - 1));
    shakeAnimation_->setEndValue(static_cast<double>(shake_));
    shakeAnimation_->start();
  }
}

void HUDView::setLevel(float level) {
  level_ = level;
  apply();
}

void HUDView::apply() {
  using Trailing = HUDPresentation::Trailing;
  const auto& p = presentation_;
  icon_->setIcon(p.icon);
  icon_->setIconOpacity(p.dimmedIcon ? 0.45 : 1.0);
  modeLabel_->setVisible(p.modeLabel.has_value());
  modeLabel_->setText(QString::fromStdString(p.modeLabel.value_or(std::string())));

  const bool bars = p.trailing == Trailing::bars || p.trailing == Trailing::dimmedBars || p.trailing == Trailing::flatBars;
  bars_->setVisible(bars);
  bars_->setLevel(p.trailing == Trailing::flatBars ? 0.0F : level_, p.trailing != Trailing::flatBars);
  bars_->setDimmed(p.trailing == Trailing::dimmedBars);

  const bool text = p.trailing == Trailing::text || p.trailing == Trailing::rewriting || p.trailing == Trailing::failure;
  text_->setVisible(text);
  QString shown = QString::fromStdString(p.text);
  if (p.trailing == Trailing::failure) {
    // One line, cut at 400 points.
    shown = text_->fontMetrics().elidedText(shown.simplified(), Qt::ElideRight, kFailureTextWidth);
    text_->setMaximumWidth(kFailureTextWidth);
  } else {
    text_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  text_->setText(shown);
  setAccessibleName(QString::fromStdString(p.accessibleLabel));
  // The content's own size, never below the capsule's minimum.
  layout()->invalidate();
  setFixedSize(layout()->sizeHint().expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
  layout()->activate();
  update();
}

void HUDView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double dx = shakeOffset(shakeTravel_);
  const QRectF shape = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5).translated(dx, 0);
  QPainterPath path;
  path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
  painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(0.74 * 255)));
  if (presentation_.editHighlight) {
    // The glow first (soft, wide, faint), then the border inside the shape.
    for (int spread = 4; spread >= 1; --spread) {
      painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(0.45 * 255 / (spread + 1))), 1.2 + spread));
      painter.drawPath(path);
    }
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(0.85 * 255)), 1.2));
    painter.drawRoundedRect(shape.adjusted(0.6, 0.6, -0.6, -0.6), kCornerRadius, kCornerRadius);
  }
}

}  // namespace koravo
