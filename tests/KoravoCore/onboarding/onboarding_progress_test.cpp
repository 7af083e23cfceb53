/*
 * Walks the onboarding state through tables of a starting state, an action and the state expected
 * after it. The state is a step plus two trial flags, one for success and one for skipping, and
 * the methods move the step while keeping, setting or clearing those flags. Leaving the
 * connections step and finishing both rely on flags left by the trial step, so the flags are
 * compared along with the step. The last test covers the separate readiness value.
 */
#include "KoravoCore/onboarding/onboarding_progress.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

using S = OnboardingStep;

OnboardingProgress at(S step, bool succeeded = false, bool skipped = false) { return {step, succeeded, skipped}; }

// Gives failure messages such as (0, -, -) for a fresh welcome step.
std::string describe(const OnboardingProgress& p) {
  return "(" + std::to_string(rawValue(p.step)) + ", " + (p.trialSucceeded ? "ok" : "-") + ", " +
         (p.trialSkipped ? "skipped" : "-") + ")";
}

TEST(OnboardingProgress, advanceMovesOnlyWhenTheStepAllowsIt) {
  struct Case {
    OnboardingProgress from;
    bool ready;
    OnboardingProgress to;
    bool moved;
  };
  // Readiness does not matter on the welcome step but is needed to move on from later ones. The
  // trial step also wants a success, so a skip flag alone does not get past it, while the
  // connections step accepts either flag. Completion has no next step.
  const Case cases[] = {
      {at(S::welcome), false, at(S::preparation), true},
      {at(S::welcome), true, at(S::preparation), true},
      {at(S::preparation), false, at(S::preparation), false},
      {at(S::preparation, true, true), true, at(S::trial), true},  // entering the trial clears both flags
      {at(S::trial), true, at(S::trial), false},
      {at(S::trial, true), false, at(S::trial, true), false},
      {at(S::trial, true), true, at(S::connections, true), true},
      {at(S::trial, false, true), true, at(S::trial, false, true), false},
      {at(S::connections), true, at(S::connections), false},
      {at(S::connections, false, true), true, at(S::completion, false, true), true},
      {at(S::connections, true), false, at(S::connections, true), false},
      {at(S::completion, true), true, at(S::completion, true), false},
  };
  for (const auto& c : cases) {
    // Works on a copy, as c.from is still needed for the messages and for canAdvance below.
    OnboardingProgress p = c.from;
    EXPECT_EQ(p.advance(c.ready), c.moved) << describe(c.from) << " ready " << c.ready;
    EXPECT_EQ(p, c.to) << describe(c.from) << " ready " << c.ready << " gave " << describe(p);
    // The next button is usable exactly where advance moves, and on a finished walk's last page.
    const bool finishable = c.from.step == S::completion && c.ready && c.from.trialSucceeded;
    EXPECT_EQ(c.from.canAdvance(c.ready), c.moved || finishable) << describe(c.from);
  }
}

TEST(OnboardingProgress, goingBackClearsTheTrialOnlyWhenReenteringIt) {
  struct Case {
    OnboardingProgress from;
    OnboardingProgress to;
  };
  // Stepping back from trial to preparation keeps both flags; the move from connections into trial
  // clears them. Going back from welcome changes nothing.
  const Case cases[] = {
      {at(S::welcome), at(S::welcome)},
      {at(S::preparation), at(S::welcome)},
      {at(S::trial, true, true), at(S::preparation, true, true)},
      {at(S::connections, false, true), at(S::trial)},
      {at(S::completion, true), at(S::connections, true)},
  };
  for (const auto& c : cases) {
    OnboardingProgress p = c.from;
    p.goBack();
    EXPECT_EQ(p, c.to) << describe(c.from) << " gave " << describe(p);
  }
  // After a skip and a step back, the trial must be done or skipped again.
  OnboardingProgress p = at(S::connections, false, true);
  p.goBack();
  // Ready is true, so what blocks the move is the missing success.
  EXPECT_FALSE(p.advance(true));
  EXPECT_TRUE(p.skipTrial(true));
  EXPECT_EQ(p, at(S::connections, false, true));
}

TEST(OnboardingProgress, aTrialCountsOnlyWithWordsAndOnlyOnTheTrialStep) {
  struct Case {
    OnboardingProgress from;
    const char* text;
    OnboardingProgress to;
  };
  // Line breaks and the ideographic space U+3000 count as blank, so such text records nothing.
  // Real words set the success and drop an earlier skip, but only on the trial step.
  const Case cases[] = {
      {at(S::trial), "  ", at(S::trial)},
      {at(S::trial), "\n\r\n", at(S::trial)},
      {at(S::trial), "\u3000", at(S::trial)},
      {at(S::trial), " ok ", at(S::trial, true)},
      {at(S::trial, false, true), "こんにちは", at(S::trial, true)},
      {at(S::trial, true), "", at(S::trial, true)},  // an earlier success stays
      {at(S::connections), "ok", at(S::connections)},
      {at(S::preparation), "ok", at(S::preparation)},
  };
  for (const auto& c : cases) {
    OnboardingProgress p = c.from;
    p.recordTrial(c.text);
    EXPECT_EQ(p, c.to) << describe(c.from) << " '" << c.text << "' gave " << describe(p);
  }
  OnboardingProgress reset = at(S::trial, true, true);
  reset.resetTrial();
  EXPECT_EQ(reset, at(S::trial));
  // Off the trial step a reset does nothing, so the flags that the connections step needs survive.
  OnboardingProgress elsewhere = at(S::connections, true);
  elsewhere.resetTrial();
  EXPECT_EQ(elsewhere, at(S::connections, true));
}

TEST(OnboardingProgress, skipRewindFinishAndResume) {
  OnboardingProgress p = at(S::trial, true);
  // Without readiness a skip changes nothing; with it, one call sets the skip flag and moves on to
  // connections.
  EXPECT_FALSE(p.skipTrial(false));
  EXPECT_EQ(p, at(S::trial, true));
  EXPECT_TRUE(p.skipTrial(true));
  EXPECT_EQ(p, at(S::connections, true, true)) << "the success stays";
  OnboardingProgress early = at(S::preparation);
  EXPECT_FALSE(early.skipTrial(true));
  EXPECT_EQ(early, at(S::preparation));

  struct Rewind {
    OnboardingProgress from;
    OnboardingProgress to;
  };
  // Rewinding returns to preparation and clears both flags. From welcome the step stays put, but
  // the flags are still cleared.
  for (const Rewind& c : {Rewind{at(S::completion, true), at(S::preparation)},
                          Rewind{at(S::welcome, true, true), at(S::welcome)},
                          Rewind{at(S::preparation, true), at(S::preparation)},
                          Rewind{at(S::trial, false, true), at(S::preparation)},
                          Rewind{at(S::connections, true, true), at(S::preparation)}}) {
    OnboardingProgress r = c.from;
    r.rewind();
    EXPECT_EQ(r, c.to) << describe(c.from);
  }

  // Finishing needs the completion step, readiness, and a trial that succeeded or was skipped.
  // Each EXPECT_FALSE takes away one of them.
  EXPECT_TRUE(at(S::completion, true).canFinish(true));
  EXPECT_TRUE(at(S::completion, false, true).canFinish(true));
  EXPECT_FALSE(at(S::completion, true).canFinish(false));
  EXPECT_FALSE(at(S::completion).canFinish(true));
  EXPECT_FALSE(at(S::connections, true).canFinish(true));

  // resumeStep receives a step but no flags, so the steps after the trial, which depend on them,
  // resume at the trial.
  EXPECT_EQ(OnboardingProgress::resumeStep(S::welcome), S::welcome);
  EXPECT_EQ(OnboardingProgress::resumeStep(S::preparation), S::preparation);
  EXPECT_EQ(OnboardingProgress::resumeStep(S::trial), S::trial);
  EXPECT_EQ(OnboardingProgress::resumeStep(S::connections), S::trial);
  EXPECT_EQ(OnboardingProgress::resumeStep(S::completion), S::trial);

  // Raw values run from 0 to 4; one past either end gives an empty optional.
  EXPECT_EQ(onboardingStepFromRawValue(0), S::welcome);
  EXPECT_EQ(onboardingStepFromRawValue(4), S::completion);
  EXPECT_EQ(onboardingStepFromRawValue(5), std::nullopt);
  EXPECT_EQ(onboardingStepFromRawValue(-1), std::nullopt);
}

TEST(OnboardingReadiness, readyNeedsAllThree) {
  EXPECT_TRUE((OnboardingReadiness{true, true, true}.isReady()));
  EXPECT_FALSE((OnboardingReadiness{true, true, false}.isReady()));
  EXPECT_FALSE((OnboardingReadiness{false, true, true}.isReady()));
  EXPECT_FALSE((OnboardingReadiness{true, false, true}.isReady()));
}

}  // namespace
}  // namespace koravo
