/*
 * Shows a spinner beside a status text and fades in each new text. The label's opacity is the
 * product of two values: the fade of the current text and the opacity of the whole row. The frame
 * clock runs only while a fade is under way, since frame() stops it at the end.
 */
#include "ui/agent_cards/progress_line.h"

#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/comet_spinner.h"

#include <QHBoxLayout>

#include <chrono>

namespace koravo {

namespace {

constexpr auto kLabelFade = std::chrono::milliseconds(150);
constexpr double kLabelOpacity = 0.75;

}  // namespace

// The label's opacity starts at 1, so the first text stands there at once; only later ones fade
// in.
ProgressLine::ProgressLine(Scheduler& scheduler, const QString& label, QWidget* parent)
    : QWidget(parent), labelOpacity_(scheduler, 1), frames_(scheduler, [this] { frame(); }) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(7);
  spinner_ = new CometSpinner(scheduler, 13, this);
  label_ = new CardText(12, QFont::Medium, QColor(255, 255, 255, static_cast<int>(kLabelOpacity * 255)), 1, this);
  label_->setText(label);
  label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(spinner_, 0, Qt::AlignVCenter);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  // One element for a screen reader: the spinner says nothing of its own.
  spinner_->setAccessibleName(QString());
  setAccessibleName(label);
}

void ProgressLine::setLabel(const QString& label) {
  // The same text again must not restart the fade, or a repeated status would flicker.
  if (label == label_->text()) return;
  label_->setText(label);
  setAccessibleName(label);
  labelOpacity_.jumpTo(0);
  labelOpacity_.animateTo(1, kLabelFade);
  // Drawn once at opacity 0 before the clock starts, so that the new text does not flash at the
  // old opacity.
  frame();
  frames_.start();
}

QString ProgressLine::label() const { return label_->text(); }

void ProgressLine::setReduceMotion(bool reduce) { spinner_->setReduceMotion(reduce); }

void ProgressLine::setOpacity(double opacity) {
  opacity_ = opacity;
  spinner_->setOpacity(opacity);
  // The two multiply: a text half faded in on a row at 0.5 is drawn at 0.25.
  label_->setTextOpacity(labelOpacity_.value() * opacity_);
}

void ProgressLine::frame() {
  label_->setTextOpacity(labelOpacity_.value() * opacity_);
  if (!labelOpacity_.animating()) frames_.stop();
}

}  // namespace koravo
