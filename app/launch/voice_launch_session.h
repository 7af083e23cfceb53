// The voice-launch road of a dictation session: once a session started in a launch mode has its final
// text, this turns it into a saved link, an application or a web search, lets the user pick among
// candidates, opens the target (or types a link's address), records the history entry, plays the cue and
// ends the session through its host, exactly once. Main thread only.
#pragma once

// QObject comes first: moc cannot parse <compare> (from uuid.h) when it is read before Qt's headers.
#include <QObject>
#include <QCoroTask>

#include "KoravoCore/history/history_entry.h"
#include "KoravoCore/launch/browser_tab.h"
#include "KoravoCore/launch/voice_launch.h"
#include "KoravoCore/links/link_voice_action.h"
#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/shortcuts/voice_launch_mode.h"
#include "KoravoCore/support/cancellation_token.h"
#include "KoravoCore/support/uuid.h"
#include "app/insertion/paste_result.h"
#include "app/launch/voice_launch_controller.h"
#include "app/launch/voice_launch_picker.h"
#include "platform/ports/sound_cue_player.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class LinkStore;

class VoiceLaunchSession {
 public:
  enum class Ending { opened, inserted, cancelled, failed };
  struct Outcome {
    Ending ending = Ending::opened;
    std::string message;  // the failure text of `failed`
    bool operator==(const Outcome&) const = default;
  };

  // What the road needs of the dictation controller that runs it.
  class Host {
   public:
    virtual ~Host() = default;
    // Compared with the generation captured at the release: a difference means the result is stale.
    virtual Uuid inputGeneration() const = 0;
    // The recording HUD steps aside while the picker asks, and comes back afterwards.
    virtual void hideHUD() = 0;
    virtual void showHUD() = 0;
    // Where a link flight starts: above the HUD panel while it is visible.
    virtual std::optional<ScreenPoint> flightStart() = 0;
    virtual void showFlight(std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) = 0;
    // Types the text into the field where recording began, replacing its selection, without Return.
    virtual QCoro::Task<PasteResult> typeIntoField(std::string text) = 0;
    virtual void requestAccessibilityTrust() = 0;
    // Completes (new id, date, front application, audio when kept) and writes the entry, unless an
    // onboarding trial runs.
    virtual void record(HistoryEntry entry) = 0;
    virtual void setLastError(std::string message) = 0;
    virtual void setLastTranscript(std::string text) = 0;
    // The typed address, for undo: what was inserted and the selection it replaced.
    virtual void setLastInsert(std::string text, std::string undoText) = 0;
    // Ends the session; called exactly once per run.
    virtual void finishSession(Outcome outcome) = 0;
  };

  struct Services {
    LinkStore& links;
    std::function<std::vector<AppLauncher::App>()> installedApps;
    WorkspacePort& workspace;
    BrowserTabOpener::Browser& browser;
    VoiceLaunchPicker& picker;
    VoiceLaunchController::ModelFactory model;
    Scheduler& scheduler;
    SoundCuePlayer& sounds;
    std::function<bool()> playSounds;
    LogSink log;
  };

  // What the press of the session decided.
  struct Request {
    VoiceLaunchMode mode = VoiceLaunchMode::links;
    LinkVoiceAction linkAction = LinkVoiceAction::open;
    // The browser window in front at the press; links and searches then open in a new tab of it.
    std::optional<BrowserTabOpener::Target> browserTarget;
    // The selection of the field at the press, which a typed address replaces.
    std::string selectedText;
  };

  VoiceLaunchSession(Services services, Host& host);

  // `text` is the final transcript (for a search, the query built from the recognised segments);
  // `generation` the input generation captured at the release; `cancel` is set when the session is
  // abandoned. Ends the session through the host on every path.
  QCoro::Task<void> runVoiceLaunch(Request request, std::string text, Uuid generation, CancellationToken cancel);

  // exact: its id at once; candidates: the picker with the choices they name, in the choices' order;
  // missing: nothing.
  QCoro::Task<std::optional<std::string>> presentLaunchPicker(LaunchMatching::Result result,
                                                              std::vector<VoiceLaunchController::Choice> choices);

 private:
  QCoro::Task<void> runLinks(const Request& request, const std::string& text, Uuid generation, CancellationToken cancel);
  QCoro::Task<void> runApps(const std::string& text, Uuid generation);
  void runSearch(const Request& request, const std::string& text);
  QCoro::Task<void> typeLink(const Request& request, const std::string& text, const LinkStore::Link& link);
  // Opens in a new tab of the remembered browser window, or with the default browser; throws on failure.
  // Returns where it went, for the log.
  std::string openAddress(const Request& request, const WebAddress& url);
  // Ends a launch whose address would not open, with its cause in the log.
  void failedToOpen(const std::string& heard, const std::exception& error);

  bool isStale(const Uuid& generation, const CancellationToken& cancel) const;
  void succeed(HistoryEntry entry, Ending ending);
  void fail(const std::string& heard, const std::string& message);
  void cancelled(const std::string& heard);
  void play(SoundCue cue);
  void log(const std::string& line, std::source_location where = std::source_location::current());

  Services services_;
  Host& host_;
};

}  // namespace koravo
