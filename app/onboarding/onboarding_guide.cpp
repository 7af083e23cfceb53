#include "app/onboarding/onboarding_guide.h"

#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/speech/locale_tag.h"
#include "app/shell/tandel_settings.h"

namespace koravo {
namespace {

bool speechModelDescribes(const PermissionSnapshot& snapshot, const std::string& localeIdentifier) {
  return snapshot.speechModelLocale && *snapshot.speechModelLocale == bcp47Identifier(localeIdentifier);
}

}  // namespace

OnboardingGuide::OnboardingGuide(OnboardingSession& session, DictationController* dictation, TandelSettings& settings,
                                 PermissionStatus& status, DefaultsStore& defaults, QObject* parent)
    : QObject(parent),
      session_(session),
      dictation_(dictation),
      settings_(settings),
      status_(status),
      defaults_(defaults),
      snapshotReady_(status.snapshot().isReady()) {
  connect(&session_, &OnboardingSession::changed, this, &OnboardingGuide::changed);
  connect(&status_, &PermissionStatus::snapshotChanged, this, [this] {
    const bool now = status_.snapshot().isReady();
    if (now != snapshotReady_) {
      snapshotReady_ = now;
      readinessChanged(now);
    }
    // The page's checks have just turned green: the controller starts now rather than on the next pass
    // of the readiness loop, so the next button follows them at once.
    if (now && dictation_ && !dictation_->isReady() && !isBusy()) dictation_->start();
    emit changed();
  });
  if (dictation_) {
    connect(dictation_, &DictationController::changed, this, &OnboardingGuide::changed);
    connect(dictation_, &DictationController::stateChanged, this, &OnboardingGuide::changed);
    connect(dictation_, &DictationController::readyChanged, this, &OnboardingGuide::changed);
  }
  connect(&settings_, &TandelSettings::localeIdentifierWillChange, this, [this](const std::string& value) {
    if (value != settings_.localeIdentifier()) languageChanged();
  });
  // The settings tell before they change: the pages read them once the change is made.
  connect(&settings_, &TandelSettings::willChange, this, [this] {
    QMetaObject::invokeMethod(this, &OnboardingGuide::changed, Qt::QueuedConnection);
  });
}

bool OnboardingGuide::engineReady() const {
  if (!dictation_ || !dictation_->isReady()) return false;
  return settings_.speechProvider() == SpeechProvider::avalon ||
         speechModelDescribes(status_.snapshot(), settings_.localeIdentifier());
}

bool OnboardingGuide::ready() const { return status_.snapshot().isReady() && engineReady(); }

bool OnboardingGuide::finishReady(const PermissionSnapshot& snapshot, const DictationController* dictation,
                                  const std::string& localeIdentifier) {
  if (!snapshot.isReady() || dictation == nullptr || !dictation->isReady()) return false;
  return snapshot.speechProvider == SpeechProvider::avalon || speechModelDescribes(snapshot, localeIdentifier);
}

bool OnboardingGuide::isBusy() const { return dictation_ && dictation_->state() != DictationController::State::idle; }

void OnboardingGuide::back() {
  if (isBusy()) return;
  OnboardingProgress next = session_.progress();
  next.goBack();
  session_.setProgress(next);
  if (next.step == OnboardingStep::trial) session_.renewTrial();
}

void OnboardingGuide::next() {
  if (isBusy()) return;
  if (session_.progress().step == OnboardingStep::completion) {
    if (onFinish) onFinish();
    return;
  }
  OnboardingProgress next = session_.progress();
  const bool moved = next.advance(ready());
  session_.setProgress(next);
  if (moved && next.step == OnboardingStep::trial) session_.renewTrial();
}

void OnboardingGuide::skipTrial() {
  if (isBusy()) return;
  OnboardingProgress next = session_.progress();
  next.skipTrial(ready());
  session_.setProgress(next);
}

void OnboardingGuide::appeared() {
  if (ready()) return;
  OnboardingProgress next = session_.progress();
  next.rewind();
  session_.setProgress(next);
}

void OnboardingGuide::perform(const PermissionRow& row) { status_.perform(row, settings_.localeIdentifier()); }

bool OnboardingGuide::finish() {
  if (!session_.progress().canFinish(finishReady(status_.snapshot(), dictation_, settings_.localeIdentifier()))) {
    return false;
  }
  defaults_.setInBackground(settings_keys::onboardingCompleted, DefaultsValue(true));
  defaults_.removeInBackground(settings_keys::onboardingStep);
  return true;
}

void OnboardingGuide::dropTrial() {
  OnboardingProgress next = session_.progress();
  next.rewind();
  session_.setProgress(next);
  session_.renewTrial();
  if (dictation_ && dictation_->activeTrial) {
    dictation_->trialWasCancelled = true;
    dictation_->discardRecording();
  }
}

void OnboardingGuide::readinessChanged(bool ready) {
  if (!ready) dropTrial();
}

void OnboardingGuide::languageChanged() {
  dropTrial();
  // The status is refreshed for the language in force when this runs, after the change is made.
  QPointer<OnboardingGuide> self(this);
  QMetaObject::invokeMethod(
      this, [self] {
        if (self) self->status_.refresh(self->settings_.localeIdentifier());
      },
      Qt::QueuedConnection);
}

}  // namespace koravo
