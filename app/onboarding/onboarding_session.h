// The model of one open first-run guide: its progress, the text of the last trial dictation and the
// identity of the current trial. Every change of the progress stores its step, so an unfinished guide
// resumes after a restart. Main thread only.
#pragma once

// QObject first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>

#include "KoravoCore/onboarding/onboarding_progress.h"
#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/uuid.h"

#include <string>

namespace koravo {

class OnboardingSession : public QObject {
  Q_OBJECT
 public:
  // Starts at the stored step, passed through the resume rule, with no trial flags.
  explicit OnboardingSession(DefaultsStore& defaults, QObject* parent = nullptr);

  const OnboardingProgress& progress() const { return progress_; }
  const std::string& trial() const { return trial_; }
  const Uuid& trialID() const { return trialID_; }

  // Publishes the progress and stores its step, also when it did not change.
  void setProgress(const OnboardingProgress& progress);
  // A trial session of this trial starts: the previous text and result are forgotten.
  void restartTrial(const Uuid& id);
  // The text of a trial session of this trial, blank or not.
  void receiveTrial(const std::string& text, const Uuid& id);
  // A new trial identity and no text: trial targets handed out before change nothing any more.
  void renewTrial();

 signals:
  void changed();

 private:
  DefaultsStore& defaults_;
  OnboardingProgress progress_;
  std::string trial_;
  Uuid trialID_ = Uuid::random();
};

}  // namespace koravo
