// The rules of the first-run guide's walk: its five steps, when the user may go on or back, what a trial
// dictation counts as, and where a guide left half-way resumes. Pure values, no view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace koravo {

enum class OnboardingStep : std::uint8_t { welcome = 0, preparation = 1, trial = 2, connections = 3, completion = 4 };

inline constexpr std::array<OnboardingStep, 5> kAllOnboardingSteps{
    OnboardingStep::welcome, OnboardingStep::preparation, OnboardingStep::trial, OnboardingStep::connections,
    OnboardingStep::completion};

inline constexpr int rawValue(OnboardingStep step) { return static_cast<int>(step); }
// The step of 0 to 4; none for every other integer.
std::optional<OnboardingStep> onboardingStepFromRawValue(std::int64_t raw);

struct OnboardingProgress {
  OnboardingStep step = OnboardingStep::welcome;
  bool trialSucceeded = false;
  bool trialSkipped = false;

  bool operator==(const OnboardingProgress&) const = default;

  // Moves to the next step when the current one allows it; true when the step changed.
  bool advance(bool ready);
  void goBack();
  // A trial dictation's text counts when it is not blank; only on the trial step.
  void recordTrial(std::string_view text);
  void resetTrial();
  bool skipTrial(bool allowed);
  // The desktop is no longer ready: anything after the preparation goes back to it.
  void rewind();
  bool canAdvance(bool ready) const;
  bool canFinish(bool ready) const;
  // A guide left after the preparation resumes on the trial step and needs a new trial.
  static OnboardingStep resumeStep(OnboardingStep step);
};

// The three things dictation needs, as one record.
struct OnboardingReadiness {
  bool microphone = false;
  bool accessibility = false;
  bool speechModel = false;
  bool operator==(const OnboardingReadiness&) const = default;
  bool isReady() const { return microphone && accessibility && speechModel; }
};

}  // namespace koravo
