// The spine of the application: turns hotkey gestures into a dictation session (capture, recognition,
// HUD state) and a finished session into delivered text. One instance lives for the whole run; every
// member is used on the main thread only.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include "KoravoCore/audio/capture_error.h"
#include "KoravoCore/dictation/recording_activation.h"
#include "KoravoCore/formatting/instant_formatter.h"
#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/formatting/undo_command.h"
#include "KoravoCore/launch/browser_tab.h"
#include "KoravoCore/links/app_launcher.h"
#include "KoravoCore/links/link_voice_action.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/shortcuts/hotkey_controller.h"
#include "KoravoCore/shortcuts/shortcut_assignments.h"
#include "KoravoCore/shortcuts/voice_launch_mode.h"
#include "KoravoCore/speech/speech_provider.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/uuid.h"
#include "app/dictation/dictation_agent.h"
#include "app/dictation/last_insert_undo.h"
#include "app/dictation/hud_model.h"
#include "app/formatting/formatting_service.h"
#include "app/formatting/transcript_formatter.h"
#include "app/insertion/paste_result.h"
#include "app/insertion/screen_context_reader.h"
#include "app/launch/voice_launch_controller.h"
#include "platform/ports/platform.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace koravo {

class AudioCaptureWorker;
class AudioRecorder;
class AvalonUploadAbort;
class CrossThreadScheduler;
class HistoryStore;
class HotkeyPreferences;
class HotkeyService;
class LaunchPickerPanel;
class LinkStore;
class PasteService;
class PermissionStatus;
class VolumeDucker;
class SecretStore;
class SpeechRecognitionAccess;
class TandelSettings;
class TranscriptionService;
class VoiceLaunchPicker;

class DictationController final : public QObject {
  Q_OBJECT
 public:
  enum class State { idle, arming, recording, processing };

  struct TrialTarget {
    Uuid id;
    std::function<void()> begin;
    std::function<void(const std::string&)> receive;
  };
  struct OnboardingCapture {
    enum class Kind { trial, blocked };
    Kind kind = Kind::blocked;
    std::optional<TrialTarget> target;  // for `trial`
    static OnboardingCapture trial(TrialTarget t) { return {Kind::trial, std::move(t)}; }
    static OnboardingCapture blocked() { return {Kind::blocked, std::nullopt}; }
  };
  using LastInsert = LastInsertUndo::LastInsert;

  // What voice launch reaches beyond the platform bundle. The views live in ui/, so the application
  // hands in how to make and drive them.
  struct LaunchServices {
    // Asked on the first use, so building the controller opens no database; absent: the shared store.
    std::function<LinkStore&()> links;
    std::function<std::vector<AppLauncher::App>()> installedApps;  // absent: the applications folders
    VoiceLaunchController::ModelFactory linkModel;                  // absent: the current model route
    // The candidate picker's floating panel, made once with the controller; absent: a panel that shows
    // nothing, so a question only ends by Esc, stop or its time-out.
    std::function<std::unique_ptr<LaunchPickerPanel>()> makePickerPanel;
    // The flight to a new browser tab: where it starts (above the visible HUD), showing and ending it.
    std::function<std::optional<ScreenPoint>()> flightStart;
    std::function<void(std::optional<ScreenPoint>, std::optional<ScreenPoint>)> showFlight;
    std::function<void()> dismissFlight;
  };

  // The services a session drives, made once by the application (or a test) from the platform bundle.
  struct Services {
    TandelSettings& settings;
    HotkeyPreferences& hotkeyPreferences;
    HistoryStore& history;
    SpeechRecognitionAccess& recognitionAccess;
    PermissionStatus& permissions;
    SecretStore& secrets;
    QUrl avalonEndpoint;
    // Where "[DC]" lines (and the recorder's and recognizer's own) go; empty drops them.
    LogSink log;
    // Whether dictated text may appear in log lines.
    std::function<bool()> detailedLogging;
    HotkeyController::Logging hotkeyLogging;
    // The English word check of rule formatting; absent: no word counts as ordinary.
    InstantFormatter::OrdinaryWordCheck spellCheckWord;
    LaunchServices launch = {};
  };

  static constexpr Duration kRetryDelay = std::chrono::milliseconds(300);
  static constexpr Duration kNoVoiceDelay = std::chrono::milliseconds(2500);
  static constexpr Duration kStartCueWait = std::chrono::milliseconds(600);
  static constexpr Duration kThinkingDelay = std::chrono::milliseconds(300);
  static constexpr Duration kSendKeyDelay = std::chrono::milliseconds(140);
  static constexpr Duration kShortcutSuppression = std::chrono::milliseconds(500);
  static constexpr Duration kTypedAfterGrace = std::chrono::seconds(1);

  DictationController(Platform& platform, Services services, QObject* parent = nullptr);
  ~DictationController() override;

  // ---- observable state -------------------------------------------------------------------------
  State state() const { return state_; }
  const std::string& partialText() const { return partialText_; }
  float audioLevel() const { return audioLevel_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  // The last error is the Avalon upload's failure: the voice was heard, so the microphone is not to blame.
  bool lastErrorIsUploadFailure() const { return lastError_ && lastError_ == uploadFailure_; }
  const std::string& lastTranscript() const { return lastTranscript_; }
  bool isReady() const { return isReady_; }
  HUDMode hudMode() const { return hudMode_; }
  bool isThinking() const { return isThinking_; }
  const std::optional<HUDOutcome>& hudOutcome() const { return hudOutcome_; }
  bool noVoiceYet() const { return noVoiceYet_; }
  bool waitingToRestartMicrophone() const { return waitingToRestartMicrophone_; }
  bool hasPCM() const { return hasPCM_; }
  bool hudVisible() const { return hudVisible_; }
  HUDStatus hudStatus() const;

  // ---- read by neighbours and tests ---------------------------------------------------------------
  bool isStarted() const { return isStarted_; }
  const std::optional<RecordingActivation>& activation() const { return activation_; }
  const std::optional<Uuid>& captureID() const { return captureID_; }
  const Uuid& inputGeneration() const { return inputGeneration_; }
  bool heardVoice() const { return heardVoice_; }
  bool holdingKey() const { return holdingKey_; }
  bool discardedTap() const { return discardedTap_; }
  std::int64_t retryCount() const { return retryCount_; }
  const std::optional<CaptureError>& captureFailure() const { return captureFailure_; }
  const std::optional<VoiceLaunchMode>& pendingHandsFreeMode() const { return pendingHandsFreeMode_; }
  VoiceLaunchMode launchMode() const { return launchMode_; }
  const std::optional<std::string>& pendingAppName() const { return pendingAppName_; }
  const ScreenContextReader::Selection& pendingSelection() const { return pendingSelection_; }
  const std::optional<ScreenContextReader::Context>& pendingContext() const { return pendingContext_; }
  const std::optional<std::string>& formatNote() const { return formatNote_; }
  // The on-device formatting service the session owns for its whole life.
  FormattingService& formatter() { return formatter_; }
  const std::optional<LastInsert>& lastInsert() const { return lastInsert_; }
  const std::optional<BrowserTabOpener::Target>& browserTarget() const { return browserTarget_; }
  VoiceLaunchPicker& launchPicker() { return *launchPicker_; }
  bool hasRecognitionToken() const { return recognitionToken_.has_value(); }
  bool hasTranscriber() const { return transcriber_ != nullptr; }

  HotkeyController& hotkeys();
  PasteService& paste() { return *paste_; }
  AudioRecorder& recorder() { return *recorder_; }

  // ---- written by the onboarding window and the agent -------------------------------------------
  std::function<std::optional<OnboardingCapture>()> onboardingCapture;
  std::optional<TrialTarget> activeTrial;
  bool trialWasCancelled = false;
  // An attached voice agent; nothing in the application attaches one.
  DictationAgent* agent = nullptr;

  // ---- lifecycle ---------------------------------------------------------------------------------
  // Makes dictation ready when its preconditions hold (repeated calls are harmless).
  void start();
  void stop();
  // False on sleep, true on wake and on session activation.
  void setInputMonitoringActive(bool active);
  void noteKeyTyped();
  void applyHotkeyBindings(const ShortcutAssignments& assignments, bool isRecordingShortcut);

  // ---- session -----------------------------------------------------------------------------------
  void handlePress(bool holding, std::optional<VoiceLaunchMode> launchMode);
  void beginPushToTalk();
  void beginIfReady();
  void handleRelease();
  void toggleRecording(VoiceLaunchMode mode);
  void changeCaptureMode(VoiceLaunchMode mode);
  void cancelCapture();
  // Esc.
  void discardRecording();

  void handlePartialText(const std::string& text, const Uuid& activationID, const Uuid& captureID);
  void handlePCMArrived(const Uuid& captureID);
  void handleMicLive(const Uuid& captureID);
  void handleLevel(float level, const Uuid& captureID);
  void handleCaptureEnded(const CaptureError& error, const Uuid& activationID, const Uuid& captureID);

  // The release pipeline; every run that passes its entry check ends the session exactly once.
  QCoro::Task<void> finishRecording();

  // ---- roads that their own features fill in ------------------------------------------------------
  // The menu's undo and re-paste of the last insertion.
  void undoLastInsert();
  void repasteLastTranscript();
  LastInsertUndo& undoService();
  // Undo with the choice of the unformatted transcript, and its two endings.
  void undoLastInsert(bool revertToUnformatted);
  void recordUndo(const LastInsert& insert, const std::string& replacement);
  void finishWithFailureSound(const std::string& message);

  // A level above -48 dBFS.
  static bool isVoiceLevel(float level);

 signals:
  void stateChanged(koravo::DictationController::State state);
  void readyChanged(bool ready);
  // Any observable value changed (partial text, level, error, HUD values).
  void changed();
  // The recording HUD should be shown (it observes this controller) or hidden.
  void showHUDRequested();
  void hideHUDRequested();
  // The attached agent's card editor opened or closed: the HUD window takes the keyboard while it is
  // open, so the user can type into the card, and gives it back when it closes.
  void agentEditingChanged(bool editing);

 private:
  class LaunchHost;
  // The recognition session of one capture. The capture thread reaches it only through the feed, which
  // is cut when the holder goes, so the session is always released on the main thread.
  class TranscriberFeed;
  struct Recognition {
    std::shared_ptr<TranscriptionService> service;
    std::shared_ptr<TranscriberFeed> feed;
    ~Recognition();
  };

  // State setters that tell observers.
  void setState(State state);
  // Defined here: every part of the controller's sources uses it, and an optimised build need not keep
  // an instantiation that one source file made for the others.
  template <typename T>
  void setObservable(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
  }
  void log(const std::string& line, std::source_location where = std::source_location::current());
  std::string redact(std::string_view text) const;
  bool isDictationReady() const;
  // While dictation is not ready no key is listened for, so a press leaves no trace: the log says why,
  // once for each reason.
  void logNotReady();
  bool speechModelMatchesLocale() const;
  // The trust prompt after an insertion refused for missing accessibility: the bus is switched on.
  void promptForAccessibilityTrust();
  std::string configuredLocale() const;

  // Press and capture start.
  QCoro::Task<void> startCapture(Uuid activationID, CancellationToken token);
  QCoro::Task<void> startTranscriberSession(Uuid activationID, CancellationToken token);
  QCoro::Task<void> abandonPreparation(Uuid activationID);
  void dictationStarted();
  void launchPreparation(const Uuid& activationID);

  // Capture callbacks and session end.
  void playStartCue();
  void scheduleStartCueWait();
  QCoro::Task<void> restartMicrophone(Uuid activationID, CancellationToken token);
  QCoro::Task<void> stopTranscriber();
  QCoro::Task<void> endFailedCapture(CaptureError error);
  QCoro::Task<void> finishDiscard(std::optional<Uuid> captureID, std::shared_ptr<Recognition> transcriber);
  void finishSession(std::optional<HUDOutcome> outcome);
  void showHUD();
  void releaseRecognitionToken();
  // A held press (no mode) that waited for the teardown, or a pending toggle; `generation` must still hold.
  void retryDeferredPress(const Uuid& generation, std::optional<VoiceLaunchMode> mode);
  QCoro::Task<void> hideHUDAfterDelay(HUDOutcome outcome, CancellationToken token);
  // Shows the outcome on a visible HUD and hides it after the outcome's delay.
  void showOutcomeThenHide(const HUDOutcome& outcome);
  // A card that goes away after the session ended takes the HUD with it (showing its outcome first).
  void handleCardVisibility(bool visible, const std::optional<HUDOutcome>& outcome);
  void markCaptureCancelled(const std::optional<Uuid>& captureID);
  QCoro::Task<std::vector<std::byte>> stopRecorder(std::optional<Uuid> captureID);
  bool activationMatches(const std::optional<Uuid>& activationID) const;

  // Timers.
  QCoro::Task<void> thinkingIndicatorTask(CancellationToken token);
  QCoro::Task<void> noVoiceWatchdog(std::optional<Uuid> activationID, CancellationToken token);
  QCoro::Task<void> startCueWait(std::optional<Uuid> activationID, std::optional<Uuid> captureID);
  QCoro::Task<void> duckVolumeAfterDelay(int milliseconds, std::optional<Uuid> activationID);
  void restoreVolume();

  // Release to delivery.
  QCoro::Task<std::string> transcribeWithAvalon(std::vector<std::byte> samples, std::string locale,
                                                std::string key, std::shared_ptr<AvalonUploadAbort> abort);
  QCoro::Task<void> deliverPlainDictation(std::string trimmed, std::vector<std::byte> samples, WallTime released,
                                          WallTime recognized);
  // What became of a delivery, and the text as it went into the field (a leading space included).
  struct Delivery {
    PasteResult result = PasteResult::ok;
    std::string inserted;
  };
  QCoro::Task<Delivery> pasteAndWait(std::string text);
  // `audioKept` hears, on the main thread once the write is known, whether the history holds the
  // entry's audio, so that it can be played and transcribed again.
  void recordFailure(std::string heard, std::string text, std::string note, HistoryEntry::Stage stage,
                     const std::vector<std::byte>& samples, std::function<void(bool)> audioKept = nullptr);
  void recordEntry(HistoryEntry entry, const std::vector<std::byte>& samples,
                   std::function<void(bool)> audioKept = nullptr);
  void cancelAvalonTask();
  InstantFormatter::OrdinaryWordCheck wordCheck(bool english) const;

  // Roads filled in by their own features; until then each does nothing and the pipeline goes on.
  // Language-model formatting of the rule text; returns the text to insert.
  QCoro::Task<std::string> formatTranscript(std::string rulesText);
  // At a press in the formatted mode on the on-device route: prepares the formatting session while the
  // user speaks (this desktop's model is never available, so there it does nothing).
  void prewarmFormatting();
  // True when the trimmed text names exactly one saved link, by its name or an alias, or as the one
  // direct-message or repository link of the entity it asks for (plain dictation in a browser).
  bool matchesSavedLinkExactly(const std::string& trimmed);
  // Opens what the launch text names; must end the session.
  QCoro::Task<void> runVoiceLaunch(std::string text, std::vector<std::byte> samples, Uuid generation);
  LinkStore& links();
  // The search words of a web-search launch: from the recognizer's timed pieces and pauses on the
  // device, the recognised text itself otherwise.
  std::string searchText(const std::string& trimmed, const Recognition* recognition) const;
  // Esc, stop and sleep close an open picker (as cancelled) and abandon the road.
  void abandonVoiceLaunch();
  void makeLaunchPicker();
  // At the press: the browser window in front, and the field a link's address may be typed into.
  void captureLaunchTargets(VoiceLaunchMode mode);
  // A spoken undo over the last inserted text or with no selection; true when it took the session.
  QCoro::Task<bool> runUndoCommand(UndoCommand command, std::optional<LastInsert> last);
  // A spoken instruction for the selected text; true when it took the session.
  QCoro::Task<bool> editSelection(std::string selection, std::string instruction, WallTime released,
                                  std::vector<std::byte> samples);
  bool isEditInstruction(const std::string& cleaned, bool english);

  Platform& platform_;
  Services services_;
  std::unique_ptr<CrossThreadScheduler> recorderScheduler_;
  std::unique_ptr<HotkeyService> hotkeyService_;
  std::shared_ptr<AudioCaptureWorker> worker_;
  std::shared_ptr<AudioRecorder> recorder_;
  std::unique_ptr<PasteService> paste_;
  ScreenContextReader screenContext_;
  FormattingService formatter_;
  std::unique_ptr<TranscriptFormatter> transcriptFormatter_;

  // Observable.
  State state_ = State::idle;
  std::string partialText_;
  float audioLevel_ = 0;
  std::optional<std::string> lastError_;
  std::optional<std::string> uploadFailure_;
  std::string lastTranscript_;
  bool isReady_ = false;
  HUDMode hudMode_ = HUDMode::dictation;
  bool isThinking_ = false;
  std::optional<HUDOutcome> hudOutcome_;
  bool noVoiceYet_ = false;
  bool waitingToRestartMicrophone_ = false;
  bool hasPCM_ = false;

  // Session.
  std::optional<std::string> startedLocale_;
  std::optional<std::string> loggedNotReady_;
  bool agentStarted_ = false;
  bool hudVisible_ = false;
  bool micLive_ = false;
  bool startCuePending_ = false;
  bool heardVoice_ = false;
  std::optional<CancellationToken> noVoiceTask_;
  std::optional<std::string> pendingAppName_;
  std::optional<LastInsert> lastInsert_;
  std::unique_ptr<LastInsertUndo> undo_;  // made on first use, by undoService()
  std::optional<CancellationToken> hideTask_;
  std::optional<CancellationToken> thinkingTask_;
  bool shortcutSubscribed_ = false;
  std::optional<std::string> formatNote_;
  std::shared_ptr<Recognition> transcriber_;
  std::optional<Uuid> recognitionToken_;
  SpeechProvider captureProvider_ = SpeechProvider::apple;
  std::string captureLocale_ = "ja-JP";
  std::shared_ptr<AvalonUploadAbort> avalonTask_;
  std::optional<CancellationToken> formattingTask_;
  std::optional<RecordingActivation> activation_;
  std::optional<Uuid> captureID_;
  std::optional<CancellationToken> preparationTask_;
  bool isStarting_ = false;
  bool isStarted_ = false;
  bool holdingKey_ = true;
  std::int64_t retryCount_ = 0;
  std::optional<CaptureError> captureFailure_;
  bool discardedTap_ = false;
  std::optional<VoiceLaunchMode> pendingHandsFreeMode_;
  RecordingRestartIntent restartIntent_;
  Uuid inputGeneration_ = Uuid::random();
  std::optional<ScreenContextReader::Context> pendingContext_;
  ScreenContextReader::Selection pendingSelection_ = ScreenContextReader::Selection::none();
  VoiceLaunchMode launchMode_ = VoiceLaunchMode::dictation;
  LinkVoiceAction linkAction_ = LinkVoiceAction::open;
  std::optional<BrowserTabOpener::Target> browserTarget_;
  bool browserAutoLinks_ = false;
  std::unique_ptr<VoiceLaunchPicker> launchPicker_;
  std::optional<CancellationToken> launchTask_;
  // The saved links' content when the index was last brought up to date.
  std::optional<std::pair<std::int64_t, std::int64_t>> linkStamp_;
  // Last, so that a duck still in force is restored before anything else of the controller ends.
  std::unique_ptr<VolumeDucker> ducker_;
};

}  // namespace koravo
