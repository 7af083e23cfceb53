#include "app/onboarding/onboarding_session.h"

#include "KoravoCore/settings/settings_keys.h"

namespace koravo {

OnboardingSession::OnboardingSession(DefaultsStore& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
  // The step the guide stands on is kept when it can be; lost, the guide only starts over. So it is
  // nothing a quit asks about or tells as lost: a first start on a read-only home changed nothing.
  defaults_.setViewStateKey(settings_keys::onboardingStep);
  const auto stored = onboardingStepFromRawValue(defaults_.integerValue(settings_keys::onboardingStep));
  progress_.step = OnboardingProgress::resumeStep(stored.value_or(OnboardingStep::welcome));
}

void OnboardingSession::setProgress(const OnboardingProgress& progress) {
  progress_ = progress;
  defaults_.setInBackground(settings_keys::onboardingStep,
                            DefaultsValue(static_cast<std::int64_t>(rawValue(progress_.step))));
  emit changed();
}

void OnboardingSession::restartTrial(const Uuid& id) {
  if (id != trialID_ || progress_.step != OnboardingStep::trial) return;
  trial_.clear();
  OnboardingProgress next = progress_;
  next.resetTrial();
  setProgress(next);
}

void OnboardingSession::receiveTrial(const std::string& text, const Uuid& id) {
  if (id != trialID_ || progress_.step != OnboardingStep::trial) return;
  trial_ = text;
  OnboardingProgress next = progress_;
  next.recordTrial(text);
  setProgress(next);
}

void OnboardingSession::renewTrial() {
  trialID_ = Uuid::random();
  trial_.clear();
  emit changed();
}

}  // namespace koravo
