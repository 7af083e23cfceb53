// What the first-run guide's window does: decides readiness from the permission snapshot and the
// dictation controller, carries out the back, next, skip and finish buttons on the session, and reacts
// to lost readiness and to a change of the dictation language. It also knows what readiness does not
// tell: whether the default input delivers audio, and whether the chosen Avalon service has its key.
// The pages show it; it knows no widget. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include "app/dictation/dictation_controller.h"
#include "app/onboarding/onboarding_session.h"
#include "app/permissions/microphone_check.h"
#include "app/permissions/permission_status.h"

#include <functional>
#include <optional>
#include <string>

namespace koravo {

class HotkeyPreferences;
class SecretStore;
class TandelSettings;

class OnboardingGuide : public QObject {
  Q_OBJECT
 public:
  OnboardingGuide(OnboardingSession& session, DictationController* dictation, TandelSettings& settings,
                  PermissionStatus& status, DefaultsStore& defaults, MicrophoneCheck& microphone,
                  SecretStore& secrets, QObject* parent = nullptr);

  OnboardingSession& session() const { return session_; }
  DictationController* dictation() const { return dictation_; }
  TandelSettings& settings() const { return settings_; }
  PermissionStatus& status() const { return status_; }

  // The controller is started and, for the on-device provider, the snapshot describes the speech model
  // of the current dictation language.
  bool engineReady() const;
  bool ready() const;
  // A dictation is under way: the buttons do nothing.
  bool isBusy() const;
  // Avalon is chosen and no key is saved: readiness holds, but nothing said becomes text.
  bool avalonKeyMissing() const;
  // The key is missing and no keyring service is there to keep one: what the settings say when a save fails
  // that way, in the display language; none otherwise.
  std::optional<std::string> keyringProblem() const;
  // What the check heard of the default input on the preparation page.
  const MicrophoneCheckResult& microphone() const { return microphone_.result(); }

  void back();
  void next();
  void skipTrial();
  // The window appeared: a guide resumed without readiness starts on the preparation page.
  void appeared();
  // The window became the active one again, as after the settings or the sound settings were used: the
  // key and a microphone that failed are looked at again.
  void activated();
  void perform(const PermissionRow& row);
  // Completes the guide when it may finish: sets the completion flag and forgets the step; true when done.
  bool finish();

  // What the completion page's button and "あとで設定する" do; the window sets them.
  std::function<void()> onFinish;
  std::function<void()> onLater;

  // The same readiness as finish() uses: the snapshot's own provider decides whether the model counts.
  static bool finishReady(const PermissionSnapshot& snapshot, const DictationController* dictation,
                          const std::string& localeIdentifier);

 signals:
  // Anything the pages show may have changed.
  void changed();

 private:
  void readinessChanged(bool ready);
  void languageChanged();
  // The readiness was lost or the language changed: back to the preparation with a new trial.
  void dropTrial();
  void stepShown(OnboardingStep step);
  // Listens to the default input, once no dictation is under way: a trial's recording keeps it to itself.
  void checkMicrophone();
  void readKey() const;

  OnboardingSession& session_;
  QPointer<DictationController> dictation_;
  TandelSettings& settings_;
  PermissionStatus& status_;
  DefaultsStore& defaults_;
  MicrophoneCheck& microphone_;
  SecretStore& secrets_;
  bool snapshotReady_ = false;
  std::optional<OnboardingStep> shownStep_;
  bool microphoneCheckWaits_ = false;
  // What the secret store said, and for which provider it was asked.
  mutable bool hasAvalonKey_ = false;
  mutable bool keyringMissing_ = false;
  mutable SpeechProvider keyReadFor_ = SpeechProvider::apple;
};

}  // namespace koravo
