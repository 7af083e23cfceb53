/*
 * Moves the first-run guide between its steps and decides when each move is allowed. The caller
 * passes in whether the desktop is ready, and the two trial flags record how the trial step was
 * passed. A normal walk is advance to preparation, advance(true) to trial, recordTrial with some
 * text, then advance(true) twice to completion; skipTrial replaces the recording and the advance
 * after it.
 */
#include "KoravoCore/onboarding/onboarding_progress.h"

#include "KoravoCore/text/utf8.h"

namespace koravo {

std::optional<OnboardingStep> onboardingStepFromRawValue(std::int64_t raw) {
  // The unsigned cast lets one comparison cover both ends: -1 becomes 18446744073709551615, which
  // is above 4.
  if (static_cast<std::uint64_t>(raw) > 4) return std::nullopt;
  return static_cast<OnboardingStep>(raw);
}

bool OnboardingProgress::advance(bool ready) {
  switch (step) {
    case OnboardingStep::welcome:
      step = OnboardingStep::preparation;
      return true;
    case OnboardingStep::preparation:
      if (!ready) return false;
      step = OnboardingStep::trial;
      // Entering the trial clears any earlier result, which is why goBack from trial to
      // preparation can leave the flags alone.
      trialSucceeded = false;
      trialSkipped = false;
      return true;
    case OnboardingStep::trial:
      // trialSkipped does not help here: a skip leaves this step through skipTrial, not through
      // advance.
      if (!ready || !trialSucceeded) return false;
      step = OnboardingStep::connections;
      return true;
    case OnboardingStep::connections:
      if (!ready || !(trialSucceeded || trialSkipped)) return false;
      step = OnboardingStep::completion;
      return true;
    case OnboardingStep::completion:
      return false;
  }
  return false;
}

void OnboardingProgress::goBack() {
  switch (step) {
    case OnboardingStep::welcome:
      return;
    case OnboardingStep::preparation:
      step = OnboardingStep::welcome;
      return;
    case OnboardingStep::trial:
      step = OnboardingStep::preparation;
      return;
    case OnboardingStep::connections:
      step = OnboardingStep::trial;
      // Going back to the trial calls for a new one, whereas going back from completion keeps the
      // result.
      trialSucceeded = false;
      trialSkipped = false;
      return;
    case OnboardingStep::completion:
      step = OnboardingStep::connections;
      return;
  }
}

void OnboardingProgress::recordTrial(std::string_view text) {
  // Blank text is ignored and does not undo an earlier success.
  if (step != OnboardingStep::trial || text::trimmed(text).empty()) return;
  trialSucceeded = true;
  trialSkipped = false;
}

void OnboardingProgress::resetTrial() {
  if (step != OnboardingStep::trial) return;
  trialSucceeded = false;
  trialSkipped = false;
}

bool OnboardingProgress::skipTrial(bool allowed) {
  if (step != OnboardingStep::trial || !allowed) return false;
  trialSkipped = true;
  step = OnboardingStep::connections;
  return true;
}

void OnboardingProgress::rewind() {
  trialSucceeded = false;
  trialSkipped = false;
  // Relies on the numeric order of OnboardingStep. Welcome and preparation stay where they are,
  // but the flags are cleared for them too.
  if (step > OnboardingStep::preparation) step = OnboardingStep::preparation;
}

bool OnboardingProgress::canAdvance(bool ready) const {
  switch (step) {
    case OnboardingStep::welcome:
      return true;
    case OnboardingStep::preparation:
      return ready;
    case OnboardingStep::trial:
      return ready && trialSucceeded;
    case OnboardingStep::connections:
    // On completion this gives the same answer as canFinish, although advance never moves on from
    // there.
    case OnboardingStep::completion:
      return ready && (trialSucceeded || trialSkipped);
  }
  return false;
}

bool OnboardingProgress::canFinish(bool ready) const {
  return step == OnboardingStep::completion && (trialSucceeded || trialSkipped) && ready;
}

OnboardingStep OnboardingProgress::resumeStep(OnboardingStep step) {
  return step <= OnboardingStep::preparation ? step : OnboardingStep::trial;
}

}  // namespace koravo
