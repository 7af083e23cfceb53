/*
 * Lays out, animates and paints the capsule. The setters store their input and call apply, which
 * updates the parts in the row, measures the layout and hands the ideal size to resizeTo. With a
 * scheduler, Motion holds the eased and springing values; stepMotion copies them to the widgets on
 * each frame and stops the clock when they rest. Without one there is no Motion, and sizes are
 * taken at once. Layout requests from the card and the transcript come back through eventFilter
 * into apply.
 */
#include "ui/hud/hud_view.h"

#include "app/agent/agent_card_model.h"
#include "ui/agent_cards/agent_card_content.h"
#include "ui/agent_cards/card_motion.h"
#include "ui/agent_cards/glow_border.h"
#include "ui/hud/waveform_bars.h"
#include "ui/icons/lucide_icon.h"

#include <QEvent>
#include <QGraphicsEffect>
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

// Draws a widget and its children at an opacity. Always through the source's pixmap: Qt places a source
// drawn directly at twice its offset when the capsule is rendered through a painter.
class FadeEffect : public QGraphicsEffect {
 public:
  explicit FadeEffect(double opacity, QObject* parent) : QGraphicsEffect(parent), opacity_(opacity) {}
  void setOpacity(double opacity) {
    // Without this check each frame of another animation would repaint the widget for an unchanged
    // opacity.
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    if (opacity_ <= 0) return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  double opacity_;
};

// Whether two presentations show the same status: the agent's live lines and what a screen reader says
// change while the status stays.
bool sameStatus(HUDPresentation a, HUDPresentation b) {
  for (HUDPresentation* p : {&a, &b}) {
    p->accessibleLabel.clear();
    // Blanked but still present: a transcript that appears or goes away counts as another status,
    // new words in it don't.
    if (p->agentTranscript) p->agentTranscript = AgentTranscript::State{};
  }
  return a == b;
}

void setFade(QWidget* widget, double opacity) {
  // Reuses the effect already there, since installing a new one deletes the old one and would do
  // so on each frame.
  if (auto* fade = dynamic_cast<FadeEffect*>(widget->graphicsEffect())) {
    fade->setOpacity(opacity);
  } else {
    widget->setGraphicsEffect(new FadeEffect(opacity, widget));
  }
}

}  // namespace

// The values that move and the clock that drives them. All start at rest at 0; a change gives them
// targets, and stepMotion carries their current values to the widgets.
struct HUDView::Motion {
  Motion(Scheduler& scheduler, std::function<void()> onFrame)
      : card(scheduler, 0), leavingCard(scheduler, 0), transcript(scheduler, 0), glow(scheduler, 0),
        width(scheduler, 0), height(scheduler, 0), frames(scheduler, std::move(onFrame)) {}
  bool resizing() const { return width.animating() || height.animating(); }
  bool animating() const {
    return card.animating() || leavingCard.animating() || transcript.animating() || glow.animating() ||
           resizing();
  }
  // Puts each value at the end it was heading for, so a part that was leaving ends at 0. The
  // widgets follow only when stepMotion runs next.
  void finish() {
    card.jumpTo(card.target());
    leavingCard.jumpTo(leavingCard.target());
    transcript.jumpTo(transcript.target());
    glow.jumpTo(glow.target());
    width.jumpTo(width.target());
    height.jumpTo(height.target());
  }

  EasedValue card;
  EasedValue leavingCard;
  EasedValue transcript;
  SpringValue glow;
  SpringValue width;
  SpringValue height;
  // The spring of the resize under way.
  Duration resizeResponse = kMediumSpringResponse;
  double resizeDamping = kMediumSpringDamping;
  FrameClock frames;
};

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
  // Deletes the view while model_ is still alive. Left to QWidget's destructor, it would go after
  // the members, with its reference to the model possibly dangling.
  ~CardHost() override { delete content_; }

  AgentCardContent* content() const { return content_; }

 private:
  std::shared_ptr<AgentCardModel> model_;
  AgentCardContent* content_ = nullptr;
};

// The delegated constructor has already run apply without a Motion, so idealSize_ is known. The
// springs start there, and the first real resize doesn't grow from 0.
HUDView::HUDView(Scheduler& scheduler, QWidget* parent) : HUDView(parent) {
  scheduler_ = &scheduler;
  motion_ = std::make_unique<Motion>(scheduler, [this] { stepMotion(); });
  motion_->width.jumpTo(idealSize_.width());
  motion_->height.jumpTo(idealSize_.height());
}

HUDView::~HUDView() {
  // The host goes with the capsule's children, after the capsule itself is no longer whole.
  if (cardHost_) cardHost_->removeEventFilter(this);
  if (transcript_ != nullptr) transcript_->removeEventFilter(this);
}

bool HUDView::animates() const { return motion_ && !reduceMotion_ && isVisible(); }

double HUDView::cardOpacity() const {
  if (!cardHost_) return 0;
  return motion_ ? motion_->card.value() : 1.0;
}

QWidget* HUDView::leavingCardView() const { return leavingCard_.data(); }

void HUDView::dropLeavingCard() {
  if (!leavingCard_) return;
  // Hidden at once because deleteLater waits for the event loop.
  leavingCard_->hide();
  leavingCard_->deleteLater();
  leavingCard_ = nullptr;
}

// Runs on each frame and also directly after a change, so that a value that jumped, with no frame
// to follow, still reaches its widget. This is also where parts that have faded out are finally
// hidden or dropped.
void HUDView::stepMotion() {
  if (!motion_) return;
  Motion& m = *motion_;
  if (cardHost_ && cardHost_->graphicsEffect() != nullptr) {
    // Once in, the card is drawn without an effect: its own sections have theirs.
    if (m.card.animating()) {
      setFade(cardHost_, m.card.value());
    } else {
      cardHost_->setGraphicsEffect(nullptr);
    }
  }
  if (leavingCard_) {
    if (m.leavingCard.animating()) {
      setFade(leavingCard_, m.leavingCard.value());
    } else {
      dropLeavingCard();
    }
  }
  if (transcript_ != nullptr) {
    transcript_->setOpacity(m.transcript.value());
    // The flag keeps a transcript that is waiting to fade in, or was never leaving, from being
    // hidden here.
    if (transcriptLeaving_ && !m.transcript.animating()) {
      transcriptLeaving_ = false;
      transcript_->hide();
    }
  }
  if (glow_ != nullptr) {
    glow_->setOpacity(m.glow.value());
    // Outside the agent's look the glow stays visible until its spring has settled, or it would
    // vanish instead of fading.
    if (!inAgentLook() && !m.glow.animating()) glow_->hide();
  }
  if (size() != shownSize()) setFixedSize(shownSize());
  if (!m.animating()) m.frames.stop();
}

HUDView::HUDView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The row runs icon, mode label, bars, text. The transcript is later inserted after the mode
  // label and the card appended at the end.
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
  // The margins move the row and shapeRect moves the painted shape by the same offset, so content
  // and background shake together.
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
  if (reduce && motion_) {
    // Ends the fades and springs under way before apply runs, which then finds nothing left to
    // animate.
    motion_->finish();
    stepMotion();
  }
  if (transcript_ != nullptr) transcript_->setReduceMotion(reduce);
  if (cardView() != nullptr) cardView()->setReduceMotion(reduce);
  apply();
}

void HUDView::setCard(std::shared_ptr<AgentCardModel> card, std::function<void()> onConfirm,
                      std::function<void()> onCancel) {
  // The same card again, or none while there is none, changes nothing: the running view keeps the
  // callbacks it was made with.
  if (card == card_) return;
  const bool animate = animates();
  if (cardHost_) {
    CardHost* old = cardHost_;
    // Cleared first, so that cardView and inAgentLook no longer count the old card while the rest
    // is rebuilt.
    cardHost_ = nullptr;
    layout()->removeWidget(old);
    // The leaving card's layout requests must not resize the capsule any more.
    old->removeEventFilter(this);
    // Deleted later, not now: the call may come from one of the card's own buttons.
    dropLeavingCard();
    if (animate) {
      // It fades out where it stood, over the row that takes its place, and answers no more clicks.
      old->setAttribute(Qt::WA_TransparentForMouseEvents);
      for (QWidget* child : old->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
      leavingCard_ = old;
      motion_->leavingCard.jumpTo(1);
      motion_->leavingCard.animateTo(0, kCardFadeOut);
      setFade(old, 1);
    } else {
      old->hide();
      old->deleteLater();
    }
  }
  card_ = std::move(card);
  // Without a scheduler the model is kept but gets no view, and the capsule stays with its row.
  if (card_ && scheduler_ != nullptr) {
    auto* host = new CardHost(*scheduler_, card_, std::move(onConfirm), std::move(onCancel), this);
    host->content()->setReduceMotion(reduceMotion_);
    static_cast<QHBoxLayout*>(layout())->addWidget(host, 1);
    host->installEventFilter(this);
    cardHost_ = host;
    if (animate) {
      motion_->card.jumpTo(0);
      // The new card waits 100 ms and the old one is gone after 80 ms, so the two don't show
      // through each other.
      motion_->card.animateTo(1, kCardFadeIn, kCardFadeInDelay);
      setFade(host, 0);
    } else {
      motion_->card.jumpTo(1);
    }
  }
  apply(Resize::slow);
  // Raised in this order, the leaving card lies over the row and the glow over both.
  if (leavingCard_) leavingCard_->raise();
  if (glow_ != nullptr) glow_->raise();
  if (motion_ && motion_->animating()) motion_->frames.start();
  stepMotion();
  emit cardChanged();
}

AgentCardContent* HUDView::cardView() const { return cardHost_ ? cardHost_->content() : nullptr; }

bool HUDView::inAgentLook() const { return presentation_.agentLook || cardHost_ != nullptr; }

bool HUDView::eventFilter(QObject* watched, QEvent* event) {
  // The card grows and shrinks as its sections come in and its scrolling region moves, the agent's line as
  // its progress comes and goes: the capsule follows.
  if ((watched == cardHost_ || (watched == transcript_ && transcript_ != nullptr)) &&
      event->type() == QEvent::LayoutRequest) {
    // Uses the default Resize::follow: a resize under way takes the new target, otherwise the
    // capsule jumps to it. The event itself still goes on to its widget.
    apply();
  }
  return QWidget::eventFilter(watched, event);
}

void HUDView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (glow_ != nullptr) glow_->setGeometry(rect());
}

void HUDView::applyMargins() {
  // What the left margin gains the right one loses, so a shake leaves the layout's size hint
  // alone. At an offset of 5 they are 21 and 11, still 32 together.
  const int dx = static_cast<int>(std::lround(shakeOffset(shakeTravel_)));
  const int vertical = cardHost_ ? kCardPadding : inAgentLook() ? kAgentPadding : 0;
  layout()->setContentsMargins(kHorizontalPadding + dx, vertical, kHorizontalPadding - dx, vertical);
}

QRectF HUDView::shapeRect() const {
  return QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5).translated(shakeOffset(shakeTravel_), 0);
}

// One unit of travel makes two full swings and ends where it began. At 0.125 the offset is 5, at
// 0.25 it is back at the middle, at 0.375 it is -5.
double HUDView::shakeOffset(double travel) { return 5.0 * std::sin(4.0 * std::numbers::pi * travel); }

void HUDView::setPresentation(const HUDPresentation& presentation) {
  // Everything that compares old with new is read before presentation_ is overwritten below.
  const bool wasFailure = hasPresentation_ && presentation_.trailing == HUDPresentation::Trailing::failure;
  const bool changed = hasPresentation_ && !(presentation == presentation_);
  const bool wasAgentLook = inAgentLook();
  const bool statusChanged = hasPresentation_ && !sameStatus(presentation, presentation_);
  presentation_ = presentation;
  const bool first = !hasPresentation_;
  hasPresentation_ = true;
  // Entering or leaving the agent's look gets the slow spring, another status the medium one. Mere
  // changes to the live transcript or the accessible label only follow.
  apply(!first && inAgentLook() != wasAgentLook ? Resize::slow
        : statusChanged                         ? Resize::medium
                                                : Resize::follow);
  if (!first && changed && !wasFailure && presentation_.trailing == HUDPresentation::Trailing::failure &&
      !reduceMotion_) {
    // Each shake covers its own unit of travel: the first runs from 0 to 1, the second from 1 to
    // 2. Both ends have no offset, so the capsule comes to rest in place. A failure that follows a
    // failure doesn't shake again.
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

QSize HUDView::shownSize() const {
  if (!motion_) return idealSize_;
  // A spring that overshoots while shrinking stops at the capsule's minimum.
  return QSize(static_cast<int>(std::lround(motion_->width.value())),
               static_cast<int>(std::lround(motion_->height.value())))
      .expandedTo(QSize(kMinimumWidth, kMinimumHeight));
}

void HUDView::resizeTo(QSize ideal, Resize resize) {
  idealSize_ = ideal;
  if (!motion_) {
    setFixedSize(ideal);
    return;
  }
  Motion& m = *motion_;
  const double width = ideal.width();
  const double height = ideal.height();
  // Compared with the targets and not the current values, so the many calls from apply during a
  // resize don't restart the springs.
  if (m.width.target() != width || m.height.target() != height) {
    if (!animates() || (resize == Resize::follow && !m.resizing())) {
      m.width.jumpTo(width);
      m.height.jumpTo(height);
    } else {
      // A follow during a resize keeps that resize's response and damping and changes only where
      // it ends.
      if (resize != Resize::follow) {
        const bool slow = resize == Resize::slow;
        m.resizeResponse = slow ? kSlowSpringResponse : kMediumSpringResponse;
        m.resizeDamping = slow ? kSlowSpringDamping : kMediumSpringDamping;
      }
      // Each dimension is judged alone: if only the width asks for something new, a height in
      // motion carries on undisturbed.
      if (m.width.target() != width) m.width.animateTo(width, m.resizeResponse, m.resizeDamping);
      if (m.height.target() != height) m.height.animateTo(height, m.resizeResponse, m.resizeDamping);
    }
  }
  setFixedSize(shownSize());
  if (m.resizing()) m.frames.start();
}

// Brings the whole capsule in line with the presentation, card, level and look. Parts are shown,
// hidden and filled first, because the size measured at the end depends on them. It runs often,
// for each level too, so fades start only when a wanted state flips.
void HUDView::apply(Resize resize) {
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

  const bool animate = animates();
  const bool transcript = !card && p.agentTranscript.has_value() && scheduler_ != nullptr;
  if (transcript && transcript_ == nullptr) {
    transcript_ = new AgentTranscript(*scheduler_, this);
    transcript_->setReduceMotion(reduceMotion_);
    row->insertWidget(row->indexOf(modeLabel_) + 1, transcript_, 1);
    transcript_->installEventFilter(this);
    // Starts hidden, so that the branch below sees it as not visible and fades it in from 0.
    transcript_->hide();
  }
  if (transcript_ != nullptr) {
    if (transcript && !transcriptWanted_) {
      transcriptLeaving_ = false;
      // A fade-out took it out of the row, so it has to go back in before it is shown.
      if (row->indexOf(transcript_) < 0) row->insertWidget(row->indexOf(modeLabel_) + 1, transcript_, 1);
      if (animate) {
        // From where a fade-out left it, else from nothing.
        if (!transcript_->isVisibleTo(this)) motion_->transcript.jumpTo(0);
        motion_->transcript.animateTo(1, kTranscriptFadeIn, kTranscriptFadeInDelay);
      } else {
        motion_->transcript.jumpTo(1);
      }
      transcript_->show();
    } else if (!transcript && transcriptWanted_) {
      if (animate) {
        // Out of the row at once, so the row lays out without it; it fades where it stood.
        row->removeWidget(transcript_);
        transcriptLeaving_ = true;
        motion_->transcript.animateTo(0, kTranscriptFadeOut);
      } else {
        motion_->transcript.jumpTo(0);
        transcript_->hide();
      }
    }
    // Remembering the last wish makes the branches above run once per change and not on every
    // call.
    transcriptWanted_ = transcript;
    // Set only while wanted: a transcript that fades out keeps its last text.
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
    // Undoes setFixedHeight, which sets both limits; otherwise the agent's height of 22 would stay
    // after its look ends.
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
    // The glow covers the whole capsule, and without this it would take the clicks meant for the
    // card.
    glow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    glow_->setOpacity(0);
  }
  if (glow_ != nullptr) {
    // motion_ is set here: a glow is made only with a scheduler, and that constructor makes both.
    SpringValue& glow = motion_->glow;
    const double target = agent ? 1.0 : 0.0;
    if (glow.target() != target) {
      if (animate) {
        glow.animateTo(target, kSlowSpringResponse, kSlowSpringDamping);
      } else {
        glow.jumpTo(target);
      }
    }
    glow_->setAnimated(!reduceMotion_);
    glow_->setVisible(agent || glow.animating());
    glow_->raise();
  }
  if (motion_) {
    if (motion_->animating()) motion_->frames.start();
    stepMotion();
  }

  setAccessibleName(QString::fromStdString(p.accessibleLabel));
  applyMargins();
  // The content's own size, never below the capsule's minimum; exactly 420 wide in the agent's look.
  layout()->invalidate();
  QSize size = layout()->sizeHint();
  if (agent) {
    size.setWidth(kAgentWidth);
    // At a fixed width of 420, wrapped content decides the height.
    if (layout()->hasHeightForWidth()) size.setHeight(layout()->heightForWidth(kAgentWidth));
  }
  // A hint of 80 by 30 becomes 104 by 40.
  resizeTo(size.expandedTo(QSize(kMinimumWidth, kMinimumHeight)), resize);
  // Places the parts now, without waiting for a posted layout request.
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
    // The inset of 0.6 is half the pen's 1.2, which keeps the whole stroke within the shape.
    painter.drawRoundedRect(shape.adjusted(0.6, 0.6, -0.6, -0.6), kCornerRadius, kCornerRadius);
  }
}

}  // namespace koravo
