/*
 * Runs a dictation session from key press to history entry. A press takes the recognition token
 * and moves the state from idle to arming, where confirming the press and preparing the microphone
 * go on side by side; when both are done, recording begins. Release, Esc and failure lead through
 * teardown to finishSession, which returns to idle and may replay a press that came meanwhile.
 * Waiting steps are coroutines that check afterwards whether the controller still exists and the
 * activation is still theirs. Capture callbacks are posted to the controller with the capture's
 * id, and stale ones are dropped.
 */
#include "app/dictation/dictation_controller.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/history/history_store.h"
#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/shortcuts/shortcut_labels.h"
#include "KoravoCore/speech/locale_tag.h"
#include "KoravoCore/text/utf8.h"
#include "app/audio/audio_capture_worker.h"
#include "app/audio/audio_recorder.h"
#include "app/audio/cross_thread_scheduler.h"
#include "app/audio/system_audio_capture.h"
#include "app/dictation/hotkey_preferences.h"
#include "app/dictation/hotkey_service.h"
#include "app/history/speech_recognition_access.h"
#include "app/insertion/paste_service.h"
#include "app/launch/voice_launch_picker.h"
#include "app/permissions/permission_status.h"
#include "app/shell/volume_ducker.h"
#include "app/shell/tandel_settings.h"
#include "app/speech/avalon_transcription.h"
#include "app/speech/transcription_service.h"
#include "app/support/sleep.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <cmath>
#include <mutex>

namespace koravo {

Q_LOGGING_CATEGORY(dictationLog, "com.brenwick.koravovoice.DictationController")

namespace {

using namespace std::chrono_literals;

QUuid toQUuid(const Uuid& id) { return QUuid::fromString(QString::fromStdString(id.toString())); }

// A preparation step found its attempt cancelled, replaced or stopped.
class PreparationCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "capture preparation cancelled"; }
};

// These codes earn the session's single retry; a capture error with another code ends the session
// at once.
bool isRetryable(CaptureError::Code code) {
  return code == CaptureError::Code::invalidFormat || code == CaptureError::Code::configurationChanged ||
         code == CaptureError::Code::noBuffers;
}

// Describes the selection for the log by its kind and length in graphemes, so the selected text
// itself does not get into the log.
std::string selectionSummary(const ScreenContextReader::Selection& selection) {
  switch (selection.kind) {
    case ScreenContextReader::Selection::Kind::none: return "なし";
    case ScreenContextReader::Selection::Kind::unknown: return "読めない";
    case ScreenContextReader::Selection::Kind::untrusted: return "信用できない";
    case ScreenContextReader::Selection::Kind::text:
      return "あり（" + std::to_string(text::graphemeCount(selection.text)) + " 字）";
  }
  return "なし";
}

// Waits for the last session to wind down before the recognizer is free for history re-transcription.
QCoro::Task<void> finishThenRelease(std::shared_ptr<TranscriptionService> service,
                                    QPointer<SpeechRecognitionAccess> access, Uuid token) {
  auto finished = service->finish();
  co_await finished;
  // The access object may be gone by the time the service has finished, so it is held weakly and
  // the release is skipped then.
  if (access) access->release(token);
}

std::optional<std::string> frontApplicationName(const std::optional<FrontApp>& front) {
  if (!front) return std::nullopt;
  return PasteService::applicationName(*front);
}

}  // namespace

// ---- recognition session holder -------------------------------------------------------------------

class DictationController::TranscriberFeed {
 public:
  // Holds a bare pointer to the service, which the capture thread uses under mutex_. It stays
  // usable until detach, so the owner of the service must detach before the service goes.
  explicit TranscriberFeed(TranscriptionService* service) : service_(service) {}
  // Capture thread, capture lock held.
  void append(const AudioBuffer& buffer) {
    std::lock_guard guard(mutex_);
    if (service_) service_->append(buffer);
  }
  // Takes the mutex that append holds during its call, so once this returns no append is inside
  // the service and later buffers are dropped.
  void detach() {
    std::lock_guard guard(mutex_);
    service_ = nullptr;
  }

 private:
  std::mutex mutex_;
  TranscriptionService* service_;
};

// The capture callbacks share the feed and can outlive this object. Detaching here, before the
// members are destroyed, keeps the feed from pointing at a service that is gone.
DictationController::Recognition::~Recognition() {
  if (feed) feed->detach();
}

// ---- creation -------------------------------------------------------------------------------------

DictationController::DictationController(Platform& platform, Services services, QObject* parent)
    : QObject(parent),
      platform_(platform),
      services_(std::move(services)),
      recorderScheduler_(std::make_unique<CrossThreadScheduler>(platform.scheduler())),
      hotkeyService_(std::make_unique<HotkeyService>(platform.keyMonitor(), platform.scheduler(),
                                                     services_.hotkeyLogging, &platform.keyPoster())),
      worker_(std::make_shared<AudioCaptureWorker>()),
      screenContext_(platform.accessibilityReader()) {
  AudioRecorder::Options options;
  options.reuseStoppedEngines = true;
  options.cacheLifetime = std::chrono::seconds(60);
  options.makeSystemAudio = [&platform] {
    return std::make_shared<SystemAudioCapture>(platform.makeSystemAudioSource());
  };
  recorder_ = AudioRecorder::create(worker_, platform.audioHardware(), *recorderScheduler_, services_.log, options);
  paste_ = std::make_unique<PasteService>(platform.frontApp(), platform.accessibleText(), platform.pasteKeyboard(),
                                          platform.pasteClipboard(), platform.scheduler());
  // The "[API]" lines of the model calls go where the session's own lines go.
  // Each line keeps the place that wrote it.
  const auto forward = [this](std::string_view line, std::source_location where) { log(std::string(line), where); };
  transcriptFormatter_ =
      std::make_unique<TranscriptFormatter>(formatter_, platform.scheduler(), SystemLogSink(), forward);
  makeLaunchPicker();
  ducker_ = std::make_unique<VolumeDucker>(platform.outputVolume(), forward);
}

DictationController::~DictationController() {
  hotkeys().stop();
  cancelAvalonTask();
  // The watchdog's sleep would otherwise stay parked on its timer after we are gone.
  if (noVoiceTask_) noVoiceTask_->cancel();
  // The capture is cancelled while the recorder is still held. Then the recognition goes, which
  // detaches its feed if this was the last reference, then the recorder, and the worker is drained
  // last.
  if (captureID_) recorder_->cancel(toQUuid(*captureID_));
  transcriber_.reset();
  recorder_.reset();
  worker_->drain();
}

HotkeyController& DictationController::hotkeys() { return hotkeyService_->controller(); }

HUDStatus DictationController::hudStatus() const {
  HUDInputs inputs;
  inputs.waitingToRestartMicrophone = waitingToRestartMicrophone_;
  inputs.hudOutcome = hudOutcome_;
  // The cast relies on both enums having the same values in the same order; a state added to one
  // alone would show the wrong status.
  inputs.state = static_cast<HUDInputs::State>(state_);
  inputs.hudMode = hudMode_;
  inputs.noVoiceYet = noVoiceYet_;
  inputs.hasPCM = hasPCM_;
  inputs.isThinking = isThinking_;
  return koravo::hudStatus(inputs);
}

// The threshold of -48 dB is a level of about 0.004: 0.005 gives about -46 dB and counts as voice,
// 0.003 gives about -50.5 dB and does not. Zero and negative levels are turned away before the
// logarithm.
bool DictationController::isVoiceLevel(float level) { return level > 0 && 20.0 * std::log10(level) > -48.0; }

// ---- small helpers --------------------------------------------------------------------------------

void DictationController::setState(State state) {
  // The comparison is made before the assignment, and the signals go out after it, so listeners
  // read the new state. Setting the same state again still updates the busy flag but emits
  // nothing.
  const bool changedValue = state_ != state;
  state_ = state;
  services_.hotkeyPreferences.setBusy(state != State::idle);
  if (changedValue) {
    emit stateChanged(state);
    emit changed();
  }
}

void DictationController::log(const std::string& line, std::source_location where) {
  services_.log(line, where);
}

std::string DictationController::redact(std::string_view text) const {
  // Without a detailedLogging callback the text is redacted as if detailed logging were off.
  return DebugLog::redact(text, services_.detailedLogging ? services_.detailedLogging() : false);
}

std::string DictationController::configuredLocale() const {
  return bcp47Identifier(services_.settings.localeIdentifier());
}

bool DictationController::speechModelMatchesLocale() const {
  // A value not read yet counts as no. The locale is compared as well, because the snapshot may
  // describe the model of a language chosen earlier.
  const PermissionSnapshot& snapshot = services_.permissions.snapshot();
  return snapshot.speechModel.value_or(false) && snapshot.speechModelSupported.value_or(false) &&
         snapshot.speechModelLocale == configuredLocale();
}

bool DictationController::isDictationReady() const {
  const PermissionSnapshot& snapshot = services_.permissions.snapshot();
  if (snapshot.microphone != AccessState::granted || !snapshot.accessibility) return false;
  // Avalon needs just the microphone and accessibility; the on-device provider also needs its
  // model for the configured locale.
  return services_.settings.speechProvider() == SpeechProvider::avalon || speechModelMatchesLocale();
}

void DictationController::logNotReady() {
  const PermissionSnapshot& snapshot = services_.permissions.snapshot();
  std::string reason;
  if (snapshot.microphone != AccessState::granted) {
    reason = "the microphone is not allowed";
  } else if (!snapshot.accessibility) {
    // Comparing with false leaves out a value that has not been read, so an unknown model state
    // falls through to the silent return instead of being logged as a lack.
    reason = "the accessibility bus is off";
  } else if (snapshot.speechModelSupported == false && snapshot.speechModelLocale == configuredLocale()) {
    reason = "on-device speech recognition does not cover " + configuredLocale() +
             " (choose Avalon with its API key, or English, in the input settings)";
  } else if (snapshot.speechModel == false && snapshot.speechModelLocale == configuredLocale()) {
    reason = "the on-device speech model for " + configuredLocale() + " is not installed";
  } else {
    // The model's state is still being read: the next start decides.
    return;
  }
  // The same reason is logged once in a row, however often start is tried. A start that gets past
  // its checks clears it, so a later loss of readiness is logged again.
  if (loggedNotReady_ == reason) return;
  loggedNotReady_ = reason;
  log("[DC] dictation is not ready, the hotkeys stay off: " + reason);
}

void DictationController::promptForAccessibilityTrust() {
  services_.permissions.turnOnAccessibility(services_.settings.localeIdentifier());
}

bool DictationController::activationMatches(const std::optional<Uuid>& activationID) const {
  // With no activation, an absent id is the one that matches. Timers started without an activation
  // thus remain valid until a session begins.
  if (!activation_) return !activationID;
  return activationID == activation_->id;
}

void DictationController::markCaptureCancelled(const std::optional<Uuid>& captureID) {
  if (captureID) recorder_->cancel(toQUuid(*captureID));
}

QCoro::Task<std::vector<std::byte>> DictationController::stopRecorder(std::optional<Uuid> captureID) {
  if (!captureID) co_return std::vector<std::byte>{};
  // The local reference keeps the recorder alive through the wait, even if the controller is
  // destroyed and drops its own.
  auto recorder = recorder_;
  auto stopped = recorder->stop(toQUuid(*captureID));
  co_return co_await stopped;
}

// ---- lifecycle ------------------------------------------------------------------------------------

void DictationController::start() {
  if (!isDictationReady()) {
    logNotReady();
    // Readiness lost in the middle of a session is announced, but the session goes on and ends by
    // its own path. From idle, everything is stopped.
    if (state_ != State::idle) {
      if (isReady_) {
        isReady_ = false;
        emit readyChanged(false);
        emit changed();
      }
      return;
    }
    stop();
    return;
  }
  // isStarting_ stops a second entry, for example from a slot connected to readyChanged, which is
  // emitted below before the hotkeys are set up.
  if (state_ != State::idle || isStarting_) return;
  const std::string locale = configuredLocale();
  // Starting again with the same locale changes nothing; a new locale runs the whole setup again
  // without a second readyChanged.
  if (isReady_ && startedLocale_ == locale) return;

  isStarting_ = true;
  loggedNotReady_.reset();
  // The hotkeys are stopped before their callbacks are replaced and start again at the end with
  // the new ones.
  hotkeys().stop();
  if (!isReady_) {
    isReady_ = true;
    emit readyChanged(true);
  }
  startedLocale_ = locale;
  setObservable(lastError_, std::optional<std::string>());

  // start can run many times, after a stop or a change of locale. Connecting again each time would
  // apply every shortcut change several times over.
  if (!shortcutSubscribed_) {
    shortcutSubscribed_ = true;
    HotkeyPreferences& preferences = services_.hotkeyPreferences;
    auto apply = [this, &preferences] { applyHotkeyBindings(preferences.assignments(), preferences.isRecordingShortcut()); };
    connect(&preferences, &HotkeyPreferences::assignmentsChanged, this, apply);
    connect(&preferences, &HotkeyPreferences::isRecordingShortcutChanged, this, apply);
    apply();
  }

  QPointer<DictationController> self(this);
  HotkeyController& hk = hotkeys();
  // Esc and typed keys are handled on a later turn of the event loop, whereas mode changes,
  // toggles, presses and releases act within the hotkey callback.
  hk.onEscape = [self] {
    QMetaObject::invokeMethod(self, [self] { if (self) self->discardRecording(); }, Qt::QueuedConnection);
  };
  hk.onKeyTyped = [self] {
    QMetaObject::invokeMethod(self, [self] { if (self) self->noteKeyTyped(); }, Qt::QueuedConnection);
  };
  hk.onCaptureModeChanged = [self](VoiceLaunchMode mode) { if (self) self->changeCaptureMode(mode); };
  hk.onLaunchToggle = [self](VoiceLaunchMode mode) { if (self) self->toggleRecording(mode); };
  if (agent) {
    hk.onAgentChord = [self] { QMetaObject::invokeMethod(self, [] {}, Qt::QueuedConnection); };
    hk.onAgentChordReleased = [self] { QMetaObject::invokeMethod(self, [] {}, Qt::QueuedConnection); };
    agent->record = [self](const std::string& heard, const std::string& text, const std::string& note) {
      // A trial's exchanges stay out of the history.
      if (!self || self->activeTrial) return;
      HistoryEntry entry;
      entry.id = Uuid::random();
      entry.date = self->platform_.scheduler().wallNow();
      entry.kind = HistoryEntry::Kind::agent;
      entry.app = self->pendingAppName_;
      entry.heard = heard;
      entry.text = text;
      entry.note = note;
      self->services_.history.add(std::move(entry));
    };
    // The HUD window and its keyboard focus belong to the panel, which listens for this.
    agent->onEditing = [self](bool editing) {
      if (self) emit self->agentEditingChanged(editing);
    };
    agent->onCardVisibility = [self](bool visible, std::optional<HUDOutcome> outcome) {
      if (self) self->handleCardVisibility(visible, outcome);
    };
    agentStarted_ = true;
  }
  // Arm opens the session and start confirms it, so the microphone is already being prepared while
  // the press is still undecided. Cancel and stop share handleRelease, which tells them apart by
  // the state: arming is thrown away, recording is finished.
  hk.start([self] { if (self) self->handlePress(true, std::nullopt); },  // arm
           [self] { if (self) self->handleRelease(); },                 // cancel
           [self] { if (self) self->beginPushToTalk(); },               // start
           [self] { if (self) self->handleRelease(); },                 // stop
           [self] { if (self) self->toggleRecording(VoiceLaunchMode::dictation); });
  isStarted_ = true;
  qCInfo(dictationLog, "dictation ready — PTT: %s",
         shortcutDisplayLabel(hk.pttShortcut, DisplayLanguage::English).c_str());
  isStarting_ = false;
  emit changed();
}

void DictationController::applyHotkeyBindings(const ShortcutAssignments& assignments, bool isRecordingShortcut) {
  hotkeyService_->applyShortcuts(assignments);
  HotkeyController& hk = hotkeys();
  // While a shortcut is being entered the hotkeys are off. Afterwards they stay suppressed for a
  // short time and a pending push-to-talk is dropped, so the keys just entered do not start a
  // recording.
  hk.isEnabled = !isRecordingShortcut;
  if (!isRecordingShortcut) {
    hk.suppressUntil = platform_.scheduler().now() + kShortcutSuppression;
    hk.cancelPendingPushToTalk();
  }
}

void DictationController::stop() {
  cancelAvalonTask();
  if (isReady_) {
    isReady_ = false;
    emit readyChanged(false);
    emit changed();
  }
  startedLocale_.reset();
  // The revision raised here is the one passed on to discardIdleEngine, so the two calls belong
  // together in this order.
  const uint64_t revision = recorder_->raiseLifecycleRevision();
  recorder_->discardIdleEngine(revision);
  // A deferred press that finishSession has already posted compares this value when it runs, so a
  // new one makes it do nothing.
  inputGeneration_ = Uuid::random();
  restartIntent_.clear();
  pendingHandsFreeMode_.reset();
  hotkeys().activeLaunchToggle.reset();
  setObservable(waitingToRestartMicrophone_, false);
  isStarted_ = false;
  hotkeys().stop();
  abandonVoiceLaunch();
  if (services_.launch.dismissFlight) services_.launch.dismissFlight();
  if (activation_) activation_->cancel();
  markCaptureCancelled(captureID_);
  // This wakes the preparation but does not finish the session here: startCapture sees the
  // cancelled token, tears the capture down and calls finishSession itself.
  if (preparationTask_) preparationTask_->cancel();
  // Stopped while recording (the application ends): the output is not left lowered.
  restoreVolume();
  emit hideHUDRequested();
}

void DictationController::setInputMonitoringActive(bool active) {
  cancelAvalonTask();
  abandonVoiceLaunch();
  // A change of input monitoring in either direction drops the idle engine and every remembered
  // press, since neither may suit the input any longer.
  const uint64_t revision = recorder_->raiseLifecycleRevision();
  recorder_->discardIdleEngine(revision);
  inputGeneration_ = Uuid::random();
  pendingHandsFreeMode_.reset();
  restartIntent_.clear();
  setObservable(waitingToRestartMicrophone_, false);
  discardedTap_ = false;

  if (isStarted_) {
    if (active) {
      hotkeys().restart();
    } else {
      hotkeys().stop();
    }
    // While arming nothing worth keeping has been said, so the capture is cancelled without an
    // outcome. A running recording is ended as a failure instead, which keeps its samples.
    if (state_ == State::arming) {
      cancelCapture();
    } else if (state_ == State::recording && captureID_ && activation_) {
      // Cancelling first rules out the retry in handleCaptureEnded, which requires an activation
      // that is not cancelled. The recording then goes to endFailedCapture.
      activation_->cancel();
      const Uuid activationID = activation_->id;
      const Uuid captureID = *captureID_;
      // Posted with both ids, so it does nothing if the session has ended or been replaced by the
      // time it runs.
      QMetaObject::invokeMethod(
          this,
          [this, activationID, captureID] {
            handleCaptureEnded(CaptureError(CaptureError::Code::configurationChanged), activationID, captureID);
          },
          Qt::QueuedConnection);
    }
    log(std::string("[DC] input monitoring ") + (active ? "recovered" : "suspended"));
  } else if (active) {
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
  }
}

void DictationController::noteKeyTyped() {
  // Keys right after an insertion are the delivery's own typing; any other key may have changed what
  // stands before the caret.
  const bool ownKeys = lastInsert_ && platform_.scheduler().wallNow() - lastInsert_->date <= kTypedAfterGrace;
  if (!ownKeys) paste_->forgetLastInsertion();
  // The mark is set once, by the first key after the grace period, and later keys leave it as it
  // is.
  if (!lastInsert_ || lastInsert_->typedAfter) return;
  if (!ownKeys) lastInsert_->typedAfter = true;
}

// ---- press, arming and capture start ------------------------------------------------------------

void DictationController::handlePress(bool holding, std::optional<VoiceLaunchMode> requestedMode) {
  if (!isReady_) return;
  // Checked again at each press, because the configured locale or the model's state may have
  // changed since start.
  if (services_.settings.speechProvider() == SpeechProvider::apple && !speechModelMatchesLocale()) return;

  HotkeyController& hk = hotkeys();
  if (state_ != State::idle) {
    // The old session counts as going down if it was cancelled, its capture failed, or it was
    // finished without any voice heard. A hold press during that time is remembered in
    // restartIntent_, and finishSession replays it if the key is still down.
    const bool tornDown = activation_ && (activation_->isCancelled() || captureFailure_ ||
                                          (activation_->terminal == RecordingActivation::Disposition::finished &&
                                           !heardVoice_));
    if (holding && hk.captureMode() == VoiceLaunchMode::dictation && tornDown) {
      restartIntent_.request();
      setObservable(waitingToRestartMicrophone_, true);
      pendingHandsFreeMode_.reset();
      log("[DC] new press waiting for failed/cancelled microphone teardown");
      return;
    }
    // During processing the user is told why the press does nothing. During arming or recording
    // the press is ignored silently.
    if (state_ == State::processing) {
      setObservable(lastError_, std::optional(localized("音声処理中です。処理が終わってから話してください")));
    }
    return;
  }

  // Dictation and history re-transcription take turns by this token. A return between here and the
  // assignment to recognitionToken_ must release it by hand, or later presses would be refused.
  const std::optional<Uuid> token = services_.recognitionAccess.acquire(SpeechRecognitionAccess::Owner::dictation);
  if (!token) {
    setObservable(lastError_,
                  std::optional(localized("音声処理中です。履歴の再書き起こしが終わるか、取り消してから話してください")));
    if (services_.settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
    return;
  }

  // An explicitly requested mode wins; otherwise a held key brings its own mode, and a hands-free
  // press means dictation.
  const VoiceLaunchMode mode = requestedMode ? *requestedMode : (holding ? hk.captureMode() : VoiceLaunchMode::dictation);

  activeTrial.reset();
  if (onboardingCapture) {
    std::optional<OnboardingCapture> answer = onboardingCapture();
    // No answer means an ordinary session. With an answer, a launch mode, a blocked step or a
    // missing target ends the press here, before any session state has been touched except the
    // trial.
    if (answer && (mode != VoiceLaunchMode::dictation || answer->kind == OnboardingCapture::Kind::blocked ||
                   !answer->target)) {
      services_.recognitionAccess.release(*token);
      return;
    }
    if (answer) {
      activeTrial = answer->target;
      if (activeTrial->begin) activeTrial->begin();
    }
  }

  trialWasCancelled = false;
  launchMode_ = mode;
  linkAction_ = services_.settings.linkVoiceAction();
  // From here the session owns the token, and finishSession gives it back whichever way the
  // session ends.
  recognitionToken_ = token;
  // Provider and locale are fixed at the press, so a change in the settings during the session
  // does not affect a retry of it.
  captureProvider_ = services_.settings.speechProvider();
  captureLocale_ = configuredLocale();
  holdingKey_ = holding;
  // Set for hands-free launch modes alone: a held key ends by its release, and hands-free
  // dictation is tracked by isHandsFreeActive.
  hk.activeLaunchToggle =
      (holding || mode == VoiceLaunchMode::dictation) ? std::nullopt : std::optional<VoiceLaunchMode>(mode);

  activation_.emplace(Uuid::random());
  // A hands-free press needs no decision between tap and hold, so it is confirmed at once. A held
  // one waits for beginIfReady.
  if (!holding) activation_->confirm();
  setState(State::arming);

  retryCount_ = 0;
  captureFailure_.reset();
  restartIntent_.clear();
  setObservable(waitingToRestartMicrophone_, false);
  discardedTap_ = false;
  pendingHandsFreeMode_.reset();
  micLive_ = false;
  setObservable(hasPCM_, false);
  startCuePending_ = false;
  heardVoice_ = false;
  setObservable(noVoiceYet_, false);

  // The target is taken at the press, because the focus may have moved by the time there is text
  // to insert.
  paste_->saveTarget();

  // Screen context and selection are read for real dictation alone. Launch modes and trials get
  // empty values, so nothing from an earlier session carries over.
  if (mode == VoiceLaunchMode::dictation && !activeTrial) {
    pendingContext_ = services_.settings.useScreenContext()
                          ? std::optional<ScreenContextReader::Context>(screenContext_.currentContext())
                          : std::nullopt;
    pendingSelection_ = services_.settings.editSelectionByVoice() ? screenContext_.currentSelection()
                                                                  : ScreenContextReader::Selection::none();
    // The selection a spoken edit or undo may write over, checked again before it is written.
    if (pendingSelection_.kind == ScreenContextReader::Selection::Kind::text) {
      paste_->captureSelectionTargetMatching(pendingSelection_.text);
    }
  } else {
    pendingContext_.reset();
    pendingSelection_ = ScreenContextReader::Selection::none();
  }
  captureLaunchTargets(mode);

  const std::optional<FrontApp> front = platform_.frontApp().frontmost();
  pendingAppName_ = frontApplicationName(front);
  log("[DC] 押下時: アプリ=" + pendingAppName_.value_or("?") +
      " 選択=" + selectionSummary(pendingSelection_) + " モード=" + std::string(voiceLaunchModeRawValue(mode)));

  // The last session's outcome may still be waiting to hide. Left running, its timer would hide
  // the HUD of this session.
  if (hideTask_) hideTask_->cancel();
  hideTask_.reset();
  setObservable(hudOutcome_, std::optional<HUDOutcome>());

  // A text selection makes this an edit. Launch modes override it below, though their selection
  // was emptied above anyway.
  HUDMode hudMode = pendingSelection_.kind == ScreenContextReader::Selection::Kind::text ? HUDMode::edit
                                                                                        : HUDMode::dictation;
  switch (mode) {
    case VoiceLaunchMode::apps: hudMode = HUDMode::apps; break;
    case VoiceLaunchMode::links: hudMode = HUDMode::links; break;
    case VoiceLaunchMode::search: hudMode = HUDMode::search; break;
    case VoiceLaunchMode::dictation: break;
  }
  setObservable(hudMode_, hudMode);
  if (mode == VoiceLaunchMode::dictation && !activeTrial) prewarmFormatting();

  setObservable(partialText_, std::string());
  setObservable(lastError_, std::optional<std::string>());
  // Comes last, because the coroutine runs at once up to its first real wait and reads the fields
  // set above.
  launchPreparation(activation_->id);
}

void DictationController::launchPreparation(const Uuid& activationID) {
  CancellationToken token;
  // Stored before the call: startCapture may finish without waiting and clear the handle, and
  // handleCaptureEnded uses its presence to tell that preparation is under way.
  preparationTask_ = token;
  startCapture(activationID, token);
}

void DictationController::beginPushToTalk() {
  HotkeyController& hk = hotkeys();
  const KeyShortcut& shortcut = hk.captureShortcut() ? *hk.captureShortcut() : hk.pttShortcut;
  // A key combination opens its session here. Other kinds of shortcut rely on the arm callback
  // having called handlePress before.
  if (shortcut.kind == KeyShortcut::Kind::keyCombo) handlePress(true, std::nullopt);
  beginIfReady();
}

void DictationController::beginIfReady() {
  if (state_ != State::arming) return;
  // Arming without an activation has nothing to confirm, so just the HUD is shown.
  if (!activation_) {
    showHUD();
    return;
  }
  // Confirmation and preparation may complete in either order. Here the press is confirmed and the
  // disposition read; startCapture does the same after markPrepared, so whichever comes second
  // starts the recording.
  activation_->confirm();
  switch (activation_->disposition()) {
    case RecordingActivation::Disposition::recording: dictationStarted(); break;
    case RecordingActivation::Disposition::cancelled: break;
    // The key is settled but the microphone is not ready yet, or the press is already over; the
    // HUD shows that the press was taken.
    case RecordingActivation::Disposition::waiting:
    case RecordingActivation::Disposition::finished: showHUD(); break;
  }
}

QCoro::Task<void> DictationController::startCapture(Uuid activationID, CancellationToken token) {
  // The controller can be destroyed during any wait below. The guarded pointer is tested after a
  // wait and before members are used again.
  QPointer<DictationController> self(this);
  // Only this preparation's own handle is cleared; a newer one may have replaced it.
  auto clearHandle = [&] {
    if (self && preparationTask_ == token) preparationTask_.reset();
  };

  // Runs at most twice: a failed first attempt may come back here once, and the checks at the top
  // then catch a session replaced or cancelled during the delay.
  while (true) {
    // Another activation has taken over or the session is gone, so its state is left alone.
    if (!activation_ || activation_->id != activationID) {
      clearHandle();
      co_return;
    }
    if (activation_->isCancelled() || token.isCancelled()) {
      auto abandoned = abandonPreparation(activationID);
      co_await abandoned;
      clearHandle();
      co_return;
    }
    // Cleared for each attempt, so that the failure of the first is not taken for one of the
    // second.
    captureFailure_.reset();

    std::optional<CaptureError> thrownCaptureError;
    bool cancellation = false;
    bool failed = false;
    std::string description;
    // Every exception is reduced to flags and a description, so that the teardown, which has to
    // wait, happens once below for all of them.
    try {
      auto started = startTranscriberSession(activationID, token);
      co_await started;
    } catch (const CaptureError& error) {
      failed = true;
      thrownCaptureError = error;
      description = error.description(DisplayLanguage::System);
    } catch (const CaptureCancelled&) {
      // Cancellation counts as failed to reach the common teardown, but the separate flag keeps it
      // from being retried or reported.
      failed = true;
      cancellation = true;
    } catch (const PreparationCancelled&) {
      failed = true;
      cancellation = true;
    } catch (const TranscriptionError& error) {
      failed = true;
      description = error.description(DisplayLanguage::System);
    } catch (const SpeechEngineError& error) {
      failed = true;
      log(std::string("[DC] 音声認識を始められなかった: ") + error.what());
      description = SpeechEngineError::description(DisplayLanguage::System);
    } catch (const AudioEngineError& error) {
      failed = true;
      log(std::string("[DC] マイクを開けなかった: ") + error.what());
      description = AudioEngineError::description(DisplayLanguage::System);
    } catch (const std::exception& error) {
      failed = true;
      description = unexpectedErrorText(error, "[DC] 音声認識を始められなかった");
    }
    if (!self) co_return;

    // The start can succeed and the capture still fail during the wait. handleCaptureEnded then
    // merely stores captureFailure_ because a preparation is running, and this is where it is
    // acted on.
    if (!failed && !captureFailure_) {
      if (!activation_ || activation_->id != activationID) {
        clearHandle();
        co_return;
      }
      // A release the hotkey controller missed while the capture started.
      if (holdingKey_ && hotkeys().isPushToTalkKeyHeld() == std::optional<bool>(false)) activation_->finish();
      // Marked after a missed release has been entered, so a key already let go is taken into
      // account when the disposition is read.
      activation_->markPrepared();
      if (activation_->isCancelled()) {
        auto abandoned = abandonPreparation(activationID);
        co_await abandoned;
        clearHandle();
        co_return;
      }
      if (activation_->disposition() == RecordingActivation::Disposition::recording) dictationStarted();
      clearHandle();
      co_return;
    }

    // The stored failure comes before the thrown one. handleCaptureEnded cancels the capture after
    // storing it, so what was thrown may be no more than the result of that cancellation.
    const std::optional<CaptureError> failure = captureFailure_ ? captureFailure_ : thrownCaptureError;
    if (failure && description.empty()) description = failure->description(DisplayLanguage::System);
    const bool captureFailed = failure.has_value();

    // Capture and recognition are both taken down before a retry, and the next attempt creates new
    // ones under a new capture id.
    auto stopped = stopTranscriber();
    co_await stopped;
    if (!self) co_return;
    if (!activation_ || activation_->id != activationID) {
      clearHandle();
      co_return;
    }
    // A cancelled session ends without message, sound or history entry. A cancellation that goes
    // with a real capture failure is treated as that failure, unless the activation or token was
    // cancelled too.
    if (activation_->isCancelled() || token.isCancelled() || (cancellation && !captureFailed)) {
      finishSession(std::nullopt);
      clearHandle();
      co_return;
    }

    // Errors from outside the capture, such as the recognizer's, get the retry too; capture errors
    // need a retryable code. handleCaptureEnded uses the same counter, so the two share one retry
    // per session.
    if (retryCount_ == 0 && (!captureFailed || isRetryable(failure->code()))) {
      retryCount_ = 1;
      log("[DC] session=" + activationID.toString() + " capture preparation retry: " + description);
      // Whether the sleep was cut short is not tested here, since the top of the loop checks the
      // token.
      auto waited = sleepFor(platform_.scheduler(), kRetryDelay, token);
      co_await waited;
      if (!self) co_return;
      continue;
    }

    std::string message;
    if (captureFailed) {
      message = failure->description(DisplayLanguage::System);
    } else {
      message = localized("録音を始められませんでした（%@）");
      // The placeholder is two characters long and is replaced by the cause. A translation without
      // it is shown as it stands.
      if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, description);
    }
    setObservable(lastError_, std::optional(message));
    if (!activeTrial) {
      HistoryEntry entry;
      entry.id = Uuid::random();
      entry.date = platform_.scheduler().wallNow();
      entry.kind = HistoryEntry::Kind::failed;
      entry.app = pendingAppName_;
      entry.note = message;
      entry.stage = HistoryEntry::Stage::microphone;
      services_.history.add(std::move(entry));
    }
    if (services_.settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
    // The HUD may not have been shown yet during arming. It must come before finishSession, which
    // shows an outcome when the HUD is visible and sets the idle state, in which showHUD does
    // nothing.
    showHUD();
    finishSession(HUDOutcome::failed(message));
    clearHandle();
    co_return;
  }
}

QCoro::Task<void> DictationController::startTranscriberSession(Uuid activationID, CancellationToken token) {
  QPointer<DictationController> self(this);
  // A new id for each attempt makes callbacks still on their way from an earlier attempt fail
  // their check.
  const Uuid captureID = Uuid::random();
  captureID_ = captureID;
  auto recognition = std::make_shared<Recognition>();
  recognition->service = TranscriptionService::create(captureLocale_, captureProvider_ == SpeechProvider::avalon,
                                                      platform_.speechEngine(), platform_.scheduler(), services_.log);
  // Goes between the capture thread and the service, so that the service can be cut off while the
  // capture still holds its callbacks.
  recognition->feed = std::make_shared<TranscriberFeed>(recognition->service.get());
  transcriber_ = recognition;

  std::function<void(const std::string&)> onPartial = [self, activationID, captureID](const std::string& text) {
    if (self) self->handlePartialText(text, activationID, captureID);
  };
  auto started = recognition->service->start(std::move(onPartial));
  co_await started;
  // Starting the recognizer can take a while. Checking here avoids opening the microphone for a
  // press that is already over.
  if (!self || token.isCancelled() || !activation_ || activation_->id != activationID || activation_->isCancelled()) {
    throw PreparationCancelled();
  }

  CaptureCallbacks callbacks;
  // Runs on the capture thread and hands the buffer straight to the feed. The other callbacks post
  // to the controller instead, so session state is not changed on the capture thread.
  callbacks.onAudioBuffer = [feed = recognition->feed](const AudioBuffer& buffer) { feed->append(buffer); };
  callbacks.onPCM = [this, captureID] {
    QMetaObject::invokeMethod(this, [this, captureID] { handlePCMArrived(captureID); }, Qt::QueuedConnection);
  };
  callbacks.onMicLive = [this, captureID] {
    QMetaObject::invokeMethod(this, [this, captureID] { handleMicLive(captureID); }, Qt::QueuedConnection);
  };
  callbacks.onAudioLevel = [this, captureID](float level) {
    QMetaObject::invokeMethod(this, [this, captureID, level] { handleLevel(level, captureID); }, Qt::QueuedConnection);
  };
  callbacks.onFailure = [this, activationID, captureID](const CaptureError& error) {
    QMetaObject::invokeMethod(
        this, [this, error, activationID, captureID] { handleCaptureEnded(error, activationID, captureID); },
        Qt::QueuedConnection);
  };
  auto recorder = recorder_;
  auto recording = recorder->start(toQUuid(captureID), std::string(), false, std::move(callbacks));
  const AudioRecorder::InputInfo info = co_await recording;
  if (!self) throw PreparationCancelled();
  recognition->service->setInputDevice(info.uid);
  log("[DC] session=" + activationID.toString() + " attempt=" + captureID.toString() + " prepared input=" + info.name);
}

QCoro::Task<void> DictationController::abandonPreparation(Uuid activationID) {
  // Checked before and after the wait: finishing after another activation has taken over would end
  // the wrong session.
  if (!activation_ || activation_->id != activationID) co_return;
  QPointer<DictationController> self(this);
  auto stopped = stopTranscriber();
  co_await stopped;
  if (!self || !activation_ || activation_->id != activationID) co_return;
  setObservable(audioLevel_, 0.0F);
  finishSession(std::nullopt);
}

void DictationController::dictationStarted() {
  // Both beginIfReady and startCapture can get here. After the first call the state is no longer
  // arming, so a second one does nothing.
  if (state_ != State::arming || !activation_ ||
      activation_->disposition() != RecordingActivation::Disposition::recording) {
    return;
  }
  setState(State::recording);
  // A held key ends the recording by its release and a launch mode by its own toggle, so neither
  // counts as hands-free.
  hotkeys().isHandsFreeActive = !holdingKey_ && launchMode_ == VoiceLaunchMode::dictation;
  showHUD();
  if (noVoiceTask_) noVoiceTask_->cancel();
  CancellationToken token;
  noVoiceTask_ = token;
  noVoiceWatchdog(activation_->id, token);
  // The start cue tells the user to speak, so it waits until samples arrive and the microphone is
  // live. If the input stays quiet, the cue comes after a limited wait.
  if (micLive_ && hasPCM_) {
    playStartCue();
  } else {
    startCuePending_ = true;
    log("[DC] マイクがまだ無音。開始音を待たせる");
    scheduleStartCueWait();
  }
  qCInfo(dictationLog, "dictation started");
}

// ---- capture callbacks ----------------------------------------------------------------------------

void DictationController::handlePartialText(const std::string& text, const Uuid& activationID,
                                            const Uuid& captureID) {
  if (captureID_ != captureID || !activationMatches(activationID)) return;
  setObservable(partialText_, text);
  // Recognized text counts as voice even when the level stayed below the threshold; blank text
  // does not.
  if (!text::trimmed(text).empty()) {
    heardVoice_ = true;
    setObservable(noVoiceYet_, false);
  }
}

void DictationController::handlePCMArrived(const Uuid& captureID) {
  if (captureID_ != captureID) return;
  setObservable(hasPCM_, true);
  // Samples may arrive before recording begins. Then no cue is pending, and dictationStarted looks
  // at the flag instead.
  if (!startCuePending_) return;
  if (micLive_) {
    playStartCue();
  } else {
    // A wait that ran out before the first samples did nothing, so another is started from their
    // arrival.
    scheduleStartCueWait();
  }
}

void DictationController::handleMicLive(const Uuid& captureID) {
  if (captureID_ != captureID) return;
  // Remembered even when no cue is pending, because the signal comes once per capture and
  // dictationStarted needs it later.
  micLive_ = true;
  if (startCuePending_ && hasPCM_) playStartCue();
}

void DictationController::handleLevel(float level, const Uuid& captureID) {
  if (captureID_ != captureID) return;
  setObservable(audioLevel_, level);
  // Levels still arriving during processing move the meter but do not count as voice.
  if ((state_ == State::arming || state_ == State::recording) && isVoiceLevel(level)) {
    heardVoice_ = true;
    setObservable(noVoiceYet_, false);
  }
}

void DictationController::playStartCue() {
  // Cleared before the state check, so any wait still running finds no pending cue and the cue is
  // not played twice.
  startCuePending_ = false;
  if (state_ != State::recording || !hasPCM_) return;
  const bool sounds = services_.settings.playSounds();
  if (sounds) platform_.soundCues().play(hudMode_ == HUDMode::dictation ? SoundCue::start : SoundCue::startEdit);
  if (services_.settings.duckAudioWhileRecording()) {
    // With sounds on, lowering the output waits 420 ms so that the cue is not lowered with it;
    // with sounds off the delay is 0.
    duckVolumeAfterDelay(sounds ? 420 : 0, activation_ ? std::optional(activation_->id) : std::nullopt);
  }
}

void DictationController::scheduleStartCueWait() {
  startCueWait(activation_ ? std::optional(activation_->id) : std::nullopt, captureID_);
}

void DictationController::handleCaptureEnded(const CaptureError& error, const Uuid& activationID,
                                             const Uuid& captureID) {
  // Takes the first failure of the current attempt. Later ones, and those arriving during
  // processing or from another capture, are dropped.
  if (!activation_ || activation_->id != activationID || captureID_ != captureID || captureFailure_ ||
      (state_ != State::arming && state_ != State::recording)) {
    return;
  }
  captureFailure_ = error;
  markCaptureCancelled(captureID);
  // startCapture is still waiting on this capture. It reads captureFailure_ when it resumes and
  // decides there on a retry; doing it here as well would start two.
  if (preparationTask_) return;

  const auto capture = recorder_->session(toQUuid(captureID));
  // A retry throws away what was captured, so it is allowed just while there are no samples. A
  // capture the recorder no longer knows counts as having none.
  const bool noSamples = !capture || capture->progress().samples == 0;
  if (retryCount_ == 0 && noSamples && !activation_->isCancelled() && isRetryable(error.code())) {
    retryCount_ += 1;
    // The session goes back to arming with an unprepared activation, because dictationStarted
    // accepts no other state. The cue, sample and voice flags are reset to match the new capture.
    activation_->clearPrepared();
    setState(State::arming);
    setObservable(hasPCM_, false);
    micLive_ = false;
    startCuePending_ = false;
    if (noVoiceTask_) noVoiceTask_->cancel();
    noVoiceTask_.reset();
    setObservable(noVoiceYet_, false);
    CancellationToken token;
    // Set before the restart, so that a further failure during the teardown is left to
    // startCapture.
    preparationTask_ = token;
    restartMicrophone(activationID, token);
    return;
  }
  endFailedCapture(error);
}

QCoro::Task<void> DictationController::endFailedCapture(CaptureError error) {
  QPointer<DictationController> self(this);
  // Set before the first wait, so a press during the teardown does not open a session and further
  // capture failures are ignored.
  setState(State::processing);
  restoreVolume();
  // Both members are emptied before waiting, so no other path can stop the same capture or finish
  // the same recognition. The local reference keeps the service alive meanwhile.
  std::shared_ptr<Recognition> recognition = std::exchange(transcriber_, nullptr);
  const std::optional<Uuid> captureID = std::exchange(captureID_, std::nullopt);
  auto stopped = stopRecorder(captureID);
  const std::vector<std::byte> samples = co_await stopped;
  std::string text;
  if (recognition) {
    // Finishing rather than cancelling gives the text recognized up to the failure, which is
    // recorded together with the samples.
    auto finished = recognition->service->finish();
    text = co_await finished;
  }
  if (!self) co_return;
  const std::string message = error.description(DisplayLanguage::System);
  setObservable(lastError_, std::optional(message));
  if (!activeTrial) {
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::failed;
    entry.heard = text;
    entry.text = text;
    entry.note = message;
    entry.stage = HistoryEntry::Stage::microphone;
    recordEntry(std::move(entry), samples);
  }
  if (services_.settings.playSounds()) platform_.soundCues().play(SoundCue::failure);
  finishSession(HUDOutcome::failed(message));
}

QCoro::Task<void> DictationController::restartMicrophone(Uuid activationID, CancellationToken token) {
  QPointer<DictationController> self(this);
  // The old capture and service are fully down before startCapture opens new ones. The caller has
  // already set preparationTask_ to this token.
  auto stopped = stopTranscriber();
  co_await stopped;
  if (!self) co_return;
  auto started = startCapture(activationID, token);
  co_await started;
}

// ---- cutting a session short ----------------------------------------------------------------------

void DictationController::handleRelease() {
  // The new value makes a deferred press that is already posted do nothing, since its key is now
  // up.
  inputGeneration_ = Uuid::random();
  restartIntent_.clear();
  setObservable(waitingToRestartMicrophone_, false);
  if (!activation_) return;
  // While a hands-free session is arming, a key release says nothing about it; a second toggle
  // cancels it.
  if (!holdingKey_ && state_ == State::arming) return;
  // Entered before the state is looked at, so the activation knows of the release even when the
  // rest runs on a later turn.
  activation_->finish();
  if (state_ == State::recording) {
    QMetaObject::invokeMethod(this, [this] { finishRecording(); }, Qt::QueuedConnection);
    return;
  }
  if (state_ == State::arming) {
    // Marks a held press let go before recording began. Until the teardown is over,
    // toggleRecording can turn this into a hands-free start.
    discardedTap_ = holdingKey_;
    cancelCapture();
  }
}

void DictationController::cancelCapture() {
  if (state_ != State::arming || !activation_) return;
  activation_->cancel();
  const Uuid activationID = activation_->id;
  markCaptureCancelled(captureID_);
  restoreVolume();
  hotkeys().isHandsFreeActive = false;
  setObservable(audioLevel_, 0.0F);
  // A running preparation does its own teardown once its token is cancelled, so the state stays
  // arming until then. Starting a second teardown here would compete with it.
  if (preparationTask_) {
    preparationTask_->cancel();
    return;
  }
  // No preparation is left to clean up, so the teardown is posted from here, and processing keeps
  // new presses out until it is done.
  setState(State::processing);
  QMetaObject::invokeMethod(this, [this, activationID] { abandonPreparation(activationID); }, Qt::QueuedConnection);
}

void DictationController::discardRecording() {
  // Esc also withdraws anything remembered for later: a deferred press, a waiting restart and a
  // pending hands-free mode.
  inputGeneration_ = Uuid::random();
  cancelAvalonTask();
  abandonVoiceLaunch();
  pendingHandsFreeMode_.reset();
  restartIntent_.clear();
  setObservable(waitingToRestartMicrophone_, false);
  discardedTap_ = false;

  if (state_ == State::arming) {
    cancelCapture();
    return;
  }
  if (state_ == State::recording && transcriber_) {
    // The state changes and the capture id is emptied before the wait begins, so partial text and
    // levels still on their way no longer match.
    setState(State::processing);
    restoreVolume();
    hotkeys().isHandsFreeActive = false;
    const std::optional<Uuid> captureID = std::exchange(captureID_, std::nullopt);
    if (activation_) activation_->cancel();
    setObservable(audioLevel_, 0.0F);
    log("[DC] Esc で録音を捨てた");
    finishDiscard(captureID, transcriber_);
  }
}

QCoro::Task<void> DictationController::finishDiscard(std::optional<Uuid> captureID,
                                                     std::shared_ptr<Recognition> recognition) {
  QPointer<DictationController> self(this);
  auto stopped = stopRecorder(captureID);
  const std::vector<std::byte> samples = co_await stopped;
  if (!self) co_return;
  auto finished = recognition->service->finish();
  // A discarded recording is still finished and put in the history as cancelled, with its text and
  // samples, unless it was a trial.
  const std::string text = text::trimmed(co_await finished);
  if (!self) co_return;
  // Cleared if it is still this recognition, so one that took its place stays. It happens before
  // finishSession, which can then release the token without waiting for the service again.
  if (transcriber_ == recognition) transcriber_.reset();
  recognition.reset();
  if (!activeTrial) {
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::cancelled;
    entry.heard = text;
    entry.text = text;
    recordEntry(std::move(entry), samples);
  }
  finishSession(HUDOutcome::of(HUDOutcome::Kind::cancelled));
}

QCoro::Task<void> DictationController::stopTranscriber() {
  // Taken out of the members first, so calling this again, or after another teardown, finds
  // nothing to stop.
  const std::optional<Uuid> captureID = std::exchange(captureID_, std::nullopt);
  std::shared_ptr<Recognition> recognition = std::exchange(transcriber_, nullptr);
  if (captureID) {
    auto stopped = stopRecorder(captureID);
    co_await stopped;
  }
  if (recognition) {
    // Cancelled rather than finished: the callers give up the attempt and need neither text nor
    // samples.
    auto cancelled = recognition->service->cancel();
    co_await cancelled;
  }
}

// ---- session end ----------------------------------------------------------------------------------

void DictationController::finishSession(std::optional<HUDOutcome> outcome) {
  activeTrial.reset();
  trialWasCancelled = false;
  // Also takes transcriber_ if it is still set, in which case the token is held back until the
  // service has finished.
  releaseRecognitionToken();
  activation_.reset();
  captureID_.reset();
  setObservable(hasPCM_, false);
  startCuePending_ = false;

  HotkeyController& hk = hotkeys();
  hk.isHandsFreeActive = false;
  hk.activeLaunchToggle.reset();

  const std::optional<VoiceLaunchMode> pendingMode = std::exchange(pendingHandsFreeMode_, std::nullopt);
  // A remembered press counts if the key is down at this moment. If it was let go meanwhile, no
  // session is opened for it.
  const bool held = restartIntent_.consume(hk.isPushToTalkKeyHeld().value_or(false));
  setObservable(waitingToRestartMicrophone_, false);
  discardedTap_ = false;
  if (pendingMode || held) {
    // The posted call compares this copy with the member when it runs. A release, an Esc or a stop
    // in between changes the member and so calls it off.
    const Uuid generation = inputGeneration_;
    QMetaObject::invokeMethod(
        this, [this, generation, pendingMode] { retryDeferredPress(generation, pendingMode); },
        Qt::QueuedConnection);
  }

  setObservable(partialText_, std::string());
  pendingContext_.reset();
  pendingSelection_ = ScreenContextReader::Selection::none();
  launchMode_ = VoiceLaunchMode::dictation;
  browserTarget_.reset();
  browserAutoLinks_ = false;
  // Idle is set after the session's fields are cleared, so listeners do not see idle beside an old
  // activation. The deferred press posted above runs on a later turn and finds it set.
  setState(State::idle);

  if (thinkingTask_) thinkingTask_->cancel();
  thinkingTask_.reset();
  setObservable(isThinking_, false);
  if (noVoiceTask_) noVoiceTask_->cancel();
  noVoiceTask_.reset();
  setObservable(noVoiceYet_, false);

  // An outcome is shown if the HUD was up; otherwise the HUD is hidden, unless the agent's card
  // still needs it.
  if (outcome && hudVisible_) {
    showOutcomeThenHide(*outcome);
  } else if (!(agent && agent->hasCard())) {
    hudVisible_ = false;
    emit hideHUDRequested();
  }
}

void DictationController::showHUD() {
  if (activeTrial || !services_.settings.showRecordingHUD() || state_ == State::idle) return;
  hudVisible_ = true;
  emit showHUDRequested();
}

void DictationController::releaseRecognitionToken() {
  if (!recognitionToken_) return;
  const Uuid token = *std::exchange(recognitionToken_, std::nullopt);
  // Without a recognition in place the recognizer is free, so the token can go back at once.
  if (!transcriber_) {
    services_.recognitionAccess.release(token);
    return;
  }
  std::shared_ptr<Recognition> recognition = std::exchange(transcriber_, nullptr);
  std::shared_ptr<TranscriptionService> service = recognition->service;
  recognition.reset();  // the capture thread lets go of it here
  // Not waited for: the task holds the service itself and returns the token when the service is
  // done, while the session moves on to idle.
  finishThenRelease(std::move(service), QPointer<SpeechRecognitionAccess>(&services_.recognitionAccess), token);
}

void DictationController::retryDeferredPress(const Uuid& generation, std::optional<VoiceLaunchMode> mode) {
  // Other events may have come between posting and running, so the press is replayed just when
  // nothing has changed and no session is open.
  if (!isStarted_ || inputGeneration_ != generation || state_ != State::idle) return;
  if (!mode) {
    HotkeyController& hk = hotkeys();
    if (!hk.isPushToTalkKeyHeld().value_or(false)) return;
    handlePress(true, std::nullopt);
    // Confirmed when the hotkey controller already regards push-to-talk as active. Otherwise the
    // session stays arming and its start callback confirms it.
    if (hk.pttActive() || hk.comboPTTActive()) beginIfReady();
    return;
  }
  handlePress(false, mode);
  beginIfReady();
}

void DictationController::showOutcomeThenHide(const HUDOutcome& outcome) {
  setObservable(hudOutcome_, std::optional<HUDOutcome>(outcome));
  // A newer outcome cancels the older timer and gets its full time on screen.
  if (hideTask_) hideTask_->cancel();
  CancellationToken token;
  hideTask_ = token;
  hideHUDAfterDelay(outcome, token);
}

void DictationController::handleCardVisibility(bool visible, const std::optional<HUDOutcome>& outcome) {
  // Only the HUD that stayed up for the card is the card's to end; a running session ends its own.
  if (visible || state_ != State::idle || !hudVisible_) return;
  if (outcome) {
    showOutcomeThenHide(*outcome);
  } else {
    hudVisible_ = false;
    emit hideHUDRequested();
  }
}

QCoro::Task<void> DictationController::hideHUDAfterDelay(HUDOutcome outcome, CancellationToken token) {
  QPointer<DictationController> self(this);
  auto sleep = sleepFor(platform_.scheduler(), hideDelay(outcome), token);
  const bool slept = co_await sleep;
  // A cancelled sleep means a new press or outcome has taken over the HUD, so it is left up.
  if (!slept || !self) co_return;
  hudVisible_ = false;
  emit hideHUDRequested();
}

// ---- session timers -------------------------------------------------------------------------------

QCoro::Task<void> DictationController::thinkingIndicatorTask(CancellationToken token) {
  QPointer<DictationController> self(this);
  auto sleep = sleepFor(platform_.scheduler(), kThinkingDelay, token);
  const bool slept = co_await sleep;
  // The session may have ended during the delay; a short processing step thus shows no indicator.
  if (!slept || !self || state_ != State::processing) co_return;
  setObservable(isThinking_, true);
}

QCoro::Task<void> DictationController::noVoiceWatchdog(std::optional<Uuid> activationID, CancellationToken token) {
  QPointer<DictationController> self(this);
  auto sleep = sleepFor(platform_.scheduler(), kNoVoiceDelay, token);
  const bool slept = co_await sleep;
  if (!slept || !self) co_return;
  // The warning is for the recording it was started for, and any voice heard in the meantime, by
  // level or by text, makes it needless.
  if (!activationMatches(activationID) || state_ != State::recording || heardVoice_) co_return;
  log("[DC] 録音を始めて 2.5 秒、声が届いていない");
  setObservable(noVoiceYet_, true);
}

QCoro::Task<void> DictationController::startCueWait(std::optional<Uuid> activationID, std::optional<Uuid> captureID) {
  QPointer<DictationController> self(this);
  auto sleep = sleepFor(platform_.scheduler(), kStartCueWait, CancellationToken());
  // The token here is not kept, so nothing can cancel this sleep. The ids and flags checked below
  // decide whether the cue is still due.
  co_await sleep;
  if (!self) co_return;
  if (!activationMatches(activationID) || captureID_ != captureID || !startCuePending_ || !hasPCM_) co_return;
  playStartCue();
}

QCoro::Task<void> DictationController::duckVolumeAfterDelay(int milliseconds, std::optional<Uuid> activationID) {
  QPointer<DictationController> self(this);
  auto sleep = sleepFor(platform_.scheduler(), std::chrono::milliseconds(milliseconds), CancellationToken());
  co_await sleep;
  // The recording may have ended during the delay. Lowering the output then would come after
  // restoreVolume and leave it low.
  if (!self || !activationMatches(activationID) || state_ != State::recording) co_return;
  ducker_->duck();
}

void DictationController::restoreVolume() { ducker_->restore(); }

// ---- hands-free and launch toggles ----------------------------------------------------------------

void DictationController::toggleRecording(VoiceLaunchMode mode) {
  // A toggle of another mode does not disturb a running session. After a discarded tap it is let
  // through, since it may choose the mode of the next session.
  if (launchMode_ != mode && state_ != State::idle && !discardedTap_) return;
  HotkeyController& hk = hotkeys();
  if (state_ == State::recording) {
    // A recording held by a key ends with that key, so a launch toggle does not cut it off.
    if (mode != VoiceLaunchMode::dictation && holdingKey_) return;
    hk.isHandsFreeActive = false;
    QMetaObject::invokeMethod(this, [this] { finishRecording(); }, Qt::QueuedConnection);
    return;
  }
  if (discardedTap_ && activation_ && activation_->isCancelled()) {
    // The tapped session is still being torn down, so the mode is remembered and finishSession
    // starts it. The same mode again withdraws it: search then search leaves nothing, search then
    // apps leaves apps.
    pendingHandsFreeMode_ = pendingHandsFreeMode_ == mode ? std::nullopt : std::optional<VoiceLaunchMode>(mode);
    if (mode != VoiceLaunchMode::dictation) hk.activeLaunchToggle = mode;
    restartIntent_.clear();
    setObservable(waitingToRestartMicrophone_, false);
    return;
  }
  if (state_ == State::arming) {
    // A second hands-free toggle before recording begins calls the session off; a held one is left
    // to its release.
    if (!holdingKey_) cancelCapture();
    return;
  }
  handlePress(false, mode);
  beginIfReady();
}

void DictationController::changeCaptureMode(VoiceLaunchMode mode) {
  // The change goes one way, from dictation to a launch mode, and once per session: after it
  // launchMode_ is no longer dictation, so a further change returns here.
  if (mode == VoiceLaunchMode::dictation || launchMode_ != VoiceLaunchMode::dictation || hudMode_ == HUDMode::agent ||
      activeTrial) {
    return;
  }
  if (onboardingCapture && onboardingCapture()) return;
  if (state_ != State::arming && state_ != State::recording) return;
  launchMode_ = mode;
  // What is said now chooses something to open or search for, so the selection and screen context
  // read at the press must not be used with it.
  pendingSelection_ = ScreenContextReader::Selection::none();
  pendingContext_.reset();
  switch (mode) {
    case VoiceLaunchMode::apps: setObservable(hudMode_, HUDMode::apps); break;
    case VoiceLaunchMode::links: setObservable(hudMode_, HUDMode::links); break;
    case VoiceLaunchMode::search: setObservable(hudMode_, HUDMode::search); break;
    case VoiceLaunchMode::dictation: break;
  }
  log("[DC] 同じ録音でモード切り替え: " + std::string(voiceLaunchModeRawValue(mode)));
}

}  // namespace koravo
