#include "ui/hud/hud_view.h"

#include "app/agent/agent_card_model.h"
#include "ui/agent_cards/agent_card_content.h"
#include "ui/agent_cards/glow_border.h"
#include "ui/hud/waveform_bars.h"
#include "ui/icons/lucide_icon.h"

#include <QEvent>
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
constexpr int kAgentRowHeight = 22;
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

// Holds the card's view together with its model, so the model outlives the view even when the agent
// drops the card while one of the card's own buttons is still being handled.
class HUDView::CardHost : public QWidget {
 public:
  CardHost(Scheduler& scheduler, std::shared_ptr<AgentCardModel> model, std::function<void()> onConfirm,
           std::function<void()> onCancel, QWidget* parent)
      : QWidget(parent), model_(std::move(model)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    content_ = new AgentCardContent(scheduler, *model_, std::move(onConfirm), std::move(onCancel), this);
    box->addWidget(content_);
  }
  ~CardHost() override { delete content_; }

  AgentCardContent* content() const { return content_; }

 private:
  std::shared_ptr<AgentCardModel> model_;
  AgentCardContent* content_ = nullptr;
};

HUDView::HUDView(Scheduler& scheduler, QWidget* parent) : HUDView(parent) { scheduler_ = &scheduler; }

HUDView::~HUDView() {
  // The host goes with the capsule's children, after the capsule itself is no longer whole.
  if (cardHost_) cardHost_->removeEventFilter(this);
  if (transcript_ != nullptr) transcript_->removeEventFilter(this);
}

HUDView::HUDView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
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
    applyMargins();
    update();
    emit shapeMoved();
  });
  apply();
}

void HUDView::setReduceMotion(bool reduce) {
  reduceMotion_ = reduce;
  if (transcript_ != nullptr) transcript_->setReduceMotion(reduce);
  if (cardView() != nullptr) cardView()->setReduceMotion(reduce);
  apply();
}

void HUDView::setCard(std::shared_ptr<AgentCardModel> card, std::function<void()> onConfirm,
                      std::function<void()> onCancel) {
  if (card == card_) return;
  if (cardHost_) {
    // Later, not now: the call may come from one of the card's own buttons.
    cardHost_->hide();
    layout()->removeWidget(cardHost_);
    cardHost_->removeEventFilter(this);
    cardHost_->deleteLater();
    cardHost_ = nullptr;
  }
  card_ = std::move(card);
  if (card_ && scheduler_ != nullptr) {
    auto* host = new CardHost(*scheduler_, card_, std::move(onConfirm), std::move(onCancel), this);
    host->content()->setReduceMotion(reduceMotion_);
    static_cast<QHBoxLayout*>(layout())->addWidget(host, 1);
    host->installEventFilter(this);
    cardHost_ = host;
  }
  apply();
  emit cardChanged();
}

AgentCardContent* HUDView::cardView() const { return cardHost_ ? cardHost_->content() : nullptr; }

bool HUDView::inAgentLook() const { return presentation_.agentLook || cardHost_ != nullptr; }

bool HUDView::eventFilter(QObject* watched, QEvent* event) {
  // The card grows and shrinks as its sections come in and its scrolling region moves, the agent's line as
  // its progress comes and goes: the capsule follows.
  if ((watched == cardHost_ || (watched == transcript_ && transcript_ != nullptr)) &&
      event->type() == QEvent::LayoutRequest) {
    apply();
  }
  return QWidget::eventFilter(watched, event);
}

void HUDView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (glow_ != nullptr) glow_->setGeometry(rect());
}

void HUDView::applyMargins() {
  const int dx = static_cast<int>(std::lround(shakeOffset(shakeTravel_)));
  const int vertical = cardHost_ ? kCardPadding : inAgentLook() ? kAgentPadding : 0;
  layout()->setContentsMargins(kHorizontalPadding + dx, vertical, kHorizontalPadding - dx, vertical);
}

QRectF HUDView::shapeRect() const {
  return QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5).translated(shakeOffset(shakeTravel_), 0);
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
  const bool card = cardHost_ != nullptr;
  const bool agent = inAgentLook();
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->setSpacing(agent ? 12 : 10);
  const Qt::Alignment along = agent ? Qt::AlignTop : Qt::AlignVCenter;

  icon_->setVisible(!card);
  icon_->setIcon(p.icon);
  icon_->setIconSize(agent ? 16 : 15);
  icon_->setFixedSize(kIconFrame, agent ? kAgentRowHeight : kIconFrame);
  icon_->setIconOpacity(p.dimmedIcon ? 0.45 : 1.0);
  modeLabel_->setVisible(!card && p.modeLabel.has_value());
  modeLabel_->setText(QString::fromStdString(p.modeLabel.value_or(std::string())));

  const bool transcript = !card && p.agentTranscript.has_value() && scheduler_ != nullptr;
  if (transcript && transcript_ == nullptr) {
    transcript_ = new AgentTranscript(*scheduler_, this);
    transcript_->setReduceMotion(reduceMotion_);
    row->insertWidget(row->indexOf(modeLabel_) + 1, transcript_, 1);
    transcript_->installEventFilter(this);
  }
  if (transcript_ != nullptr) {
    transcript_->setVisible(transcript);
    if (transcript) transcript_->setState(*p.agentTranscript);
  }

  const bool bars = !card && (p.trailing == Trailing::bars || p.trailing == Trailing::dimmedBars ||
                              p.trailing == Trailing::flatBars);
  bars_->setVisible(bars);
  bars_->setFixedHeight(agent ? kAgentRowHeight : static_cast<int>(WaveformBars::kHeight));
  bars_->setLevel(p.trailing == Trailing::flatBars ? 0.0F : level_, p.trailing != Trailing::flatBars);
  bars_->setDimmed(p.trailing == Trailing::dimmedBars);

  const bool text = !card && (p.trailing == Trailing::text || p.trailing == Trailing::rewriting ||
                              p.trailing == Trailing::failure);
  text_->setVisible(text);
  if (agent) {
    text_->setFixedHeight(kAgentRowHeight);
  } else {
    text_->setMinimumHeight(0);
    text_->setMaximumHeight(QWIDGETSIZE_MAX);
  }
  QString shown = QString::fromStdString(p.text);
  if (p.trailing == Trailing::failure) {
    // One line, cut at 400 points.
    shown = text_->fontMetrics().elidedText(shown.simplified(), Qt::ElideRight, kFailureTextWidth);
    text_->setMaximumWidth(kFailureTextWidth);
  } else {
    text_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  text_->setText(shown);
  for (QWidget* part : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(modeLabel_),
                        static_cast<QWidget*>(bars_), static_cast<QWidget*>(text_)}) {
    row->setAlignment(part, along);
  }

  if (agent && glow_ == nullptr && scheduler_ != nullptr) {
    glow_ = new GlowBorder(*scheduler_, kCornerRadius, !reduceMotion_, this);
    glow_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (glow_ != nullptr) {
    glow_->setAnimated(!reduceMotion_);
    glow_->setVisible(agent);
    glow_->raise();
  }

  setAccessibleName(QString::fromStdString(p.accessibleLabel));
  applyMargins();
  // The content's own size, never below the capsule's minimum; exactly 420 wide in the agent's look.
  layout()->invalidate();
  QSize size = layout()->sizeHint();
  if (agent) {
    size.setWidth(kAgentWidth);
    if (layout()->hasHeightForWidth()) size.setHeight(layout()->heightForWidth(kAgentWidth));
  }
  setFixedSize(size.expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
  layout()->activate();
  if (glow_ != nullptr) glow_->setGeometry(rect());
  update();
}

void HUDView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF shape = shapeRect();
  QPainterPath path;
  path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
  painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(0.74 * 255)));
  if (presentation_.editHighlight && !cardHost_) {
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
