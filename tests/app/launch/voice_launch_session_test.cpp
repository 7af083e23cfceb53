/*
 * Drives whole voice launches through VoiceLaunchSession, from the recognised words to the opened
 * link, application or search and the records left behind. The session works on a real link store
 * in a temporary directory, a real picker with a recording panel, and fakes for the workspace,
 * browser and sounds. run() starts a launch and lets the queued calls finish; if the picker
 * opened, the launch waits until the test clicks, closes or lets time pass. The tests then compare
 * what was opened with what the host was told: history entry, error text and outcome. The
 * session's line for the log and the store's use count complete the picture.
 */
#include "app/launch/voice_launch_session.h"

#include "KoravoCore/links/link_store.h"
#include "platform/fake/fake_browser.h"
#include "platform/fake/fake_sound_cue_player.h"
#include "platform/fake/fake_workspace.h"
#include "tests/app/launch/launch_test_support.h"
#include "tests/support/debug_log_lines.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using Ending = VoiceLaunchSession::Ending;
using Outcome = VoiceLaunchSession::Outcome;
using Kind = HistoryEntry::Kind;

// Keeps what the session reports in lists rather than last values where repetition matters, so
// that a second history entry or a second ending would show up in the comparisons.
class RecordingHost final : public VoiceLaunchSession::Host {
 public:
  // The session compares this with the generation it was started for; a difference makes its
  // result stale.
  Uuid inputGeneration() const override { return generation; }
  void hideHUD() override { events.push_back("hide HUD"); }
  void showHUD() override { events.push_back("show HUD"); }
  std::optional<ScreenPoint> flightStart() override { return ScreenPoint{720, 120}; }
  void showFlight(std::optional<ScreenPoint> start, std::optional<ScreenPoint> end) override {
    flights.emplace_back(start, end);
  }
  // The text is recorded even when pasteResult is a failure, so a test can see the attempt as well
  // as its result.
  QCoro::Task<PasteResult> typeIntoField(std::string text) override {
    typed.push_back(text);
    co_return pasteResult;
  }
  void requestAccessibilityTrust() override { events.push_back("trust prompt"); }
  void record(HistoryEntry entry) override { history.push_back(std::move(entry)); }
  void setLastError(std::string message) override { lastError = std::move(message); }
  void setLastTranscript(std::string text) override { lastTranscript = std::move(text); }
  void setLastInsert(std::string text, std::string undoText) override { lastInsert = {text, undoText}; }
  void finishSession(Outcome outcome) override { outcomes.push_back(std::move(outcome)); }

  Uuid generation = Uuid::random();
  PasteResult pasteResult = PasteResult::ok;
  std::vector<std::string> events;
  std::vector<std::pair<std::optional<ScreenPoint>, std::optional<ScreenPoint>>> flights;
  std::vector<std::string> typed;
  std::vector<HistoryEntry> history;
  std::optional<std::string> lastError;
  std::optional<std::string> lastTranscript;
  // The typed text first, then the text an undo has to bring back.
  std::optional<std::pair<std::string, std::string>> lastInsert;
  std::vector<Outcome> outcomes;
};

class VoiceLaunchRoad : public ::testing::Test {
 protected:
  // Builds the road with three saved links and a session. The picker takes ownership of the panel,
  // so panel_ is a plain pointer that is valid as long as picker_ lives.
  VoiceLaunchRoad() {
    auto panel = std::make_unique<test::RecordingPanel>();
    panel_ = panel.get();
    picker_ = std::make_unique<VoiceLaunchPicker>(std::move(panel), scheduler_);
    docsLink_ = store_.insert("設計書", {"デザイン"}, *WebAddress::parse("https://docs.example.com/design"), std::nullopt);
    notesLink_ = store_.insert("設計メモ", {}, *WebAddress::parse("https://notes.example.com/"), std::nullopt);
    githubLink_ = store_.insert("GitHub", {}, *WebAddress::parse("https://github.com/"), std::nullopt);
    // Gives the notes link one use while the others have none, so it comes first in the candidates
    // although it was inserted after the docs link.
    store_.recordUse(notesLink_->id);  // most used first
    // The applications and the sound setting are passed as functions, so a test can change apps_
    // or sounds_ after this and the session sees the new value. The model factory returns null,
    // which leaves link resolution to local matching.
    session_ = std::make_unique<VoiceLaunchSession>(
        VoiceLaunchSession::Services{store_, [this] { return apps_; }, workspace_, browser_, *picker_,
                                     []() -> std::shared_ptr<LanguageModelPort> { return nullptr; }, scheduler_, cues_, [this] { return sounds_; },
                                     [this](const std::string& l) { log_.push_back(l); }},
        host_);
  }

  // Starts a launch for the host's current generation and returns once nothing more is queued.
  // That is either the end of the launch or the point where the picker waits for an answer. The
  // mode argument replaces the one in the request.
  void run(VoiceLaunchMode mode, std::string text, VoiceLaunchSession::Request request = {}) {
    request.mode = mode;
    task_.emplace(session_->runVoiceLaunch(request, std::move(text), host_.generation, cancel_));
    test::settle();
  }

  // These three return the links as they were inserted. Later edits and uses do not reach them, so
  // counts are read through useCount().
  const LinkStore::Link& docs() const { return *docsLink_; }
  const LinkStore::Link& notes() const { return *notesLink_; }
  const LinkStore::Link& github() const { return *githubLink_; }

  // Queries the table, not the link list the store holds in memory. Gives -1 for an id without a
  // row, which keeps a deleted link apart from an unused one.
  int useCount(std::int64_t id) {
    for (const auto& l : store_.query(LinkStore::kSelectAll)) {
      if (l.id == id) return l.useCount;
    }
    return -1;
  }

  test::ManualScheduler scheduler_;
  test::TempDir dir_{"road"};
  // Declared after dir_, so the database is closed before the directory that holds it goes away.
  LinkStore store_{dir_ / "links.sqlite"};
  std::optional<LinkStore::Link> docsLink_, notesLink_, githubLink_;
  fake::FakeWorkspace workspace_;
  fake::FakeBrowser browser_;
  fake::FakeSoundCuePlayer cues_;
  bool sounds_ = true;
  std::vector<AppLauncher::App> apps_;
  std::vector<std::string> log_;
  RecordingHost host_;
  CancellationToken cancel_;
  test::RecordingPanel* panel_ = nullptr;
  std::unique_ptr<VoiceLaunchPicker> picker_;
  std::unique_ptr<VoiceLaunchSession> session_;
  // The last member and therefore the first destroyed, ahead of the session and the picker a
  // waiting launch still refers to.
  std::optional<QCoro::Task<void>> task_;
};

TEST_F(VoiceLaunchRoad, AnExactLinkOpensWithoutThePicker) {
  // The words are an alias of the docs link, not its name; an alias counts as an exact match too.
  run(VoiceLaunchMode::links, "デザイン");
  EXPECT_EQ(workspace_.openedURLs, (std::vector<std::string>{"https://docs.example.com/design"}));
  EXPECT_EQ(panel_->shows, 0);
  EXPECT_EQ(useCount(docs().id), 1);
  EXPECT_EQ(store_.links().front().id, notes().id);  // the store reloaded: both now used once, newer first
  ASSERT_EQ(host_.history.size(), 1U);
  EXPECT_EQ(host_.history[0].kind, Kind::agent);
  EXPECT_EQ(host_.history[0].heard, "デザイン");
  EXPECT_EQ(host_.history[0].text, "https://docs.example.com/design");
  EXPECT_EQ(host_.history[0].note, "リンクを開く");
  EXPECT_EQ(cues_.played, (std::vector<SoundCue>{SoundCue::inserted}));
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::opened, {}}}));
}

TEST_F(VoiceLaunchRoad, CandidatesAreOfferedInUseOrderAndTheChoiceOpens) {
  // Two names begin with these words, 設計書 and 設計メモ, so neither is exact and the picker has to ask.
  // GitHub does not match and is not offered.
  run(VoiceLaunchMode::links, "設計");
  ASSERT_TRUE(panel_->visible);
  ASSERT_EQ(panel_->choices.size(), 2U);
  // A choice carries the link's id as decimal text; the same text comes back through onSelect().
  EXPECT_EQ(panel_->choices[0], (VoiceLaunchController::Choice{std::to_string(notes().id), "設計メモ", "https://notes.example.com/"}));
  EXPECT_EQ(panel_->choices[1].name, "設計書");
  // The HUD gives way while the picker is open and returns after the answer, before the launch
  // ends.
  EXPECT_EQ(host_.events, (std::vector<std::string>{"hide HUD"}));
  panel_->onSelect(std::to_string(docs().id));
  test::settle();
  EXPECT_EQ(host_.events, (std::vector<std::string>{"hide HUD", "show HUD"}));
  EXPECT_EQ(workspace_.openedURLs, (std::vector<std::string>{"https://docs.example.com/design"}));
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::opened, {}}}));
}

TEST_F(VoiceLaunchRoad, ThePickerClosedWithoutAChoiceCancels) {
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  // All three reach the session as an answer without an id, so they must leave identical traces.
  // The 20 s are the picker's own time-out.
  const Way ways[] = {
      {"Esc", [this] { picker_->finish(std::nullopt); }},
      {"close button", [this] { panel_->onCancel(); }},
      {"time-out", [this] { scheduler_.advance(20s); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    host_.history.clear();
    host_.outcomes.clear();
    run(VoiceLaunchMode::links, "設計");
    ASSERT_TRUE(panel_->visible);
    way.close();
    test::settle();
    EXPECT_TRUE(workspace_.openedURLs.empty());
    ASSERT_EQ(host_.history.size(), 1U);
    EXPECT_EQ(host_.history[0].kind, Kind::cancelled);
    // The entry records that a launch was cancelled, with no address, because none had been
    // chosen.
    EXPECT_EQ(host_.history[0].text, "");
    EXPECT_TRUE(cues_.played.empty());
    EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::cancelled, {}}}));
  }
}

// Another program holding the database in an exclusive transaction: the links read before still
// serve, the launch is counted once the lock is gone.
TEST_F(VoiceLaunchRoad, SavedLinksStillOpenWhileAnotherProgramHoldsTheDatabase) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "links.sqlite").c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once; a plain BEGIN would wait until the first access and leave
  // the store undisturbed.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  struct Way {
    const char* name;
    const char* said;
    bool picks;
  };
  // The two ways choose the docs link by different paths, directly and through the picker, so the
  // expectations below can be the same for both.
  for (const Way way : {Way{"an exact name", "デザイン", false}, Way{"a choice in the picker", "設計", true}}) {
    SCOPED_TRACE(way.name);
    workspace_.openedURLs.clear();
    host_.outcomes.clear();
    run(VoiceLaunchMode::links, way.said);
    if (way.picks) {
      ASSERT_TRUE(panel_->visible);
      EXPECT_EQ(panel_->choices.size(), 2U);
      panel_->onSelect(std::to_string(docs().id));
      test::settle();
    }
    EXPECT_EQ(workspace_.openedURLs, (std::vector<std::string>{"https://docs.example.com/design"}));
    EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::opened, {}}}));
  }
  // Nothing was written in this transaction, so the commit merely releases the lock.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(useCount(docs().id), 0) << "the lock refused the count";
  // The two launches under the lock are not counted afterwards: this one brings the count from 0
  // to 1.
  run(VoiceLaunchMode::links, "デザイン");
  EXPECT_EQ(useCount(docs().id), 1);
}

// Each case runs one launch to its failure, and the same message must then appear in the last
// error, the history note and the outcome. The cases share one store and run in order: the first
// renames the docs link to 設計書v2, which still matches 設計 in the second.
TEST_F(VoiceLaunchRoad, FailuresEndWithTheirTextTheFailureCueAndAFailedEntry) {
  const std::string missingLink = "登録したリンクが見つかりません。設定の「リンク」から追加してください";
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string message;
  };
  // The list of installed applications is empty in this test, so Blender cannot be found. The
  // search words consist of punctuation and a space, which leaves nothing to search for.
  const Case cases[] = {
      {"a link edited while the picker was open",
       [this] {
         run(VoiceLaunchMode::links, "設計");
         // The id still exists and the address is unchanged, but the name is no longer the one the
         // user saw in the picker, so the choice counts as missing.
         store_.update(docs().id, "設計書v2", {}, docs().url, std::nullopt);
         panel_->onSelect(std::to_string(docs().id));
       },
       missingLink},
      {"a link deleted while the picker was open",
       [this] {
         run(VoiceLaunchMode::links, "設計");
         // The panel still shows the deleted link, so its id can be clicked although the store no
         // longer has a row for it.
         store_.remove(notes().id);
         panel_->onSelect(std::to_string(notes().id));
       },
       missingLink},
      {"the browser refuses",
       [this] {
         workspace_.openSucceeds = false;
         run(VoiceLaunchMode::links, "GitHub");
       },
       "リンクを開けませんでした。既定のブラウザを確認してください"},
      {"a stored address that is no web address",
       [this] {
         // Written with SQL because a Link needs a parsed WebAddress. This way the address is
         // first judged when the link is to be opened.
         store_.execute("INSERT INTO links (name, url) VALUES (?, ?)", {"FTP", "ftp://files.example.com/"});
         run(VoiceLaunchMode::links, "FTP");
       },
       "このリンクは開けません。設定でhttpまたはhttpsのURLを登録してください"},
      {"no search words", [this] { run(VoiceLaunchMode::search, "。、 "); }, "検索語を聞き取れませんでした"},
      {"no such application", [this] { run(VoiceLaunchMode::apps, "Blender"); }, "インストール済みのアプリが見つかりません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.history.clear();
    host_.outcomes.clear();
    cues_.played.clear();
    workspace_.openedURLs.clear();
    c.act();
    test::settle();
    // The case with the refusing browser is let through, since the fake may list the address it
    // was asked to open.
    EXPECT_TRUE(workspace_.openedURLs.empty() || !workspace_.openSucceeds);
    EXPECT_EQ(host_.lastError, c.message);
    ASSERT_EQ(host_.history.size(), 1U);
    EXPECT_EQ(host_.history[0].kind, Kind::failed);
    EXPECT_EQ(host_.history[0].note, c.message);
    EXPECT_EQ(host_.history[0].stage, HistoryEntry::Stage::agent);
    EXPECT_EQ(cues_.played, (std::vector<SoundCue>{SoundCue::failure}));
    EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::failed, c.message}}));
    // Undoes the setting of the refusing browser, which would otherwise make later cases fail for
    // the wrong reason.
    workspace_.openSucceeds = true;
  }
  // Nothing saved at all: missing, without a picker.
  host_.outcomes.clear();
  for (const auto& l : store_.query(LinkStore::kSelectAll)) store_.remove(l.id);
  // The picker was shown in earlier cases, so the check compares with the count so far and not
  // with 0.
  const int shows = panel_->shows;
  run(VoiceLaunchMode::links, "GitHub");
  EXPECT_EQ(panel_->shows, shows);
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::failed, missingLink}}));
}

// The tests that call runVoiceLaunch() themselves bypass run(), which would have set the mode.
VoiceLaunchSession::Request linksRequest() {
  VoiceLaunchSession::Request r;
  r.mode = VoiceLaunchMode::links;
  return r;
}

TEST_F(VoiceLaunchRoad, AStaleResultOpensNothingAndRecordsNothing) {
  host_.generation = Uuid::random();  // the session was released again or discarded
  // The generation passed in is a fresh one and differs from the host's, so the result is stale
  // from the start and GitHub is not opened.
  task_.emplace(session_->runVoiceLaunch(linksRequest(), "GitHub", Uuid::random(), cancel_));
  test::settle();
  // Esc while the picker is open.
  auto generation = host_.generation;
  task_.emplace(session_->runVoiceLaunch(linksRequest(), "設計", generation, cancel_));
  test::settle();
  // The token is cancelled before the picker is closed, so the launch finds both the missing
  // answer and the cancellation when it resumes.
  cancel_.cancel();
  picker_->finish(std::nullopt);
  test::settle();
  EXPECT_TRUE(workspace_.openedURLs.empty());
  // Only the picker's own cancellation is recorded; the stale run at entry leaves no trace.
  ASSERT_EQ(host_.history.size(), 1U);
  EXPECT_EQ(host_.history[0].kind, Kind::cancelled);
  EXPECT_TRUE(cues_.played.empty());
  // Both runs report an ending, the stale one too, so the host can finish its session even when
  // nothing was recorded.
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::cancelled, {}}, {Ending::cancelled, {}}}));
}

// With the insert action the address is typed into the field instead of being opened. The text
// selected before is kept as the undo text and as the original in the history, because typing
// replaces it. A successful insert is filed as dictation, not as an agent action.
TEST_F(VoiceLaunchRoad, TheInsertActionTypesTheAddressForUndo) {
  VoiceLaunchSession::Request request;
  request.linkAction = LinkVoiceAction::insert;
  request.selectedText = "old text";
  run(VoiceLaunchMode::links, "GitHub", request);
  EXPECT_EQ(host_.typed, (std::vector<std::string>{"https://github.com/"}));
  EXPECT_TRUE(workspace_.openedURLs.empty());
  EXPECT_EQ(host_.lastTranscript, "https://github.com/");
  EXPECT_EQ(host_.lastInsert, (std::pair<std::string, std::string>{"https://github.com/", "old text"}));
  EXPECT_EQ(useCount(github().id), 1);
  ASSERT_EQ(host_.history.size(), 1U);
  EXPECT_EQ(host_.history[0].kind, Kind::dictation);
  EXPECT_EQ(host_.history[0].original, "old text");
  EXPECT_EQ(host_.history[0].note, "URLを入力する");
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::inserted, {}}}));

  // A field that cannot take it: the address stays in the history, nothing counted.
  host_.history.clear();
  host_.outcomes.clear();
  // The same launch again, but the field now refuses the text. The stage in the history tells this
  // apart from the failures above, which happen before anything is typed.
  host_.pasteResult = PasteResult::accessibilityDenied;
  run(VoiceLaunchMode::links, "GitHub", request);
  const std::string message = *pasteFailureMessage(PasteResult::accessibilityDenied);
  ASSERT_EQ(host_.history.size(), 1U);
  EXPECT_EQ(host_.history[0].kind, Kind::failed);
  EXPECT_EQ(host_.history[0].text, "https://github.com/");
  EXPECT_EQ(host_.history[0].stage, HistoryEntry::Stage::insertion);
  // The events of both runs are in this list: the successful one asked for nothing, and an exact
  // name needs no picker, so the HUD was not hidden.
  EXPECT_EQ(host_.events, (std::vector<std::string>{"trust prompt"}));
  // Still the 1 from the successful insert; a use is counted after the text has arrived.
  EXPECT_EQ(useCount(github().id), 1);
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::failed, message}}));
  EXPECT_EQ(log_.back(), "[DC] 入れられなかった: " + message);
}

TEST_F(VoiceLaunchRoad, ApplicationsStartFromTheirDesktopEntries) {
  std::ofstream(dir_ / "blender.desktop") << "[Desktop Entry]\nType=Application\nName=Blender\nExec=blender %f\n";
  std::ofstream(dir_ / "slack.desktop") << "[Desktop Entry]\nType=Application\nName=Slack\nExec=slack %U\n";
  apps_ = {{"Blender", dir_ / "blender.desktop", "blender.desktop"}, {"Slack", dir_ / "slack.desktop", "slack.desktop"}};
  // The spoken form is katakana with a request to open around it, while the entry is called
  // "Slack"; the match has to bridge both. The %U in the command is dropped because no address is
  // passed.
  run(VoiceLaunchMode::apps, "スラックを開いて");
  ASSERT_EQ(workspace_.launched.size(), 1U);
  EXPECT_EQ(workspace_.launched[0].arguments, (std::vector<std::string>{"slack"}));
  ASSERT_EQ(host_.history.size(), 1U);
  // The history names the application, not its command line.
  EXPECT_EQ(host_.history[0].text, "Slack");
  EXPECT_EQ(host_.history[0].note, "アプリ操作");
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::opened, {}}}));

  // A start refused by the system ends with the project's text; the system's own words are not shown.
  host_.outcomes.clear();
  workspace_.launchError = "Permission denied";
  run(VoiceLaunchMode::apps, "Blender");
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::failed, "アプリを起動できませんでした"}}));
}

TEST_F(VoiceLaunchRoad, ASearchOpensTheResultsPage) {
  // Takes effect although the session already exists, because the session asks for the setting
  // through a function.
  sounds_ = false;
  run(VoiceLaunchMode::search, "東京 天気");
  // The query is percent-encoded UTF-8: 東 becomes %E6%9D%B1, and the space becomes %20, not a plus
  // sign.
  EXPECT_EQ(workspace_.openedURLs,
            (std::vector<std::string>{"https://www.google.com/search?q=%E6%9D%B1%E4%BA%AC%20%E5%A4%A9%E6%B0%97"}));
  ASSERT_EQ(host_.history.size(), 1U);
  EXPECT_EQ(host_.history[0].note, "Web検索");
  EXPECT_TRUE(cues_.played.empty());  // sounds are off
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::opened, {}}}));
}

TEST_F(VoiceLaunchRoad, ARememberedBrowserWindowGetsANewTabAndTheFlight) {
  browser_.putInFront(77, 9, "firefox-esr");
  VoiceLaunchSession::Request request;
  // The target is remembered before the launch, as a process and a window. The tab may open only
  // if that window is still in front at the time of opening.
  request.browserTarget = BrowserTabOpener::frontmostTarget(browser_);
  ASSERT_TRUE(request.browserTarget);
  run(VoiceLaunchMode::search, "天気", request);
  EXPECT_TRUE(workspace_.openedURLs.empty());
  // The program reports itself as "firefox-esr" but is addressed by one common identifier. at()
  // throws if there is no second request, so a missing one fails the test instead of reading past
  // the end.
  EXPECT_EQ(browser_.requests.at(1),
            "org.mozilla.firefox new tab: https://www.google.com/search?q=%E5%A4%A9%E6%B0%97");
  ASSERT_EQ(host_.flights.size(), 1U);
  EXPECT_EQ(host_.flights[0].first, (ScreenPoint{720, 120}));
  EXPECT_EQ(host_.flights[0].second, (ScreenPoint{500, 900 - 72}));  // below the top edge: no button found
  EXPECT_EQ(host_.outcomes, (std::vector<Outcome>{{Ending::opened, {}}}));

  // The user moved to another window before the launch: no tab, the opener's text.
  host_.outcomes.clear();
  // The request still remembers window 9. With window 10 in front the launch fails and does not
  // fall back to the default browser.
  browser_.front->window = 10;
  run(VoiceLaunchMode::search, "天気", request);
  EXPECT_EQ(host_.outcomes,
            (std::vector<Outcome>{{Ending::failed, "ブラウザのウィンドウが変わったため、リンクを開きませんでした"}}));
}

// Every launch that opened something leaves one line naming what and where, never what was said; a
// refused one leaves the browser's own account of why.
TEST_F(VoiceLaunchRoad, EachLaunchLeavesItsLineInTheLog) {
  std::ofstream(dir_ / "slack.desktop") << "[Desktop Entry]\nType=Application\nName=Slack\nExec=slack %U\n";
  apps_ = {{"Slack", dir_ / "slack.desktop", "slack.desktop"}};
  browser_.putInFront(4242, 9, "Chromium");
  VoiceLaunchSession::Request inBrowser;
  // Remembered once and shared by the cases that have a browser in front; the others use an empty
  // request.
  inBrowser.browserTarget = BrowserTabOpener::frontmostTarget(browser_);
  ASSERT_TRUE(inBrowser.browserTarget);
  const std::string refused =
      "/usr/bin/chromium failed with status 1: Running as root without --no-sandbox is not supported.";
  struct Case {
    const char* name;
    VoiceLaunchMode mode;
    const char* said;
    // Whether the request carries the remembered window. Without it the default browser is used,
    // even though the fake still has Chromium in front.
    bool browserInFront;
    bool browserRefuses;
    std::string line;
    Ending ending;
  };
  // Links are named by id, searches not at all, so the spoken 東京 天気 must not turn up in a line.
  // The program "Chromium" appears under its identifier, followed by the process number 4242.
  const Case cases[] = {
      {"a link in a new tab", VoiceLaunchMode::links, "GitHub", true, false,
       "[Links] リンク " + std::to_string(github().id) + " を開いた（新しいタブ: com.google.Chrome pid 4242）",
       Ending::opened},
      {"a link in the default browser", VoiceLaunchMode::links, "GitHub", false, false,
       "[Links] リンク " + std::to_string(github().id) + " を開いた（既定のブラウザ）", Ending::opened},
      {"a search in a new tab", VoiceLaunchMode::search, "東京 天気", true, false,
       "[Links] Web検索を開いた（新しいタブ: com.google.Chrome pid 4242）", Ending::opened},
      {"a search in the default browser", VoiceLaunchMode::search, "東京 天気", false, false,
       "[Links] Web検索を開いた（既定のブラウザ）", Ending::opened},
      {"an application", VoiceLaunchMode::apps, "Slack", false, false, "[Links] アプリを起動した: slack.desktop",
       Ending::opened},
      {"a link the browser refuses", VoiceLaunchMode::links, "GitHub", true, true, "[Links] 開けなかった: " + refused,
       Ending::failed},
      {"a search the browser refuses", VoiceLaunchMode::search, "東京 天気", true, true,
       "[Links] 開けなかった: " + refused, Ending::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    host_.outcomes.clear();
    // Set for each case in both directions, so a refusal does not carry over to the next one.
    browser_.failOpen = c.browserRefuses ? std::optional(BrowserTabOpener::Failure::unavailable) : std::nullopt;
    browser_.failCause = c.browserRefuses ? refused : "";
    VoiceLaunchSession::Request request = c.browserInFront ? inBrowser : VoiceLaunchSession::Request{};
    run(c.mode, c.said, request);
    // Compares the whole list: a second line, or one from an earlier case, would fail here.
    EXPECT_EQ(log_, std::vector<std::string>{c.line});
    ASSERT_EQ(host_.outcomes.size(), 1U);
    EXPECT_EQ(host_.outcomes[0].ending, c.ending);
    if (c.browserRefuses) {
      // The user gets a fixed text; the browser's own words go to the log alone.
      EXPECT_EQ(host_.outcomes[0].message, "ブラウザに新規タブを開けませんでした");
    }
  }
}

// In the debug log itself, the line carries the session's own file and line, as every other line does.
TEST_F(VoiceLaunchRoad, ARefusedNewTabReachesTheDebugLogWithItsPlace) {
  test::TempDir logs("kvlog");
  test::DebugLogLines debugLog(logs.path());
  // A session of its own, because the fixture's one writes into log_. This one uses debugLogSink()
  // and shares the remaining services and the host.
  VoiceLaunchSession session(
      VoiceLaunchSession::Services{store_, [this] { return apps_; }, workspace_, browser_, *picker_,
                                   []() -> std::shared_ptr<LanguageModelPort> { return nullptr; }, scheduler_, cues_,
                                   [this] { return sounds_; }, debugLogSink()},
      host_);
  browser_.putInFront(4242, 9, "Chromium");
  browser_.failOpen = BrowserTabOpener::Failure::unavailable;
  browser_.failCause = "/usr/bin/chromium failed with status 1: ";
  VoiceLaunchSession::Request request;
  request.mode = VoiceLaunchMode::search;
  request.browserTarget = BrowserTabOpener::frontmostTarget(browser_);
  task_.emplace(session.runVoiceLaunch(request, "天気", host_.generation, cancel_));
  test::settle();
  const auto lines = debugLog.lines();
  ASSERT_EQ(lines.size(), 1U);
  // Searches for a part of the line, since the log puts further details around the message.
  EXPECT_NE(lines[0].find("[Links] 開けなかった: /usr/bin/chromium failed with status 1"), std::string::npos) << lines[0];
  // The place must be the session's source file, not that of the sink which passes the line on.
  EXPECT_EQ(test::loggedSource(lines[0]), "voice_launch_session");
}

}  // namespace
}  // namespace koravo
