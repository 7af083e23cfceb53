/*
 * Carries a final transcript to its target along one of three roads: links, applications or web
 * search. The link and application roads match the text, let presentLaunchPicker settle on one id,
 * look that id up again in the list it came from, and then act; search builds its address
 * directly. Staleness is tested again after the waits for matching and picking, since the user may
 * have moved on meanwhile. The endings run through succeed, fail or cancelled, apart from stale
 * runs and failed typing, which call the host themselves.
 */
#include "app/launch/voice_launch_session.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/i18n/unexpected_error.h"
#include "KoravoCore/links/link_store.h"
#include "KoravoCore/links/saved_link_url.h"
#include "KoravoCore/links/web_search.h"

#include <algorithm>

namespace koravo {

using VoiceLaunchController::Choice;
using VoiceLaunchController::Failure;
using Result = LaunchMatching::Result;

namespace {

HistoryEntry entry(HistoryEntry::Kind kind, std::string heard, std::string text) {
  HistoryEntry e;
  e.kind = kind;
  e.heard = std::move(heard);
  e.text = std::move(text);
  return e;
}

}  // namespace

VoiceLaunchSession::VoiceLaunchSession(Services services, Host& host) : services_(std::move(services)), host_(host) {}

// Either sign is enough: a newer input generation means another input has taken over, and a set
// token means this launch was abandoned.
bool VoiceLaunchSession::isStale(const Uuid& generation, const CancellationToken& cancel) const {
  return host_.inputGeneration() != generation || cancel.isCancelled();
}

// The request and text are taken by value because the roads hold references to them across
// suspensions. Each road is therefore awaited here, while this frame still owns them.
QCoro::Task<void> VoiceLaunchSession::runVoiceLaunch(Request request, std::string text, Uuid generation,
                                                     CancellationToken cancel) {
  if (isStale(generation, cancel)) {
    host_.finishSession({Ending::cancelled, {}});
    co_return;
  }
  switch (request.mode) {
    case VoiceLaunchMode::links: {
      auto road = runLinks(request, text, generation, cancel);
      co_await road;
      break;
    }
    case VoiceLaunchMode::apps: {
      auto road = runApps(text, generation);
      co_await road;
      break;
    }
    default: runSearch(request, text); break;
  }
}

QCoro::Task<void> VoiceLaunchSession::runLinks(const Request& request, const std::string& text, Uuid generation,
                                               CancellationToken cancel) {
  LinkStore& store = services_.links;
  // The store's list and its prepared index serve as long as nobody wrote since it read them.
  if (!store.linksAreCurrent() && !store.transactionActive()) store.reload();
  // A copy, since the store may change during the waits below. `found` points into it, and the
  // later comparison needs the link as it was offered.
  const std::vector<LinkStore::Link> links = store.links();
  auto resolving = VoiceLaunchController::resolveLink(text, links, services_.model, VoiceLaunchController::kLinkTimeLimit,
                                                     services_.scheduler, cancel, &store.launchIndex());
  const Result result = co_await resolving;
  // Tested before the result is looked at: an abandoned resolution comes back as missing and would
  // otherwise be recorded as a failed launch.
  if (isStale(generation, cancel)) {
    host_.finishSession({Ending::cancelled, {}});
    co_return;
  }

  std::vector<Choice> choices;
  choices.reserve(links.size());
  for (const auto& l : links) choices.push_back({VoiceLaunchController::linkID(l), l.name, l.url.absoluteString()});
  auto asking = presentLaunchPicker(result, std::move(choices));
  const std::optional<std::string> id = co_await asking;
  // No id has two meanings: nothing matched, which is a failure, or the user closed the picker or
  // let it time out, which is a cancellation.
  if (!id) {
    if (result.kind == Result::Kind::missing) {
      fail(text, VoiceLaunchController::description(Failure::missingLink));
    } else {
      cancelled(text);
    }
    co_return;
  }
  // The picker may have been open for up to 20 seconds, so the earlier test no longer holds.
  if (isStale(generation, cancel)) {
    host_.finishSession({Ending::cancelled, {}});
    co_return;
  }

  const auto found =
      std::find_if(links.begin(), links.end(), [&](const LinkStore::Link& l) { return VoiceLaunchController::linkID(l) == *id; });
  if (found == links.end()) {
    fail(text, VoiceLaunchController::description(Failure::missingLink));
    co_return;
  }
  // A link edited, opened elsewhere or deleted while the picker was open counts as missing. While another
  // program holds the database locked, the list it was chosen from is the last one known.
  bool readable = true;
  const std::vector<LinkStore::Link> now = services_.links.query(LinkStore::kSelectAll, {}, 0, &readable);
  if (readable && std::find(now.begin(), now.end(), *found) == now.end()) {
    fail(text, VoiceLaunchController::description(Failure::missingLink));
    co_return;
  }
  // typeLink does not check the address itself, so an invalid one is refused here, before the
  // roads for typing and opening part.
  if (!SavedLinkURL::normalize(found->url.absoluteString())) {
    fail(text, VoiceLaunchController::description(Failure::invalidURL));
    co_return;
  }

  if (request.linkAction == LinkVoiceAction::insert) {
    auto typing = typeLink(request, text, *found);
    co_await typing;
    co_return;
  }
  std::string where;
  try {
    where = openAddress(request, found->url);
  } catch (const std::exception& e) {
    failedToOpen(text, e);
    co_return;
  }
  log("[Links] リンク " + std::to_string(found->id) + " を開いた（" + where + "）");
  // Counted after the address has opened, so a failed attempt does not count as a use.
  services_.links.recordUse(found->id);
  HistoryEntry e = entry(HistoryEntry::Kind::agent, text, found->url.absoluteString());
  e.note = localized("リンクを開く");
  succeed(std::move(e), Ending::opened);
}

// Takes no cancellation token, unlike runLinks. The installed applications are read once, and that
// one list serves matching, the picker and the final lookup.
QCoro::Task<void> VoiceLaunchSession::runApps(const std::string& text, Uuid generation) {
  const std::vector<AppLauncher::App> apps = services_.installedApps();
  const Result result = VoiceLaunchController::matchApps(text, apps);
  std::vector<Choice> choices;
  choices.reserve(apps.size());
  // The entry's path is both the id and the detail text, so two applications with the same name
  // remain distinct.
  for (const auto& a : apps) choices.push_back({a.url.string(), a.name, a.url.string()});
  auto asking = presentLaunchPicker(result, std::move(choices));
  const std::optional<std::string> id = co_await asking;
  if (!id) {
    if (result.kind == Result::Kind::missing) {
      fail(text, VoiceLaunchController::description(Failure::missingApp));
    } else {
      cancelled(text);
    }
    co_return;
  }
  // Only the generation: opening an application is not a cancellable step.
  if (host_.inputGeneration() != generation) {
    host_.finishSession({Ending::cancelled, {}});
    co_return;
  }
  const auto app = std::find_if(apps.begin(), apps.end(), [&](const AppLauncher::App& a) { return a.url.string() == *id; });
  if (app == apps.end()) {
    fail(text, VoiceLaunchController::description(Failure::missingApp));
    co_return;
  }
  try {
    VoiceLaunchController::openApp(*app, services_.workspace);
  } catch (const VoiceLaunchController::AppOpenError& e) {
    // An AppOpenError already carries text meant for the user; other exceptions go through
    // unexpectedErrorText first.
    fail(text, e.what());
    co_return;
  } catch (const std::exception& e) {
    fail(text, unexpectedErrorText(e, "[Links] アプリを起動できなかった"));
    co_return;
  }
  log("[Links] アプリを起動した: " + app->url.filename().string());
  HistoryEntry e = entry(HistoryEntry::Kind::agent, text, app->name);
  e.note = localized("アプリ操作");
  succeed(std::move(e), Ending::opened);
}

void VoiceLaunchSession::runSearch(const Request& request, const std::string& text) {
  // Without an address there is nothing to search for, and the launch fails before any browser is
  // involved.
  const std::optional<WebAddress> url = WebSearch::searchURL(text);
  if (!url) {
    fail(text, VoiceLaunchController::description(Failure::missingSearch));
    return;
  }
  std::string where;
  try {
    where = openAddress(request, *url);
  } catch (const std::exception& e) {
    failedToOpen(text, e);
    return;
  }
  // The query is what was said: the line names the route only.
  log("[Links] Web検索を開いた（" + where + "）");
  HistoryEntry e = entry(HistoryEntry::Kind::agent, text, url->absoluteString());
  e.note = localized("Web検索");
  succeed(std::move(e), Ending::opened);
}

QCoro::Task<void> VoiceLaunchSession::typeLink(const Request& request, const std::string& text,
                                               const LinkStore::Link& link) {
  const std::string url = link.url.absoluteString();
  // Set before typing, so the address is kept as the last transcript even when it cannot be
  // inserted.
  host_.setLastTranscript(url);
  auto typing = host_.typeIntoField(url);
  const PasteResult result = co_await typing;
  if (const std::optional<std::string> message = pasteFailureMessage(result)) {
    host_.setLastError(*message);
    log("[DC] 入れられなかった: " + *message);
    // Built here rather than through fail, which would store an empty text and the agent stage.
    // This entry keeps the address that could not be typed and names insertion as the failed
    // stage.
    HistoryEntry e = entry(HistoryEntry::Kind::failed, text, url);
    e.note = *message;
    e.stage = HistoryEntry::Stage::insertion;
    host_.record(std::move(e));
    if (result == PasteResult::accessibilityDenied) host_.requestAccessibilityTrust();
    play(SoundCue::failure);
    host_.finishSession({Ending::failed, *message});
    co_return;
  }
  services_.links.recordUse(link.id);
  // Reached after a successful paste, so undo has the address now in the field and the selection
  // it replaced.
  host_.setLastInsert(url, request.selectedText);
  HistoryEntry e = entry(HistoryEntry::Kind::dictation, text, url);
  e.original = request.selectedText;
  e.note = localized("URLを入力する");
  succeed(std::move(e), Ending::inserted);
}

std::string VoiceLaunchSession::openAddress(const Request& request, const WebAddress& url) {
  if (request.browserTarget) {
    // The flight is shown after the tab has opened. If opening throws, the animation is skipped
    // and the caller handles the error.
    const std::optional<ScreenPoint> end = BrowserTabOpener::openInNewTab(url, *request.browserTarget, services_.browser);
    host_.showFlight(host_.flightStart(), end);
    return "新しいタブ: " + request.browserTarget->bundleID + " pid " + std::to_string(request.browserTarget->pid);
  }
  VoiceLaunchController::openLink(url.absoluteString(), services_.workspace);
  return "既定のブラウザ";
}

void VoiceLaunchSession::failedToOpen(const std::string& heard, const std::exception& error) {
  // The user sees the failure's text; the browser's own account of it is for the log.
  const auto* tab = dynamic_cast<const BrowserTabOpener::FailureError*>(&error);
  log("[Links] 開けなかった: " + (tab != nullptr && !tab->cause().empty() ? tab->cause() : std::string(error.what())));
  // Only the launch's own failures carry a text for the user; anything else is no text of ours.
  const bool described = tab != nullptr || dynamic_cast<const VoiceLaunchController::LaunchFailure*>(&error) != nullptr;
  fail(heard, described ? std::string(error.what()) : localized("予期しないエラーが起きました"));
}

QCoro::Task<std::optional<std::string>> VoiceLaunchSession::presentLaunchPicker(Result result,
                                                                                std::vector<Choice> choices) {
  // Relies on an exact result carrying at least one id. Neither this return nor the next touches
  // the HUD, as no question is asked.
  if (result.kind == Result::Kind::exact) co_return result.ids.front();
  if (result.kind == Result::Kind::missing) co_return std::nullopt;
  host_.hideHUD();
  std::vector<Choice> kept;
  // Walks the choices rather than the result's ids: with choices a, b, c and ids c, a, the picker
  // shows a, then c.
  for (auto& c : choices) {
    if (std::find(result.ids.begin(), result.ids.end(), c.id) != result.ids.end()) kept.push_back(std::move(c));
  }
  QCoro::Task<std::optional<std::string>> asking = services_.picker.ask(std::move(kept));
  std::optional<std::string> id = co_await asking;
  // Runs for a cancelled or timed-out question too, so the HUD comes back whatever the answer.
  host_.showHUD();
  co_return id;
}

// The entry and the sound come first and finishSession last, so the session is still open while
// they are handled. fail keeps the same order.
void VoiceLaunchSession::succeed(HistoryEntry e, Ending ending) {
  host_.record(std::move(e));
  play(SoundCue::inserted);
  host_.finishSession({ending, {}});
}

void VoiceLaunchSession::fail(const std::string& heard, const std::string& message) {
  host_.setLastError(message);
  // The text is empty because nothing was opened or inserted; the reason goes into the note, the
  // host's last error and the outcome alike.
  HistoryEntry e = entry(HistoryEntry::Kind::failed, heard, "");
  e.note = message;
  e.stage = HistoryEntry::Stage::agent;
  host_.record(std::move(e));
  play(SoundCue::failure);
  host_.finishSession({Ending::failed, message});
}

// Leaves a history entry but sets no error and plays no sound. A stale run ends without even the
// entry.
void VoiceLaunchSession::cancelled(const std::string& heard) {
  host_.record(entry(HistoryEntry::Kind::cancelled, heard, ""));
  host_.finishSession({Ending::cancelled, {}});
}

void VoiceLaunchSession::play(SoundCue cue) {
  // An unset playSounds counts as off; calling an empty std::function would throw.
  if (services_.playSounds && services_.playSounds()) services_.sounds.play(cue);
}

// The default for `where` is evaluated at the call, so a log line carries the position of the code
// that logged it and not of this wrapper.
void VoiceLaunchSession::log(const std::string& line, std::source_location where) {
  services_.log(line, where);
}

}  // namespace koravo
