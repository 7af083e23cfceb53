/*
 * Shows a drafted event with its times, a timeline of its day and, where needed, a warning and the
 * invitees. DraftTimeline creates its labels and boxes once and stores the vertical slot of each
 * box; place() then sets the geometry and title limits again on every resize. Both classes ask
 * overlappingEvents about the same draft, so the accent outline, the sideways shift and the
 * written warning go together. Neither class keeps the draft, so a changed one needs a new block.
 */
#include "ui/agent_cards/event_draft_block.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/card_dates.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/flow_chips.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/agent_cards/tag_pill.h"
#include "ui/icons/lucide_icon.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace koravo {

namespace {

// The draft moves right by this share of the area when it overlaps, so the event under it stays visible.
constexpr double kConflictShift = 0.4;
// An upper limit only: place() lowers it when the draft's box is too short for two lines.
constexpr int kDraftTitleLines = 2;

CardText* makeText(const QString& value, double size, QFont::Weight weight, const QColor& colour, int maxLines,
                   QWidget* parent) {
  auto* text = new CardText(size, weight, colour, maxLines, parent);
  text->setText(value);
  return text;
}

// Negative sizes become zero, and toAlignedRect rounds outwards: y 10.4 with height 20.2 ends at
// 30.6 and becomes 10 to 31, 21 pixels high.
QRect toRect(double x, double y, double width, double height) {
  return QRectF(x, y, std::max(0.0, width), std::max(0.0, height)).toAlignedRect();
}

}  // namespace

DraftTimeline::DraftTimeline(const AgentBlock::EventDraft& draft, double hourHeight, double gutter, double topInset,
                             QWidget* parent)
    : QWidget(parent), hourHeight_(hourHeight), gutter_(gutter), topInset_(topInset), window_(timelineWindow(draft)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The inset counts above and below the grid: 6 hours of 40 with an inset of 8 give 240 + 16 =
  // 256 pixels. The height then stays fixed, so a resize changes only the width.
  setFixedHeight(static_cast<int>(std::ceil(gridHeight() + 2 * topInset_)));
  for (int n = 0; n < window_.hours; ++n) {
    const AgentInstant hour = window_.start + std::chrono::hours(n);
    hourLabels_.push_back(
        makeText(formatCardDate(hour, u"j"), 9, QFont::Normal, AgentCardPalette::tertiary(), 1, this));
  }
  for (const auto& item : draft.sameDay) {
    const auto slot = timelineSlot(item.start, item.end, window_, hourHeight_, topInset_);
    // An event without a slot in the window gets no box, so events_ can be shorter than
    // draft.sameDay.
    if (!slot) continue;
    auto* box = new RoundedBox(5, AgentCardPalette::fill(), this);
    auto* title =
        makeText(QString::fromStdString(item.title), 10, QFont::Normal, AgentCardPalette::secondary(), 1, box);
    events_.push_back({item.id, box, title});
    placedEvents_.push_back({*slot, box, title});
  }
  conflicted_ = !overlappingEvents(draft).empty();
  // Created after the events because Qt stacks later siblings on top, and the opaque fill then
  // covers what lies beneath. Without a slot, draftBox_ and draftTitle_ stay null, which place()
  // checks for.
  if (const auto slot = timelineSlot(draft.start, draft.end, window_, hourHeight_, topInset_)) {
    draftSlot_ = *slot;
    draftBox_ = new RoundedBox(5, QColor::fromRgbF(0.24F, 0.24F, 0.24F, 1.0F), this);
    draftBox_->setOutline(conflicted_ ? AgentCardPalette::accent() : AgentCardPalette::text(), 1.2);
    draftTitle_ =
        makeText(QString::fromStdString(draft.title), 11, QFont::DemiBold, AgentCardPalette::text(), kDraftTitleLines,
                 draftBox_);
  }
  place();
}

// Zero, not negative, when the widget is narrower than its gutter.
double DraftTimeline::areaWidth() const { return std::max(0.0, width() - gutter_); }

std::vector<QRectF> DraftTimeline::gridLines() const {
  std::vector<QRectF> lines;
  // The end is inclusive, since the last hour needs a closing line: 6 hours give 7 lines but only
  // 6 labels.
  for (int n = 0; n <= window_.hours; ++n) lines.emplace_back(gutter_, n * hourHeight_ + topInset_, areaWidth(), 1);
  return lines;
}

QSize DraftTimeline::sizeHint() const { return {static_cast<int>(gutter_) + 200, height()}; }
QSize DraftTimeline::minimumSizeHint() const { return {static_cast<int>(gutter_) + 40, height()}; }

void DraftTimeline::resizeEvent(QResizeEvent*) { place(); }

void DraftTimeline::place() {
  const double area = areaWidth();
  for (std::size_t n = 0; n < hourLabels_.size(); ++n) {
    CardText* label = hourLabels_[n];
    // Leaves 6 pixels between the labels and the grid: with a gutter of 40, a label 20 wide runs
    // from x = 14 to 34.
    const double box = gutter_ - 6;
    // Right-aligned in its box: the label is only as wide as its text.
    const double textWidth = std::min<double>(box, label->sizeHint().width());
    // Raising the label by 5 sets it across its hour line. A topInset below 5 would put the first
    // label partly above the widget, where it is clipped.
    label->setGeometry(toRect(box - textWidth, static_cast<double>(n) * hourHeight_ + topInset_ - 5, textWidth,
                              label->sizeHint().height()));
  }
  const auto placeBox = [](RoundedBox* box, CardText* title, int maxLines, double x, const TimelineSlot& slot,
                           double width) {
    box->setGeometry(toRect(x, slot.y, width, slot.height));
    // A short interval shows only the lines its box can hold, the last one cut with an ellipsis.
    const double lineHeight = QFontMetricsF(title->font()).lineSpacing();
    const int fitting = std::max(1, static_cast<int>((slot.height - 3) / lineHeight));
    title->setMaxLines(std::min(maxLines, fitting));
    const double textWidth = std::max(0.0, width - 12);
    // The height is asked for after setMaxLines, as it depends on the limit just set.
    title->setGeometry(toRect(6, 3, textWidth, title->heightForWidth(static_cast<int>(textWidth))));
  };
  for (const Placed& placed : placedEvents_) placeBox(placed.box, placed.title, 1, gutter_, placed.slot, area);
  if (draftBox_ != nullptr) {
    // For an area of 200 the draft starts 80 further right and is 120 wide, so its right edge
    // still lines up with the other events.
    const double shift = conflicted_ ? kConflictShift * area : 0;
    placeBox(draftBox_, draftTitle_, kDraftTitleLines, gutter_ + shift, draftSlot_, area - shift);
  }
}

void DraftTimeline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The lines are painted on the widget itself, so the child boxes and labels appear over them.
  for (const QRectF& line : gridLines()) painter.fillRect(line, AgentCardPalette::stroke());
}

EventDraftBlock::EventDraftBlock(const AgentBlock::EventDraft& draft, double hourHeight, double gutter, double topInset,
                                 QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  date_ = makeText(formatCardDate(draft.start, u"MMMdEEE"), 13, QFont::DemiBold, AgentCardPalette::text(), 1, this);
  times_ = makeText(shortTime(draft.start) + QChar(0x2013) + shortTime(draft.end), 13, QFont::Normal,
                    AgentCardPalette::secondary(), 1, this);
  calendar_ = new TagPill(draft.calendar, this);
  header->addWidget(date_, 0, Qt::AlignBottom);
  header->addWidget(times_, 0, Qt::AlignBottom);
  header->addStretch(1);
  header->addWidget(calendar_, 0, Qt::AlignVCenter);
  stack->addLayout(header);

  timeline_ = new DraftTimeline(draft, hourHeight, gutter, topInset, this);
  stack->addWidget(timeline_);

  const auto conflicts = overlappingEvents(draft);
  if (!conflicts.empty()) {
    conflictNote_ = new QWidget(this);
    auto* note = new QHBoxLayout(conflictNote_);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(5);
    auto* alert = new LucideIcon(Icon::triangleAlert, 12, conflictNote_);
    alert->setForeground(AgentCardPalette::accent());
    std::string message = localized("「%@」と重なっています");
    // Only the first placeholder is replaced, and the title goes in as it stands, even if it
    // contains "%@" itself. A translation without the placeholder is shown unchanged.
    if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, conflicts.front().title);
    conflictText_ =
        makeText(QString::fromStdString(message), 12, QFont::Medium, AgentCardPalette::accent(), 0, conflictNote_);
    note->addWidget(alert, 0, Qt::AlignVCenter);
    // The stretch gives the message the width left beside the icon, where it can wrap without a
    // line limit.
    note->addWidget(conflictText_, 1, Qt::AlignVCenter);
    stack->addWidget(conflictNote_);
  }
  // Either list is enough, so the chips also appear when there are only missing people.
  if (!draft.invitees.empty() || !draft.missing.empty()) {
    chips_ = new FlowChips(draft.invitees, draft.missing, draft.missingNote, this);
    stack->addWidget(chips_);
  }
}

}  // namespace koravo
