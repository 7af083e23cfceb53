// Voice launch inside a dictation session: saved links, applications and searches said aloud. The road
// itself is VoiceLaunchSession; this file hands it the controller's session and views.
#include "app/dictation/dictation_controller.h"

#include "KoravoCore/launch/link_resolution.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/web_search.h"
#include "app/insertion/paste_service.h"
#include "app/launch/voice_launch_picker.h"
#include "app/launch/voice_launch_session.h"
#include "app/shell/tandel_settings.h"
#include "app/speech/transcription_service.h"

#include <QLoggingCategory>

namespace koravo {

// Turns spoken text into something opened instead of typed, and prepares for that before the text
// is known. captureLaunchTargets notes the front browser window and the field to type into. Once
// the text is recognized, runVoiceLaunch packs these with the services into a request and awaits
// the road, which reaches the session through LaunchHost and ends it there. launchTask_ and
// launchPicker_ are the handles by which abandonVoiceLaunch stops a running road. makeLaunchPicker
// has to run before either of them, because both use launchPicker_.
Q_DECLARE_LOGGING_CATEGORY(dictationLog)

namespace {

// Without a view the question still has its answers: Esc, stop, sleep and the time-out.
class UnseenPickerPanel final : public LaunchPickerPanel {
 public:
  void show(const std::vector<VoiceLaunchController::Choice>&, std::function<void(std::string)>,
            std::function<void()>) override {}
  void hide() override {}
  void setAcceptsMouse(bool) override {}
};

// Only a failure carries a message to the HUD. It leaves the switch by break, so the return below
// also covers the path the compiler sees after the switch.
HUDOutcome outcomeShown(const VoiceLaunchSession::Outcome& outcome) {
  switch (outcome.ending) {
    case VoiceLaunchSession::Ending::opened: return HUDOutcome::of(HUDOutcome::Kind::opened);
    case VoiceLaunchSession::Ending::inserted: return HUDOutcome::of(HUDOutcome::Kind::inserted);
    case VoiceLaunchSession::Ending::cancelled: return HUDOutcome::of(HUDOutcome::Kind::cancelled);
    case VoiceLaunchSession::Ending::failed: break;
  }
  return HUDOutcome::failed(outcome.message);
}

}  // namespace

// The controller as the road's host. The road may resume after the controller is gone (a picker
// answered by its destruction): every call then does nothing.
class DictationController::LaunchHost final : public VoiceLaunchSession::Host {
 public:
  LaunchHost(DictationController& controller, std::vector<std::byte> samples)
      : controller_(&controller), samples_(std::move(samples)) {}

  // Once the controller is gone, a fresh random id stands in: it will not equal the generation the
  // road was started with, so a comparison reads as a newer input.
  Uuid inputGeneration() const override { return controller_ ? controller_->inputGeneration_ : Uuid::random(); }

  void hideHUD() override {
    if (!controller_) return;
    controller_->hudVisible_ = false;
    emit controller_->hideHUDRequested();
  }
  void showHUD() override {
    if (controller_) controller_->showHUD();
  }

  // controller_ is tested before launch(), which dereferences it. An unset callback means there is
  // no starting point.
  std::optional<ScreenPoint> flightStart() override {
    if (!controller_ || !launch().flightStart) return std::nullopt;
    return launch().flightStart();
  }
  void showFlight(std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) override {
    if (controller_ && launch().showFlight) launch().showFlight(start, end);
  }

  // Needs the target that captureLaunchTargets took; without one the paste service's own result
  // for that case is returned. The selected text is copied before the wait and passed along as the
  // text expected to be replaced.
  QCoro::Task<PasteResult> typeIntoField(std::string text) override {
    if (!controller_) co_return PasteResult::unsupportedField;
    PasteService& paste = controller_->paste();
    if (!paste.selectionTarget()) co_return paste.noSelectionTargetResult();
    const std::string expected = paste.selectionTarget()->snapshot.selectedText;
    auto replacing = paste.replaceSelection(std::move(text), expected, true);
    co_return co_await replacing;
  }
  void requestAccessibilityTrust() override {
    if (controller_) controller_->promptForAccessibilityTrust();
  }

  // A trial leaves no history. recordEntry fills in the id, date and app name, so the road need
  // not set them.
  void record(HistoryEntry entry) override {
    if (!controller_ || controller_->activeTrial) return;
    controller_->recordEntry(std::move(entry), samples_);
  }
  void setLastError(std::string message) override {
    if (controller_) controller_->setObservable(controller_->lastError_, std::optional(std::move(message)));
  }
  void setLastTranscript(std::string text) override {
    if (controller_) controller_->setObservable(controller_->lastTranscript_, std::move(text));
  }
  // The empty third value means there is no rule text to revert to, unlike a formatted dictation;
  // the last false says that no send key was pressed.
  void setLastInsert(std::string text, std::string undoText) override {
    if (!controller_) return;
    controller_->lastInsert_ = LastInsert{std::move(text), std::move(undoText), std::nullopt,
                                          controller_->platform_.scheduler().wallNow(), false, false};
  }
  // The handle is dropped before the session ends, so a later abandonVoiceLaunch finds no finished
  // road to cancel.
  void finishSession(VoiceLaunchSession::Outcome outcome) override {
    if (!controller_) return;
    controller_->launchTask_.reset();
    controller_->finishSession(outcomeShown(outcome));
  }

 private:
  const LaunchServices& launch() const { return controller_->services_.launch; }

  // Becomes null when the controller is destroyed; the checks in the methods above rest on this.
  QPointer<DictationController> controller_;
  std::vector<std::byte> samples_;
};

// The factory may be unset or may return null. Both cases get the unseen panel, so the picker is
// always built on a real object.
void DictationController::makeLaunchPicker() {
  std::unique_ptr<LaunchPickerPanel> panel =
      services_.launch.makePickerPanel ? services_.launch.makePickerPanel() : nullptr;
  if (!panel) panel = std::make_unique<UnseenPickerPanel>();
  launchPicker_ = std::make_unique<VoiceLaunchPicker>(std::move(panel), platform_.scheduler());
}

// The old browser target is cleared first, so a trial or a failed lookup cannot leave the window
// of an earlier session behind.
void DictationController::captureLaunchTargets(VoiceLaunchMode mode) {
  browserTarget_.reset();
  if (!activeTrial) {
    // A lookup that throws costs only the browser target: it is logged, automatic links stay off
    // and the session goes on.
    try {
      browserTarget_ = BrowserTabOpener::frontmostTarget(platform_.browser());
    } catch (const std::exception& error) {
      log(std::string("[DC] front browser window unreadable: ") + error.what());
    }
  }
  browserAutoLinks_ = services_.settings.browserVoiceLinksEnabled() && browserTarget_.has_value();

  // Where a voiced link's address is typed. A link chord starts as dictation and turns into a link
  // launch while the user speaks. A selection an edit may write over was captured already and wins,
  // except when a link may come from plain dictation in the browser.
  if (linkAction_ != LinkVoiceAction::insert) return;
  const std::optional<KeyShortcut>& linkShortcut = hotkeys().linkShortcut;
  const bool linkChord = mode == VoiceLaunchMode::dictation && linkShortcut &&
                         linkShortcut->kind == KeyShortcut::Kind::modifierChord;
  const bool selectionKept = pendingSelection_.kind == ScreenContextReader::Selection::Kind::text;
  // Example with a link chord set, dictation mode and automatic links off: with no text selected
  // the target is captured here, with text selected it is left alone. With automatic links on it
  // is captured in both cases.
  if (browserAutoLinks_ || ((mode == VoiceLaunchMode::links || linkChord) && !selectionKept)) {
    paste_->captureSelectionTarget();
  }
}

LinkStore& DictationController::links() {
  return services_.launch.links ? services_.launch.links() : LinkStore::shared();
}

bool DictationController::matchesSavedLinkExactly(const std::string& trimmed) {
  LinkStore& store = links();
  // The link tools of another process may have written since the list was read.
  const LinkStore::ContentStamp stamp = store.contentStamp();
  // The first call has no stamp and therefore reloads. The stamp is read again after the reload,
  // so that linkStamp_ describes the list now in memory.
  if (!linkStamp_ || *linkStamp_ != std::pair(stamp.otherWriters, stamp.ownChanges)) {
    store.reload();
    const LinkStore::ContentStamp read = store.contentStamp();
    linkStamp_ = std::pair(read.otherWriters, read.ownChanges);
  }
  // Anything short of an exact match leaves the words as dictation.
  return VoiceLaunchController::matchLinks(trimmed, store.links(), store.launchIndex()).kind ==
         LaunchMatching::Result::Kind::exact;
}

// Segments and pauses are used only for a search recognized by the Apple provider; otherwise the
// trimmed text is the query. finishRecording still holds the recognition at this point, although
// transcriber_ may already be reset.
std::string DictationController::searchText(const std::string& trimmed, const Recognition* recognition) const {
  if (launchMode_ != VoiceLaunchMode::search || captureProvider_ != SpeechProvider::apple || !recognition) {
    return trimmed;
  }
  const TranscriptionService::SearchInput input = recognition->service->searchInput();
  return WebSearch::query(input.segments, input.pauses);
}

// The token is cancelled before the picker is answered with no choice, so a road that resumes from
// that answer finds itself cancelled already.
void DictationController::abandonVoiceLaunch() {
  if (launchTask_) launchTask_->cancel();
  launchPicker_->finish(std::nullopt);
}

// The host and the road are locals of this coroutine and so live through the whole wait. Nothing
// of the controller is touched after the last co_await, because it may be gone by then.
QCoro::Task<void> DictationController::runVoiceLaunch(std::string text, std::vector<std::byte> samples,
                                                      Uuid generation) {
  QPointer<DictationController> self(this);
  CancellationToken cancel;
  // The copy kept in the member lets abandonVoiceLaunch reach this run.
  launchTask_ = cancel;
  const LaunchServices& launch = services_.launch;
  TandelSettings& settings = services_.settings;
  std::function<std::vector<AppLauncher::App>()> installedApps = launch.installedApps;
  if (!installedApps) installedApps = [] { return AppLauncher::installedApps(); };
  VoiceLaunchSession::Services roadServices{
      links(),
      std::move(installedApps),
      platform_.workspace(),
      platform_.browser(),
      *launchPicker_,
      launch.linkModel ? launch.linkModel : VoiceLaunchController::defaultModel(platform_.scheduler()),
      platform_.scheduler(),
      platform_.soundCues(),
      [&settings] { return settings.playSounds(); },
      [self](std::string_view line, std::source_location where) {
        if (self) self->log(std::string(line), where);
      }};

  // The request copies the session's fields, so later changes to them do not alter a road under
  // way.
  VoiceLaunchSession::Request request;
  request.mode = launchMode_;
  request.linkAction = linkAction_;
  request.browserTarget = browserTarget_;
  // Without a captured target selectedText keeps its default.
  if (const auto& target = paste_->selectionTarget()) request.selectedText = target->snapshot.selectedText;

  LaunchHost host(*this, std::move(samples));
  VoiceLaunchSession road(std::move(roadServices), host);
  auto run = road.runVoiceLaunch(std::move(request), std::move(text), generation, cancel);
  co_await run;
}

}  // namespace koravo
