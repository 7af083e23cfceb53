/*
 * Shows an utterance line with an optional progress line and animates from one state to the next.
 * setState() compares the new state with the one shown, begins the fades it needs and starts the
 * frame clock. frame() then writes the current opacities to the child widgets and stops the clock
 * when no fade is running. What is drawn is a product of the fade values, the placeholder's factor
 * and the whole view's opacity.
 */
#include "ui/agent_cards/agent_transcript.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/utf8.h"
#include "ui/agent_cards/card_text.h"
#include "ui/agent_cards/progress_line.h"

#include <QVBoxLayout>

#include <chrono>

namespace koravo {

namespace {

using std::chrono::milliseconds;

constexpr auto kUnderstoodFade = milliseconds(200);
constexpr auto kProgressFade = milliseconds(180);
constexpr auto kTextChange = milliseconds(120);
constexpr double kPlaceholderOpacity = 0.55;
constexpr double kWorkingOpacity = 0.6;

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AgentTranscript::AgentTranscript(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      lineOpacity_(scheduler, 1),
      progressOpacity_(scheduler, 0),
      textChange_(scheduler, 1),
      frames_(scheduler, [this] { frame(); }) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  utterance_ = new CardText(15, QFont::Medium, Qt::white, 6, this);
  utterance_->setLineSpacing(3);
  column->addWidget(utterance_);
  column->addStretch(1);
  // The words shown before a change, fading out over the new ones.
  previous_ = new CardText(15, QFont::Medium, Qt::white, 6, this);
  previous_->setLineSpacing(3);
  // This label is in no layout: setState() places it over the current line by hand.
  previous_->hide();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Fills in the placeholder. Both text widgets must exist by now, as setState() uses them.
  setState(State{});
}

QString AgentTranscript::utteranceText(const State& state) {
  if (state.transcript.isEmpty()) {
    return fromUtf8(localized(state.noVoice ? "マイクに声が届いていません" : "何か指示をしてください"));
  }
  const std::string text = state.transcript.toStdString();
  // Counting graphemes keeps an accented letter or emoji from being cut in half. Of 150
  // characters, indexes 20 to 149 stay, after the ellipsis.
  const auto characters = text::graphemes(text);
  if (characters.size() <= static_cast<std::size_t>(kShownCharacters)) return state.transcript;
  std::string tail = "\u2026";
  for (std::size_t i = characters.size() - kShownCharacters; i < characters.size(); ++i) tail += characters[i];
  return fromUtf8(tail);
}

double AgentTranscript::lineOpacity(const State& state) {
  return state.progress.has_value() && !state.understood ? kWorkingOpacity : 1.0;
}

double AgentTranscript::shownLineOpacity() const {
  return lineOpacity_.value() * (state_.transcript.isEmpty() ? kPlaceholderOpacity : 1.0);
}

void AgentTranscript::setReduceMotion(bool reduce) {
  reduceMotion_ = reduce;
  if (progress_ != nullptr) progress_->setReduceMotion(reduce);
}

void AgentTranscript::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  frame();
}

void AgentTranscript::setState(const State& state) {
  const State previous = state_;
  // Must be read before state_ changes, since the placeholder factor depends on the old
  // transcript.
  const double wasShown = shownLineOpacity();
  state_ = state;
  const QString text = utteranceText(state_);
  if (text != utterance_->text()) {
    previous_->setText(utterance_->text());
    previous_->setGeometry(utterance_->geometry());
    // A change in the middle of a cross-fade starts the old words at the opacity they had reached:
    // a line at 1 with textChange_ at 0.5 starts from 0.5. The view's own opacity is left out
    // because frame() applies it.
    previousOpacity_ = wasShown * textChange_.value();
    previous_->show();
    previous_->raise();
    textChange_.jumpTo(0);
    textChange_.animateTo(1, kTextChange);
  }
  utterance_->setText(text);
  // Comparing with the target, not the current value, leaves a fade that is already heading there
  // undisturbed when setState() is called again.
  if (lineOpacity(state_) != lineOpacity_.target()) lineOpacity_.animateTo(lineOpacity(state_), kUnderstoodFade);

  if (state_.progress.has_value()) {
    if (progress_ == nullptr) {
      progress_ = new ProgressLine(scheduler_, *state_.progress, this);
      progress_->setReduceMotion(reduceMotion_);
      progress_->setOpacity(progressOpacity_.value() * opacity_);
      // Index 1 lies between the utterance and the stretch.
      static_cast<QVBoxLayout*>(layout())->insertWidget(1, progress_);
      progress_->setVisible(true);
    } else {
      // The row still exists while it fades out, so progress that returns during that time reuses
      // it and turns the fade back toward 1.
      progress_->setLabel(*state_.progress);
    }
    if (progressOpacity_.target() != 1) progressOpacity_.animateTo(1, kProgressFade);
  } else if (previous.progress.has_value()) {
    progressOpacity_.animateTo(0, kProgressFade);
  }
  startFrames();
  frame();
}

void AgentTranscript::startFrames() { frames_.start(); }

void AgentTranscript::frame() {
  const double change = textChange_.value();
  utterance_->setTextOpacity(shownLineOpacity() * change * opacity_);
  previous_->setTextOpacity(previousOpacity_ * (1 - change) * opacity_);
  if (!textChange_.animating()) previous_->hide();
  if (progress_ != nullptr) {
    progress_->setOpacity(progressOpacity_.value() * opacity_);
    // The row leaves the layout once it has faded out.
    if (!state_.progress.has_value() && !progressOpacity_.animating()) {
      // Deleting the widget also takes it out of the layout, and the null pointer makes the next
      // progress create a new row.
      delete progress_;
      progress_ = nullptr;
    }
  }
  if (!lineOpacity_.animating() && !progressOpacity_.animating() && !textChange_.animating()) frames_.stop();
}

}  // namespace koravo
