// The voice-launch road of the dictation session in virtual time: saved links, the candidate picker and
// its answers, applications, web searches with their pauses, the browser tab route, and sessions that
// were abandoned while the road waited.
#include "tests/app/dictation/dictation_fixture.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/launch/voice_launch.h"
#include "KoravoCore/links/web_search.h"
#include "app/launch/voice_launch_picker.h"

#include <fstream>

namespace koravo::test {
namespace {

using Kind = HistoryEntry::Kind;
using Stage = HistoryEntry::Stage;
using VoiceLaunchController::Failure;

// Drives the launch road through a fake speech session, desktop, browser and picker panel. A test
// saves links, speaks with say, answers the picker if it asks, then settles and compares what was
// opened, shown, played and recorded.
class DictationLaunchTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    makeReady();
  }

  std::int64_t save(const std::string& name, const std::string& url) {
    // The address is dereferenced without a check, so callers must pass one that parses. A failed
    // insert is reported as a test failure and gives 0 in place of an id.
    const auto link = links->insert(name, {}, *WebAddress::parse(url), std::nullopt);
    EXPECT_TRUE(link.has_value());
    return link ? link->id : 0;
  }
  // Three links one letter from "Nation": nothing matches it locally, so (without a model) all three
  // are candidates, Motion first by its use count (which choosing Lotion once does not reach).
  void saveNearNames() {
    notion = save("Notion", "https://www.notion.so/");
    motion = save("Motion", "https://motion.example/");
    lotion = save("Lotion", "https://lotion.example/");
    links->recordUse(motion);
    links->recordUse(motion);
  }

  // The launch key is held, the words are heard, the key is let go.
  void say(VoiceLaunchMode mode, std::vector<SpeechRun> runs) {
    // The speech session is fetched after the state has become recording, and the pump lets the
    // words be handled before the key goes up. An ASSERT that fails here leaves this helper, not
    // the calling test.
    holdKey();
    controller->handlePress(true, mode);
    controller->beginPushToTalk();
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }));
    feed(0.2F);
    auto session = platform.speech.lastSession();
    ASSERT_NE(session, nullptr);
    session->deliver(SpeechResult{std::move(runs), true});
    pump();
    release();
  }
  // Wraps the text in a single run without times, so no pause can be derived from it.
  void say(VoiceLaunchMode mode, const std::string& text) { say(mode, {SpeechRun{text, std::nullopt, std::nullopt}}); }
  bool pickerAsks() { return pumpUntil([&] { return controller->launchPicker().isOpen(); }); }
  std::vector<std::string> shownNames() const {
    std::vector<std::string> names;
    for (const auto& choice : pickerPanel->choices) names.push_back(choice.name);
    return names;
  }
  // The -1 for an id that is not in the store keeps a missing link apart from a saved one that was
  // never used, which gives 0.
  int useCount(std::int64_t id) const {
    for (const auto& link : links->links()) {
      if (link.id == id) return link.useCount;
    }
    return -1;
  }
  void forget() {
    // Clears what a round of a table test counts. Saved links, their use counts and the panel's
    // counter of shows stay, so those add up over the rounds.
    history->clear();
    platform.cues.played.clear();
    platform.desktop.openedURLs.clear();
  }

  std::int64_t notion = 0;
  std::int64_t motion = 0;
  std::int64_t lotion = 0;
};

TEST_F(DictationLaunchTest, ALinkSaidByItsNameOpensInTheDefaultBrowser) {
  const std::int64_t github = save("GitHub", "https://github.com/");
  say(VoiceLaunchMode::links, "GitHub");
  ASSERT_TRUE(settle());
  EXPECT_EQ(platform.desktop.openedURLs, std::vector<std::string>{"https://github.com/"});
  // An exact name is settled without asking: the panel was not shown even once.
  EXPECT_EQ(pickerPanel->shows, 0);
  EXPECT_EQ(useCount(github), 1);
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::agent);
  EXPECT_EQ(entries()[0].heard, "GitHub");
  EXPECT_EQ(entries()[0].text, "https://github.com/");
  EXPECT_EQ(entries()[0].note, localized("リンクを開く"));
  // The entry names the application that was in front at the press, not the browser that opened
  // the address.
  EXPECT_EQ(entries()[0].app, "Editor");
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened));
  EXPECT_EQ(cues(SoundCue::inserted), 1);
  EXPECT_TRUE(field->value->empty());
  EXPECT_EQ(services->access.owner(), std::nullopt);
}

TEST_F(DictationLaunchTest, FailuresOfTheLinkRoadAreReportedAndRecorded) {
  struct Case {
    const char* name;
    bool withLink;
    bool browserRefuses;
    std::string message;
  };
  // The order matters: the first case needs an empty store, and the second saves the link that
  // would otherwise match "GitHub". Both end as failures of the agent stage but with different
  // messages.
  const Case cases[] = {
      {"no saved link fits", false, false, VoiceLaunchController::description(Failure::missingLink)},
      {"the browser refuses", true, true, VoiceLaunchController::description(Failure::openFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    if (c.withLink && links->links().empty()) save("GitHub", "https://github.com/");
    platform.desktop.openSucceeds = !c.browserRefuses;
    say(VoiceLaunchMode::links, "GitHub");
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->lastError(), c.message);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(c.message));
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].kind, Kind::failed);
    EXPECT_EQ(entries()[0].stage, Stage::agent);
    EXPECT_EQ(entries()[0].note, c.message);
    EXPECT_EQ(cues(SoundCue::failure), 1);
    EXPECT_EQ(cues(SoundCue::inserted), 0);
  }
  // A refused address is not counted as used.
  EXPECT_EQ(links->links().at(0).useCount, 0);
}

TEST_F(DictationLaunchTest, SeveralCandidatesAreAskedAndTheAnswerDecides) {
  saveNearNames();
  struct Case {
    const char* name;
    std::function<void()> answer;
    std::optional<std::string> opened;
  };
  // The cases share one link store. Use counts for Motion, Lotion and Notion are 2, 0, 0 before
  // the first case and 2, 1, 0 after Lotion was chosen, so the expected order of the rows holds in
  // all four rounds.
  const Case cases[] = {
      {"a row is chosen", [&] { pickerPanel->onSelect(std::to_string(lotion)); }, "https://lotion.example/"},
      {"the close button", [&] { pickerPanel->onCancel(); }, std::nullopt},
      {"Esc", [&] { controller->discardRecording(); }, std::nullopt},
      {"twenty seconds pass", [&] { advance(VoiceLaunchPicker::kTimeout); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    say(VoiceLaunchMode::links, "Nation");
    ASSERT_TRUE(pickerAsks());
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Motion", "Lotion", "Notion"}));
    EXPECT_EQ(pickerPanel->choices.at(0).detail, "https://motion.example/");
    EXPECT_TRUE(pickerPanel->visible);
    EXPECT_TRUE(pickerPanel->acceptsMouse);
    // The recording HUD steps aside while the picker asks.
    EXPECT_FALSE(controller->hudVisible());
    EXPECT_EQ(controller->state(), State::processing);
    // Just short of the twenty seconds the question must still stand. The time-out case then adds
    // the whole limit on top, which is certainly past the deadline.
    advance(19s);
    ASSERT_TRUE(controller->launchPicker().isOpen());

    // A row is answered with the link's id as decimal text. The other three answers give no id and
    // must all end as the same cancellation.
    c.answer();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(pickerPanel->visible);
    EXPECT_FALSE(controller->launchPicker().isOpen());
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].heard, "Nation");
    if (c.opened) {
      EXPECT_EQ(platform.desktop.openedURLs, std::vector<std::string>{*c.opened});
      EXPECT_EQ(entries()[0].kind, Kind::agent);
      EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened));
      EXPECT_EQ(cues(SoundCue::inserted), 1);
      EXPECT_EQ(useCount(lotion), 1);
    } else {
      // Giving up at the picker still leaves an entry with the heard words, but with empty text
      // and the cancelled kind. The cue counts are added so that one zero rules out both the
      // success and the failure sound.
      EXPECT_TRUE(platform.desktop.openedURLs.empty());
      EXPECT_EQ(entries()[0].kind, Kind::cancelled);
      EXPECT_EQ(entries()[0].text, "");
      EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
      EXPECT_EQ(cues(SoundCue::inserted) + cues(SoundCue::failure), 0);
    }
  }
}

TEST_F(DictationLaunchTest, ALinkChangedOrDeletedWhileThePickerAsksIsMissing) {
  saveNearNames();
  // Any difference from the row as it was shown makes the choice stale, even a use count raised by
  // one. Removal has to come last, because the first two changes and their pickers need Motion to
  // exist.
  const std::function<void()> changes[] = {
      [&] { links->update(motion, "Motion", {}, *WebAddress::parse("https://elsewhere.example/"), std::nullopt); },
      [&] { links->recordUse(motion); },  // opened by the link tools meanwhile
      [&] { links->remove(motion); },
  };
  for (const auto& change : changes) {
    forget();
    say(VoiceLaunchMode::links, "Nation");
    ASSERT_TRUE(pickerAsks());
    change();
    // The id is the one shown before the change. After the first two changes it still names a
    // saved link, yet nothing may be opened.
    pickerPanel->onSelect(std::to_string(motion));
    ASSERT_TRUE(settle());
    const std::string message = VoiceLaunchController::description(Failure::missingLink);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(message));
    EXPECT_TRUE(platform.desktop.openedURLs.empty());
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].kind, Kind::failed);
  }
}

TEST_F(DictationLaunchTest, SleepOrStopWhileThePickerAsksEndsTheSessionOpeningNothing) {
  saveNearNames();
  const std::pair<const char*, std::function<void()>> interruptions[] = {
      {"sleep", [&] { controller->setInputMonitoringActive(false); }},
      {"stop", [&] { controller->stop(); }},
  };
  for (const auto& [name, interrupt] : interruptions) {
    SCOPED_TRACE(name);
    forget();
    // Both interruptions switch something off in the controller, so it is started again at the
    // head of the round.
    controller->start();
    say(VoiceLaunchMode::links, "Nation");
    ASSERT_TRUE(pickerAsks());
    interrupt();
    // Checked before settle: the panel must be gone as soon as the interrupting call returns, not
    // after some later event.
    EXPECT_FALSE(pickerPanel->visible);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(platform.desktop.openedURLs.empty());
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
    EXPECT_EQ(cues(SoundCue::inserted) + cues(SoundCue::failure), 0);
    EXPECT_EQ(services->access.owner(), std::nullopt);
  }
  // The counter is not reset between rounds, so this is the total for sleep and stop together.
  EXPECT_EQ(flightDismissals, 1);
}

TEST_F(DictationLaunchTest, EscWhileTheModelResolvesTheLinkOpensAndRecordsNothing) {
  saveNearNames();
  // The first reply picks candidate number 1 but takes five virtual seconds; the second would
  // confirm the match. The delay keeps the question open long enough for Esc to arrive in between.
  auto model = std::make_shared<ScriptedModel>(
      scheduler, std::vector<ScriptedModel::Reply>{{nlohmann::json{{"numbers", {1}}}, 5s}, {{{"matches", true}}}});
  linkModel = model;
  say(VoiceLaunchMode::links, "Nation");
  // One recorded call means the question is out and its reply still pending. The test keeps its
  // own pointer to the model so that it can inspect this call's cancel flag afterwards.
  ASSERT_TRUE(pumpUntil([&] { return model->calls.size() == 1; }));
  controller->discardRecording();
  ASSERT_TRUE(settle());
  // The question is taken back on the wire, not left running.
  EXPECT_TRUE(model->calls[0].cancel.isCancelled());
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
  EXPECT_TRUE(platform.desktop.openedURLs.empty());
  // Unlike a cancellation at the picker, Esc during the model's turn leaves no history entry.
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(cues(SoundCue::inserted) + cues(SoundCue::failure), 0);
  EXPECT_EQ(pickerPanel->shows, 0);
  // Unhindered, the model's verified choice opens without the picker.
  linkModel = std::make_shared<ScriptedModel>(
      scheduler, std::vector<ScriptedModel::Reply>{{nlohmann::json{{"numbers", {1}}}}, {{{"matches", true}}}});
  say(VoiceLaunchMode::links, "Nation");
  ASSERT_TRUE(settle());
  // Number 1 turns out to be Motion, so the numbers count from one, in the order led by the most
  // used link. The second reply confirms the choice, and with that the picker is not needed.
  EXPECT_EQ(platform.desktop.openedURLs, std::vector<std::string>{"https://motion.example/"});
}

TEST_F(DictationLaunchTest, AnApplicationStartsFromItsDesktopEntry) {
  const auto entry = [&](const std::string& file, const std::string& name, const std::string& exec) {
    const std::filesystem::path path = dir.path() / file;
    // The temporary stream is closed at the end of this statement, so the entry is complete on
    // disk before its path is handed to the launcher.
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    return AppLauncher::App{name, path, file};
  };
  apps = {entry("calc.desktop", "Calculator", "gnome-calculator %U"), entry("notes.desktop", "Notes", "notes --new")};
  say(VoiceLaunchMode::apps, "Calculator");
  ASSERT_TRUE(settle());
  ASSERT_EQ(platform.desktop.launched.size(), 1U);
  // The Exec line was "gnome-calculator %U". The field code stands for addresses to open, and as
  // there are none it must vanish instead of reaching the program as an argument.
  EXPECT_EQ(platform.desktop.launched[0].arguments, std::vector<std::string>{"gnome-calculator"});
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::agent);
  EXPECT_EQ(entries()[0].text, "Calculator");
  EXPECT_EQ(entries()[0].note, localized("アプリ操作"));
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened));

  // The system's refusal fails the launch in the project's words; its own words go to the log.
  forget();
  services->clearLog();
  platform.desktop.launchError = "No such file or directory";
  say(VoiceLaunchMode::apps, "Notes");
  ASSERT_TRUE(settle());
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::failed);
  EXPECT_EQ(entries()[0].note, "アプリを起動できませんでした");
  EXPECT_TRUE(logged("No such file or directory"));
  EXPECT_EQ(cues(SoundCue::failure), 1);
}

TEST_F(DictationLaunchTest, ASearchTakesItsWordsFromTheTimedPiecesAndPauses) {
  // 0.7 s between the two words: a pause the plain text does not show.
  say(VoiceLaunchMode::search, {SpeechRun{"東京", 0.0, 0.5}, SpeechRun{"天気", 1.2, 0.4}});
  ASSERT_TRUE(settle());
  // The gap becomes a space: the first word ends at 0.5 s and the second starts at 1.2 s, so the
  // search and the heard text both read as two words.
  const std::string url = WebSearch::searchURL("東京 天気")->absoluteString();
  EXPECT_EQ(platform.desktop.openedURLs, std::vector<std::string>{url});
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].heard, "東京 天気");
  EXPECT_EQ(entries()[0].text, url);
  EXPECT_EQ(entries()[0].note, localized("Web検索"));
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened));

  forget();
  // Punctuation alone leaves no search words, so the search fails before any address is built or
  // opened.
  say(VoiceLaunchMode::search, {SpeechRun{"。、", std::nullopt, std::nullopt}});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(platform.desktop.openedURLs.empty());
  EXPECT_EQ(controller->lastError(), VoiceLaunchController::description(Failure::missingSearch));
}

TEST_F(DictationLaunchTest, ABrowserInFrontAtThePressGetsTheLinkInANewTab) {
  save("GitHub", "https://github.com/");
  save("田中さんのDM", "https://app.slack.com/client/T0AB12/D0CD34");
  platform.browsers.putInFront(5151, 9, "Chromium");
  struct Case {
    const char* name;
    bool autoLinks;
    VoiceLaunchMode mode;
    const char* phrase;
    const char* opensTab;  // the address, or none when the words are typed
  };
  // The link key opens the tab even with the setting off. Plain dictation needs the setting and
  // either the whole name or the service with the person, as in "Slackで田中"; "田中" alone is part of
  // a name and stays text.
  const Case cases[] = {
      {"link key", false, VoiceLaunchMode::links, "GitHub", "https://github.com/"},
      {"plain dictation of a link's name", true, VoiceLaunchMode::dictation, "GitHub", "https://github.com/"},
      {"plain dictation of a person's direct messages", true, VoiceLaunchMode::dictation, "Slackで田中",
       "https://app.slack.com/client/T0AB12/D0CD34"},
      {"plain dictation with the setting off", false, VoiceLaunchMode::dictation, "GitHub", nullptr},
      {"plain dictation of a part of a name", true, VoiceLaunchMode::dictation, "田中", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    // These two lists belong to the browser route and are not covered by forget.
    flights.clear();
    platform.browsers.requests.clear();
    field->value = "";
    settings->setBrowserVoiceLinksEnabled(c.autoLinks);
    say(c.mode, c.phrase);
    // The browser is noted at the press and must still be held after the release, while the launch
    // is pending. Once the run settles it is given up, so a later run cannot inherit it.
    EXPECT_EQ(controller->browserTarget(),
              (BrowserTabOpener::Target{5151, std::string(BrowserTabOpener::kChrome), 9, std::nullopt, "Chromium"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->browserTarget(), std::nullopt);
    EXPECT_TRUE(platform.desktop.openedURLs.empty());
    if (c.opensTab) {
      // The order is part of the check: the window's frame is asked for before the tab opens, the
      // new tab's button after it. The Chromium window is addressed under the Chrome identifier.
      EXPECT_EQ(platform.browsers.requests, (std::vector<std::string>{"window frame",
                                                                       std::string("com.google.Chrome new tab: ") + c.opensTab,
                                                                       "new tab button"}));
      ASSERT_EQ(flights.size(), 1U);
      EXPECT_EQ(flights[0].start, (ScreenPoint{720, 138}));
      EXPECT_TRUE(field->value->empty());
      EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::opened));
    } else {
      EXPECT_TRUE(platform.browsers.requests.empty());
      EXPECT_EQ(field->value, c.phrase);
    }
  }
}

TEST_F(DictationLaunchTest, WithTheInsertActionTheAddressIsTypedIntoTheField) {
  save("GitHub", "https://github.com/");
  settings->setLinkVoiceAction(LinkVoiceAction::insert);
  field->value = "see old here";
  // Position 4 and length 3 select "old" in "see old here". The address replaces it, and the same
  // word must turn up as the undo text and as the entry's original.
  field->selection = AccessibleTextPort::Range{4, 3};
  say(VoiceLaunchMode::links, "GitHub");
  ASSERT_TRUE(settle());
  EXPECT_EQ(field->value, "see https://github.com/ here");
  EXPECT_TRUE(platform.desktop.openedURLs.empty());
  EXPECT_EQ(controller->lastTranscript(), "https://github.com/");
  ASSERT_TRUE(controller->lastInsert().has_value());
  EXPECT_EQ(controller->lastInsert()->text, "https://github.com/");
  EXPECT_EQ(controller->lastInsert()->undoText, "old");
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::dictation);
  EXPECT_EQ(entries()[0].original, "old");
  EXPECT_EQ(entries()[0].note, localized("URLを入力する"));
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  // Typing the address counts as a use just as opening it does.
  EXPECT_EQ(links->links().at(0).useCount, 1);

  // No text field in front at the press: nothing to type into.
  forget();
  // 4242 is the process of the editor in front. The refused insertion is recorded under the
  // insertion stage with the address kept in the entry, and the use count stays at one.
  platform.fields.removeField(4242);
  say(VoiceLaunchMode::links, "GitHub");
  ASSERT_TRUE(settle());
  const std::string message = *pasteFailureMessage(PasteResult::unsupportedField);
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(message));
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].stage, Stage::insertion);
  EXPECT_EQ(entries()[0].text, "https://github.com/");
  EXPECT_EQ(links->links().at(0).useCount, 1);
}

}  // namespace
}  // namespace koravo::test
