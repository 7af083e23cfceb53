/*
 * Builds the capsule and turns taps on its chevrons into step(-1) and step(1), which read the
 * bound time, move it, write it back and show it again. The widget keeps no date of its own, so a
 * step starts from whatever the binding holds at that moment. Both functions must be callable, and
 * read_ is already called during construction, through refresh().
 */
#include "ui/agent_cards/day_stepper.h"

#include "KoravoCore/agent/relative_dates.h"
#include "ui/agent_cards/agent_card_palette.h"
#include "ui/agent_cards/block_parts.h"
#include "ui/agent_cards/card_dates.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/rounded_box.h"
#include "ui/icons/lucide_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>

namespace koravo {

namespace {

// A 24-point square that takes taps as a whole, with a chevron in it.
class ChevronButton : public QAbstractButton {
 public:
  ChevronButton(Icon icon, QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chevron = cardIcon(this, icon, 12, AgentCardPalette::secondary());
    // The icon lies over the button, so it has to let the mouse through for the button to get the
    // click.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(chevron, 0, Qt::AlignCenter);
  }

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so an override is required; the child icon
  // does the drawing.
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

DayStepper::DayStepper(std::function<WallTime()> read, std::function<void(WallTime)> write, QWidget* parent)
    : QWidget(parent), read_(std::move(read)), write_(std::move(write)) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* capsule = new RoundedBox(-1, AgentCardPalette::fill(), this);
  capsule->setFixedHeight(26);
  outer->addWidget(capsule);
  auto* row = new QHBoxLayout(capsule);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(2);
  back_ = new ChevronButton(Icon::chevronLeft, capsule);
  forward_ = new ChevronButton(Icon::chevronRight, capsule);
  // The date is centred in a column at least 82 points wide.
  auto* column = new QWidget(capsule);
  column->setMinimumWidth(82);
  auto* centre = new QHBoxLayout(column);
  centre->setContentsMargins(0, 0, 0, 0);
  date_ = new CardText(13, QFont::Medium, AgentCardPalette::text(), 1, column);
  centre->addWidget(date_, 0, Qt::AlignCenter);
  row->addWidget(back_, 0, Qt::AlignVCenter);
  row->addWidget(column, 0, Qt::AlignVCenter);
  row->addWidget(forward_, 0, Qt::AlignVCenter);
  // The casts hold because both members were created above as ChevronButton, a type known only
  // inside this file.
  connect(static_cast<QAbstractButton*>(back_), &QAbstractButton::clicked, this, [this] { step(-1); });
  connect(static_cast<QAbstractButton*>(forward_), &QAbstractButton::clicked, this, [this] { step(1); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
}

void DayStepper::step(int days) {
  const WallTime now = read_();
  const auto moved = addingCalendarDays(toAgentInstant(now), days);
  // Nothing has been written yet, so the bound date and the shown text still agree.
  if (!moved) return;
  // Below the calendar's millisecond the time is kept as it was.
  write_(WallTime(moved->time_since_epoch()) + (now - WallTime(toAgentInstant(now).time_since_epoch())));
  // Reads the binding again instead of showing the computed date, so the text matches what was
  // actually stored.
  refresh();
}

void DayStepper::refresh() {
  const QString text = formatCardDate(toAgentInstant(read_()), u"MMMdEEE");
  date_->setText(text);
  // The hint depends on the text, so it is read after setText. A date wider than 82 widens the
  // column, since that is only its minimum.
  date_->setFixedWidth(date_->sizeHint().width());
}

}  // namespace koravo
