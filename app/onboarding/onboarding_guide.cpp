/*
 * Carries the first-run guide's actions out on the session and keeps its pages in step with
 * permissions, dictation, the microphone and the key. A button handler copies the session's
 * progress, changes the copy and hands it back through setProgress; the session's changed signal
 * then leads to stepShown for the page in sight. That reaction begins only once appeared has set
 * shownStep_, so constructing the guide opens no microphone. Signals from the collaborators end in
 * this object's own changed, which tells the pages to read again. Losing readiness or changing the
 * language goes through dropTrial.
 */
#include "app/onboarding/onboarding_guide.h"

#include "KoravoCore/secrets/secret_store.h"
#include "KoravoCore/settings/settings_keys.h"
#include "KoravoCore/speech/locale_tag.h"
#include "app/shell/keychain_error.h"
#include "app/shell/tandel_settings.h"
#include "platform/ports/keychain_port.h"

namespace koravo {
namespace {

constexpr std::string_view kAvalonAccount = "speech.avalon";

// The snapshot may still be about the language chosen before, so its locale must equal the current
// identifier in BCP 47 form. A snapshot without a locale never matches.
bool speechModelDescribes(const PermissionSnapshot& snapshot, const std::string& localeIdentifier) {
  return snapshot.speechModelLocale && *snapshot.speechModelLocale == bcp47Identifier(localeIdentifier);
}

}  // namespace

OnboardingGuide::OnboardingGuide(OnboardingSession& session, DictationController* dictation, TandelSettings& settings,
                                 PermissionStatus& status, DefaultsStore& defaults, MicrophoneCheck& microphone,
                                 SecretStore& secrets, QObject* parent)
    : QObject(parent),
      session_(session),
      dictation_(dictation),
      settings_(settings),
      status_(status),
      defaults_(defaults),
      microphone_(microphone),
      secrets_(secrets),
      snapshotReady_(status.snapshot().isReady()) {
  // Once the window is up, a page that comes into sight is looked at before it is drawn.
  connect(&session_, &OnboardingSession::changed, this, [this] {
    if (shownStep_) stepShown(session_.progress().step);
  });
  // Qt calls slots in the order they were connected, so this relay must stay after the slot above:
  // the pages then read key and microphone state that already belongs to the new step.
  connect(&session_, &OnboardingSession::changed, this, &OnboardingGuide::changed);
  connect(&microphone_, &MicrophoneCheck::changed, this, &OnboardingGuide::changed);
  connect(&microphone_, &MicrophoneCheck::inputsChanged, this, [this] {
    if (shownStep_ == OnboardingStep::preparation) checkMicrophone();
  });
  connect(&status_, &PermissionStatus::snapshotChanged, this, [this] {
    const bool now = status_.snapshot().isReady();
    // Only a flip counts. Snapshots that repeat the same answer must not drop a trial again.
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
    connect(dictation_, &DictationController::stateChanged, this, [this] {
      // Makes up for a check that checkMicrophone put off during a dictation, provided the
      // preparation page is still the one shown.
      if (microphoneCheckWaits_ && !isBusy() && shownStep_ == OnboardingStep::preparation) checkMicrophone();
    });
    connect(dictation_, &DictationController::stateChanged, this, &OnboardingGuide::changed);
    connect(dictation_, &DictationController::readyChanged, this, &OnboardingGuide::changed);
  }
  connect(&settings_, &TandelSettings::localeIdentifierWillChange, this, [this](const std::string& value) {
    // The settings still hold the old language here, so the comparison filters out a write of the
    // same value, which would otherwise cost the user the trial.
    if (value != settings_.localeIdentifier()) languageChanged();
  });
  // The settings tell before they change: the pages read them once the change is made.
  connect(&settings_, &TandelSettings::willChange, this, [this] {
    QMetaObject::invokeMethod(this, &OnboardingGuide::changed, Qt::QueuedConnection);
  });
  readKey();
}

// Takes the provider from the live settings, where finishReady takes the snapshot's; the two can
// differ until the snapshot catches up with a change of provider.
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

// Const, yet it may ask the secret store: the key fields are mutable, and keyReadFor_ tells for
// which provider they were last filled.
bool OnboardingGuide::avalonKeyMissing() const {
  // Avalon just chosen: whether its key is there is read once, not at every look.
  if (settings_.speechProvider() != keyReadFor_) readKey();
  return settings_.speechProvider() == SpeechProvider::avalon && !hasAvalonKey_;
}

void OnboardingGuide::readKey() const {
  // Set before the early return, so that another provider also counts as read and is not asked
  // about at every call. The two flags then keep old values, which does no harm because
  // avalonKeyMissing tests the provider as well.
  keyReadFor_ = settings_.speechProvider();
  // Only whether there is one: the key itself goes no further.
  if (keyReadFor_ != SpeechProvider::avalon) return;
  // Asked without the keyring's unlock prompt: a locked keyring gives no key until the user unlocks it.
  const SecretPresence presence = secrets_.presence(kAvalonAccount);
  // An answer that is neither of the two leaves both flags false: the key counts as missing, but
  // keyringProblem reports nothing.
  hasAvalonKey_ = presence == SecretPresence::present;
  keyringMissing_ = presence == SecretPresence::noStore;
}

std::optional<std::string> OnboardingGuide::keyringProblem() const {
  // avalonKeyMissing has to be called first, since it may refresh keyringMissing_ after a change
  // of provider.
  if (!avalonKeyMissing() || !keyringMissing_) return std::nullopt;
  return KeychainError(keychain_status::kNotAvailable).description();
}

void OnboardingGuide::stepShown(OnboardingStep step) {
  // An empty shownStep_ differs from every step, so the first call always passes. The session also
  // signals when only trial text changed; those calls stop here and do not read the key again.
  if (shownStep_ == step) return;
  shownStep_ = step;
  // A check put off for the earlier page is forgotten; the preparation page asks for its own
  // below.
  microphoneCheckWaits_ = false;
  readKey();
  if (step == OnboardingStep::preparation) checkMicrophone();
}

void OnboardingGuide::checkMicrophone() {
  if (isBusy()) {
    microphoneCheckWaits_ = true;
    return;
  }
  microphoneCheckWaits_ = false;
  microphone_.check();
}

void OnboardingGuide::back() {
  if (isBusy()) return;
  OnboardingProgress next = session_.progress();
  next.goBack();
  session_.setProgress(next);
  // A return to the trial takes a new identity, so text from the earlier visit no longer matches
  // in receiveTrial.
  if (next.step == OnboardingStep::trial) session_.renewTrial();
}

void OnboardingGuide::next() {
  if (isBusy()) return;
  // The last page has nothing to advance to. The button only calls onFinish, which may be unset;
  // storing the completion is left to finish().
  if (session_.progress().step == OnboardingStep::completion) {
    if (onFinish) onFinish();
    return;
  }
  OnboardingProgress next = session_.progress();
  const bool moved = next.advance(ready());
  session_.setProgress(next);
  // Without a move the trial page stays up, and renewing would wipe the text just dictated there.
  if (moved && next.step == OnboardingStep::trial) session_.renewTrial();
}

void OnboardingGuide::skipTrial() {
  if (isBusy()) return;
  OnboardingProgress next = session_.progress();
  next.skipTrial(ready());
  session_.setProgress(next);
}

void OnboardingGuide::appeared() {
  if (!ready()) {
    OnboardingProgress next = session_.progress();
    next.rewind();
    session_.setProgress(next);
  }
  // Needed even after the rewind: on a first appearance the changed slot still ignores steps,
  // because shownStep_ is empty until this call.
  stepShown(session_.progress().step);
}

void OnboardingGuide::activated() {
  if (!shownStep_) return;
  // The old answers are kept so that merely switching windows does not redraw the pages; only a
  // different key or keyring answer does.
  const bool hadKey = hasAvalonKey_;
  const bool hadKeyring = !keyringMissing_;
  readKey();
  const MicrophoneCheckResult& heard = microphone_.result();
  if (hadKey != hasAvalonKey_ || hadKeyring != !keyringMissing_) emit changed();
  // A check that heard a signal is kept and a running one is left alone. Only a failed or never
  // made check is repeated, so coming back from the sound settings is enough to try again.
  if (shownStep_ == OnboardingStep::preparation && (heard.failed() || heard.kind == MicrophoneCheckResult::Kind::unknown)) {
    checkMicrophone();
  }
}

void OnboardingGuide::perform(const PermissionRow& row) { status_.perform(row, settings_.localeIdentifier()); }

bool OnboardingGuide::finish() {
  if (!session_.progress().canFinish(finishReady(status_.snapshot(), dictation_, settings_.localeIdentifier()))) {
    return false;
  }
  defaults_.setInBackground(settings_keys::onboardingCompleted, DefaultsValue(true));
  // Belongs last: any later setProgress would store the step again.
  defaults_.removeInBackground(settings_keys::onboardingStep);
  return true;
}

void OnboardingGuide::dropTrial() {
  OnboardingProgress next = session_.progress();
  next.rewind();
  session_.setProgress(next);
  // The identity changes before the recording is discarded, so a text still on its way carries the
  // old id and receiveTrial ignores it.
  session_.renewTrial();
  if (dictation_ && dictation_->activeTrial) {
    // Set before the discard, so whatever discardRecording sets off already finds the flag.
    dictation_->trialWasCancelled = true;
    dictation_->discardRecording();
  }
}

void OnboardingGuide::readinessChanged(bool ready) {
  // Gaining readiness moves no page; the user goes on with the next button.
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
