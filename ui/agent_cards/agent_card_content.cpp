/*
 * Shows an agent card from its model: what was said, a reply or heading, a notice, a scrolling
 * region and a footer. When the model signals a change, refresh updates the fixed parts in place
 * and rebuilds the region's content only if its Shape differs. measure then sets the region's
 * height, up to a maximum. Showing the card schedules three stages that fade the sections in. The
 * section fades and the region's height share one frame callback, applyEntrance, which stops the
 * frames once nothing moves.
 */
#include "ui/agent_cards/agent_card_content.h"

#include "KoravoCore/agent/connector_types.h"
#include "app/agent/agent_card_model.h"
#include "ui/agent_cards/agent_block_view.h"
#include "ui/agent_cards/agent_card_editor.h"
#include "ui/agent_cards/agent_card_footer.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/candidate_row.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/mail_detail_view.h"
#include "ui/agent_cards/pr_detail_view.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <QCheckBox>
#include <QGraphicsEffect>
#include <QImage>
#include <QLinearGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace koravo {

namespace {

using std::chrono::milliseconds;
using Kind = AgentCardModel::Phase::Kind;

constexpr auto kSectionFade = milliseconds(220);
constexpr auto kLayoutChange = milliseconds(180);

QLabel* selectableText(QWidget* parent, double size, QFont::Weight weight, const QColor& colour) {
  auto* label = new QLabel(parent);
  label->setFont(cardFont(size, weight));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Highlight, QColor(255, 255, 255, 70));
  label->setPalette(p);
  // Text from the model is shown literally: without this, QLabel would guess the format and could
  // render tags in it.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return label;
}

// Draws a section faded and moved down while it enters; it leaves the layout alone.
class EntranceEffect : public QGraphicsEffect {
 public:
  explicit EntranceEffect(QObject* parent) : QGraphicsEffect(parent) {}
  void setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    // Once the section is fully in, it is painted directly again, without the detour through a
    // pixmap.
    setEnabled(progress_ < 1);
    update();
  }

 protected:
  // Room below for the shifted drawing; without it the lower edge would be cut off while the
  // section is still moving up.
  QRectF boundingRectFor(const QRectF& rect) const override {
    return rect.adjusted(0, 0, 0, AgentCardContent::kEntranceOffset);
  }
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    painter->save();
    painter->setOpacity(painter->opacity() * progress_);
    // At progress 0.25 the section is drawn at a quarter of its opacity and three quarters of the
    // offset below its place; at 1 both effects are gone.
    painter->drawPixmap(offset + QPointF(0, AgentCardContent::kEntranceOffset * (1 - progress_)), pixmap);
    painter->restore();
  }

 private:
  double progress_ = 1;
};

// Fades the scrolled content out over the top 3% and the bottom 5% of the region.
class EdgeFadeEffect : public QGraphicsEffect {
 public:
  explicit EdgeFadeEffect(QObject* parent) : QGraphicsEffect(parent) {}

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull()) return;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
      // DestinationIn keeps the image's colours and multiplies them by the gradient's alpha, so
      // black here only means opaque. For an image 400 pixels high the fades cover the top 12 and
      // the bottom 20. The inner scope ends this painter before the image is drawn.
      QPainter mask(&image);
      mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      QLinearGradient fade(0, 0, 0, image.height());
      fade.setColorAt(0, Qt::transparent);
      fade.setColorAt(0.03, Qt::black);
      fade.setColorAt(0.95, Qt::black);
      fade.setColorAt(1, Qt::transparent);
      mask.fillRect(image.rect(), fade);
    }
    painter->save();
    // The pixmap and its offset are in device coordinates, so the painter's own transform must not
    // be applied to them a second time.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    painter->restore();
  }
};

void setEntrance(QWidget* widget, double progress) {
  // A widget has one graphics effect, and setting another deletes the old one. That is why the
  // entrance of the scrolling region sits on the scroll area while its edge fade sits on the
  // viewport.
  auto* effect = dynamic_cast<EntranceEffect*>(widget->graphicsEffect());
  if (effect == nullptr) {
    effect = new EntranceEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setProgress(progress);
}

}  // namespace

SuggestionChip::SuggestionChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(30);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(11, 0, 11, 0);
  row->setSpacing(6);
  label_ = cardLabel(this, 12.5, QFont::Normal, AgentCardPalette::text(), 1, label);
  // Label and chevron let the mouse through, so a click on either reaches the button.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  auto* chevron = cardIcon(this, Icon::chevronRight, 11, AgentCardPalette::tertiary());
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(chevron, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SuggestionChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  painter.fillPath(capsule, AgentCardPalette::fill());
}

// What the scrolling area is made of; it is built again only when one of these changes, so that the
// inline editor keeps its focus while the edit fields change.
struct AgentCardContent::Shape {
  bool editing;
  std::optional<AgentCardModel::EditKind> editKind;
  AgentBlock block;
  std::optional<AgentCardModel::Opened> opened;
  std::optional<std::string> opening;
  std::vector<AgentCardModel::Candidate> candidates;
  int selected;
  bool meeting;
  bool includeMeeting;
  Kind phase;
  std::string body;
  std::optional<std::string> detail;
  std::vector<AgentCardModel::Suggestion> suggestions;
  // Compares member by member. A model value shown by rebuildScrollContent has to be a member
  // here, or a change of it alone would not reach the screen.
  bool operator==(const Shape&) const = default;
};

AgentCardContent::AgentCardContent(Scheduler& scheduler, AgentCardModel& model, std::function<void()> onConfirm,
                                   std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      model_(model),
      sections_{EasedValue(scheduler, 0), EasedValue(scheduler, 0), EasedValue(scheduler, 0)},
      region_(scheduler, 0),
      frames_(scheduler, [this] { applyEntrance(); }) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  bubbleRow_ = new QWidget(this);
  auto* bubbleLayout = new QHBoxLayout(bubbleRow_);
  bubbleLayout->setContentsMargins(0, 0, 0, 0);
  bubbleLayout->addStretch(1);
  bubble_ = new RoundedBox(13, AgentCardPalette::fill(), bubbleRow_);
  bubble_->setMaximumWidth(300);
  auto* inside = new QHBoxLayout(bubble_);
  inside->setContentsMargins(11, 6, 11, 6);
  bubbleText_ = cardLabel(bubble_, 12.5, QFont::Normal, AgentCardPalette::secondary(), 2, {});
  inside->addWidget(bubbleText_);
  bubbleLayout->addWidget(bubble_);
  column->addWidget(bubbleRow_);

  header_ = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header_);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  reply_ = selectableText(header_, 15, QFont::Medium, AgentCardPalette::text());
  headerLayout->addWidget(reply_);
  headingRow_ = new QWidget(header_);
  auto* headingLayout = new QHBoxLayout(headingRow_);
  headingLayout->setContentsMargins(0, 0, 0, 0);
  headingLayout->setSpacing(8);
  headingIcon_ = cardIcon(headingRow_, model_.icon(), 14, AgentCardPalette::secondary());
  headingLayout->addWidget(headingIcon_, 0, Qt::AlignVCenter);
  heading_ = cardLabel(headingRow_, 12, QFont::DemiBold, AgentCardPalette::secondary(), 1, {});
  headingLayout->addWidget(heading_, 1, Qt::AlignVCenter);
  headerLayout->addWidget(headingRow_);
  column->addWidget(header_);

  notice_ = selectableText(this, 12, QFont::Normal, AgentCardPalette::secondary());
  column->addWidget(notice_);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  // A slim light indicator for the dark card, inside the content's 10-point trailing inset.
  scroll_->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 7px; margin: 0; }"
      "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 3px; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
  auto* fade = new EdgeFadeEffect(scroll_->viewport());
  // Off until measure finds content higher than the region can be.
  fade->setEnabled(false);
  scroll_->viewport()->setGraphicsEffect(fade);
  column->addWidget(scroll_);

  footerFrame_ = new QWidget(this);
  auto* footerLayout = new QVBoxLayout(footerFrame_);
  footerLayout->setContentsMargins(0, 2, 0, 0);
  footer_ = new AgentCardFooter(scheduler, model_, std::move(onConfirm), std::move(onCancel), footerFrame_);
  footerLayout->addWidget(footer_);
  column->addWidget(footerFrame_);
  // Takes any spare height, so the sections stay together at the top instead of being spread out.
  column->addStretch(1);

  // The model signals only later changes, so the first refresh is called by hand. The sections
  // start at 0, and applyEntrance then keeps them invisible until showEvent starts the stages.
  connect(&model_, &AgentCardModel::changed, this, &AgentCardContent::refresh);
  refresh();
  applyEntrance();
}

AgentCardContent::~AgentCardContent() {
  // Entrance steps still due must not reach a card that is gone.
  for (TimerId id : entrance_) {
    if (id != 0) scheduler_.cancel(id);
  }
}

double AgentCardContent::sectionOpacity(int section) const {
  // Sections are numbered from 1, like the stages, while the array counts from 0. Any other number
  // gives 0.
  return section >= 1 && section <= 3 ? sections_[static_cast<std::size_t>(section - 1)].value() : 0.0;
}

int AgentCardContent::regionHeight(int contentHeight) { return std::min(contentHeight, kMaximumScrollHeight); }
// Strictly more than the maximum, as in trailingInset: content of exactly that height fits and
// gets no bar, fade or inset.
bool AgentCardContent::showsIndicators(int contentHeight) { return contentHeight > kMaximumScrollHeight; }
bool AgentCardContent::fadesEdges() const {
  const auto* fade = scroll_->viewport()->graphicsEffect();
  return fade != nullptr && fade->isEnabled();
}

int AgentCardContent::trailingInset(int contentHeight) { return contentHeight > kMaximumScrollHeight ? 10 : 0; }

// Looked up in the current content on each call, since the rows are replaced with it; a stored
// list would point to deleted rows after a rebuild.
QList<CandidateRow*> AgentCardContent::candidateRows() const {
  return scrollContent_ ? scrollContent_->findChildren<CandidateRow*>() : QList<CandidateRow*>{};
}

// main_ holds the editor, a detail view or the block's view, so the cast gives null whenever the
// card is not being edited.
AgentCardEditor* AgentCardContent::editor() const { return qobject_cast<AgentCardEditor*>(main_); }

void AgentCardContent::refresh() {
  const auto& said = model_.said();
  bubbleRow_->setVisible(said && !said->empty());
  bubbleText_->setText(qs(said.value_or(std::string())));
  const auto& reply = model_.reply();
  const bool hasReply = reply && !reply->empty();
  reply_->setVisible(hasReply);
  reply_->setText(qs(reply.value_or(std::string())));
  // A reply takes the place of the heading; the two are never shown together.
  headingRow_->setVisible(!hasReply && !model_.heading().empty());
  heading_->setText(qs(model_.heading()));
  static_cast<LucideIcon*>(headingIcon_)->setIcon(model_.icon());
  // Asks whether the parts would show if the header did. isVisible() is false for both while the
  // header or the card is hidden, so a header hidden once would never come back.
  header_->setVisible(reply_->isVisibleTo(header_) || headingRow_->isVisibleTo(header_));
  const auto& notice = model_.notice();
  notice_->setVisible(notice && !notice->empty());
  notice_->setText(qs(notice.value_or(std::string())));

  Shape shape{model_.editing(),       model_.editKind(), model_.block(),        model_.opened(),
              model_.opening(),       model_.candidates(), model_.selected(),   model_.canIncludeMeeting(),
              model_.includeMeeting(), model_.phase().kind, model_.body(),       model_.detail(),
              model_.suggestions()};
  if (!shape_ || !(*shape_ == shape)) {
    // A new phase, the editor opening or closing, or an item opened or closed moves the card's size
    // smoothly; other changes take their size at once.
    animateRegion_ = shape_ && (shape_->editing != shape.editing || shape_->phase != shape.phase ||
                                !(shape_->opened == shape.opened));
    shape_ = std::make_unique<Shape>(std::move(shape));
    rebuildScrollContent();
  }
}

void AgentCardContent::rebuildScrollContent() {
  // Read before the content is replaced, as that changes the bar's range and value.
  const int keptScroll = scroll_->verticalScrollBar()->value();
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  const bool editing = model_.editing();
  const auto& candidates = model_.candidates();
  // The candidates stay beside the editor only while a message is edited; other kinds of edit have
  // the region to themselves.
  if (!candidates.empty() && (!editing || model_.editKind() == AgentCardModel::EditKind::message)) {
    auto* list = new QWidget(content);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    const bool choosing = candidates.size() > 1;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const int index = static_cast<int>(i);
      const auto& candidate = candidates[i];
      auto* row = new CandidateRow(candidate.name, candidate.isGroup, candidate.isEvent, index == model_.selected(),
                                   choosing, list);
      // The index is captured by value, as the loop variable is gone by the time of the click. A
      // new selection changes the Shape, so the rows are rebuilt with it rather than updated.
      connect(row, &QAbstractButton::clicked, this, [this, index] { model_.setSelected(index); });
      rows->addWidget(row);
    }
    column->addWidget(list);
  }

  if (editing) {
    main_ = new AgentCardEditor(model_, model_.calendarChoices, content);
  } else if (const auto& opened = model_.opened()) {
    if (const auto* mail = std::get_if<AgentBlock::MailDetail>(&opened->item)) {
      main_ = new MailDetailView(*mail, content);
    } else {
      main_ = new PRDetailView(std::get<AgentBlock::PRDetail>(opened->item), content);
    }
  } else {
    std::function<void(const std::string&)> onOpenItem;
    // A link handler goes before loading an item. With neither, the function stays empty and the
    // rows do not open. The handler is looked up again at the click because it may have been
    // cleared since the rows were built.
    if (model_.onOpenLink) {
      onOpenItem = [this](const std::string& id) { if (model_.onOpenLink) model_.onOpenLink(id); };
    } else if (model_.loadItem) {
      onOpenItem = [this](const std::string& id) { model_.openItem(id); };
    }
    main_ = new AgentBlockView(scheduler_, model_.block(), std::move(onOpenItem), model_.opening(), content);
  }
  column->addWidget(main_);

  // Reset before the condition, like the body, suggestions and detail below: the old widgets go
  // with the old content, and a part not built this time must not leave a pointer to them.
  meeting_ = nullptr;
  if (model_.canIncludeMeeting() && model_.phase().kind == Kind::waiting) {
    auto* row = new QWidget(content);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString label = localizedText("Google Meetを付ける");
    layout->addWidget(cardLabel(row, 12, QFont::Normal, AgentCardPalette::text(), 1, label), 1, Qt::AlignVCenter);
    meeting_ = new QCheckBox(row);
    meeting_->setAccessibleName(label);
    // Set before the signal is connected, so that showing the model's value does not send it back
    // as a change by the user.
    meeting_->setChecked(model_.includeMeeting());
    connect(meeting_, &QCheckBox::toggled, this, [this](bool on) { model_.setIncludeMeeting(on); });
    layout->addWidget(meeting_, 0, Qt::AlignVCenter);
    column->addWidget(row);
  }

  body_ = nullptr;
  if (!model_.body().empty() && !editing) {
    body_ = selectableText(content, 14, QFont::Normal, AgentCardPalette::text());
    body_->setText(qs(model_.body()));
    column->addWidget(body_);
  }
  suggestions_.clear();
  if (!model_.suggestions().empty() && model_.phase().kind == Kind::waiting) {
    auto* box = new QWidget(content);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 2, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(cardLabel(box, 11, QFont::Normal, AgentCardPalette::tertiary(), 1, localizedText("もしかして")));
    for (const auto& suggestion : model_.suggestions()) {
      auto* chip = new SuggestionChip(qs(suggestion.label), box);
      // Holds a copy of the suggestion: the model's list may change before the click or during the
      // handler, and a reference into it would dangle.
      connect(chip, &QAbstractButton::clicked, this, [this, suggestion] {
        if (model_.onSuggestion) model_.onSuggestion(suggestion);
      });
      suggestions_ << chip;
      stack->addWidget(chip, 0, Qt::AlignLeft);
    }
    column->addWidget(box);
  }
  detail_ = nullptr;
  if (model_.detail() && !editing) {
    detail_ = cardLabel(content, 11.5, QFont::Normal, AgentCardPalette::secondary(), 0, qs(*model_.detail()));
    column->addWidget(detail_);
  }
  column->addStretch(1);

  // A new opened item (or going back to the list) is a fresh region at its anchor.
  std::optional<std::string> identity = model_.opened() ? std::optional(model_.opened()->id()) : std::nullopt;
  // Decides where the region starts: going from the list to an item, from one item to another or
  // back counts as fresh, while a changed selection keeps the scroll position.
  const bool fresh = !scrollContent_ || identity != identity_;
  identity_ = std::move(identity);
  // setWidget deletes the widget it replaces at once, so the old content has to be taken out
  // first.
  if (scrollContent_) {
    // The old content may hold the button whose click changed the model: it goes once the loop is back.
    scroll_->takeWidget();
    scrollContent_->hide();
    scrollContent_->deleteLater();
  }
  scrollContent_ = content;
  scroll_->setWidget(content);
  // A scroll area fills the background of the widget it holds: the content sits on the card itself.
  content->setAutoFillBackground(false);
  // Comes before the scroll position is set, as the height decides whether there is anything to
  // scroll.
  measure();
  const auto kind = model_.block().kind();
  const bool bottom = !model_.opened() && (kind == AgentBlock::Kind::Chat || kind == AgentBlock::Kind::Conversation);
  QScrollBar* bar = scroll_->verticalScrollBar();
  // Fresh chats and conversations start at the end, other content at the top. A kept position
  // beyond the new range is clamped by setValue.
  bar->setValue(fresh ? (bottom ? bar->maximum() : 0) : keptScroll);
}

void AgentCardContent::measure() {
  if (!scrollContent_) return;
  const int width = std::max(1, scroll_->viewport()->width());
  auto* column = scrollContent_->layout();
  column->activate();
  // Wrapped text has a height only for a given width, so the size hint is used just for content
  // that does not depend on it.
  int height = scrollContent_->hasHeightForWidth() ? scrollContent_->heightForWidth(width)
                                                   : scrollContent_->sizeHint().height();
  // The inset for the indicator narrows the content, which may make it taller: measure once more.
  column->setContentsMargins(0, 0, trailingInset(height), 0);
  if (scrollContent_->hasHeightForWidth()) height = scrollContent_->heightForWidth(width);
  contentHeight_ = height;
  column->setContentsMargins(0, 0, trailingInset(contentHeight_), 0);
  const double target = regionHeight(contentHeight_);
  // Three cases for a target going from 200 to 320. If refresh asked for a smooth change, the
  // height glides there. If nothing is moving, it is set at once. If a glide is under way, it is
  // redirected rather than cut short, and the frames it started carry it on.
  if (animateRegion_ && target != region_.target()) {
    region_.animateTo(target, kLayoutChange);
    frames_.start();
  } else if (!region_.animating()) {
    region_.jumpTo(target);
  } else if (target != region_.target()) {
    region_.animateTo(target, kLayoutChange);
  }
  // The request holds for one measurement; a later resize then takes its height at once.
  animateRegion_ = false;
  scroll_->setFixedHeight(static_cast<int>(std::lround(region_.value())));
  // Fade and bar follow the content's full height, not the eased one, so they do not flicker while
  // the region grows.
  if (auto* fade = scroll_->viewport()->graphicsEffect()) fade->setEnabled(showsIndicators(contentHeight_));
  scroll_->setVerticalScrollBarPolicy(showsIndicators(contentHeight_) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
}

void AgentCardContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width wraps the text differently, so the height has to be found again.
  measure();
}

void AgentCardContent::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again before all the stages have run, the card drops the pending ones; otherwise old and
  // new steps would mix.
  for (TimerId& id : entrance_) {
    if (id != 0) scheduler_.cancel(id);
    id = 0;
  }
  if (reduceMotion_) {
    setStage(3);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    // Steps at 60, 150 and 240 ms. Each fade takes 220 ms, so neighbouring sections overlap and
    // the last is done at about 460 ms.
    const auto delay = milliseconds(60 + 90 * i);
    entrance_[static_cast<std::size_t>(i)] = scheduler_.schedule(delay, [this, i] {
      // This timer has fired: a zero id keeps showEvent and the destructor from cancelling it.
      entrance_[static_cast<std::size_t>(i)] = 0;
      setStage(i + 1);
    });
  }
}

void AgentCardContent::setStage(int stage) {
  stage_ = stage;
  for (int i = 0; i < 3; ++i) {
    const double target = stage_ >= i + 1 ? 1.0 : 0.0;
    auto& section = sections_[static_cast<std::size_t>(i)];
    // A section already heading for this target is left alone; starting it again at the next stage
    // would restart its fade.
    if (section.target() == target) continue;
    if (reduceMotion_) {
      section.jumpTo(target);
    } else {
      section.animateTo(target, kSectionFade);
    }
  }
  frames_.start();
  // Applied right away rather than at the next frame. With reduced motion this puts the final
  // state on screen and, if the region is at rest too, stops the frames just started.
  applyEntrance();
}

void AgentCardContent::applyEntrance() {
  setEntrance(bubbleRow_, sections_[0].value());
  setEntrance(header_, sections_[1].value());
  setEntrance(scroll_, sections_[2].value());
  // The footer shares the third section with the scrolling region, so the two come in together.
  setEntrance(footerFrame_, sections_[2].value());
  if (scrollContent_) scroll_->setFixedHeight(static_cast<int>(std::lround(region_.value())));
  bool moving = region_.animating();
  for (const auto& section : sections_) moving = moving || section.animating();
  // Section fades and region height run on the same frames, so these stop only when both are at
  // rest; stopping after the fades alone would freeze a height still on its way.
  if (!moving) frames_.stop();
}

}  // namespace koravo
