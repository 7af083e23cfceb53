// The dictation session's state machine in virtual time: readiness, press and arming, capture failures
// with their one retry, cancel and Esc, sleep and wake, deferred presses, toggles and stale work.
#include "tests/app/dictation/dictation_fixture.h"

namespace koravo::test {
namespace {

using Kind = HistoryEntry::Kind;
using Stage = HistoryEntry::Stage;
using Code = CaptureError::Code;

// Every test begins with dictation ready. Most tests call the controller's handlers directly
// instead of sending key or recorder events, which lets them choose the exact moment at which
// something happens.
class DictationControllerTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    makeReady();
  }

  // This and captureID() dereference without a check, so they may be called only while a session
  // is running. Tests that need an id after the session may have ended copy it beforehand.
  Uuid activationID() const { return controller->activation()->id; }
  Uuid captureID() const { return *controller->captureID(); }
  // Reports a capture failure for the running capture, as the recorder's failure callback does.
  void failCapture(Code code) { controller->handleCaptureEnded(CaptureError(code), activationID(), captureID()); }
  // The message expected for a code, made by the same description call, so that most tests need
  // not repeat its wording.
  std::string text(Code code) const { return CaptureError(code).description(DisplayLanguage::System); }
};

// ---- readiness and start ---------------------------------------------------------------------------

TEST_F(DictationControllerTest, StartingTwiceForTheSameLocaleInstallsMonitoringOnce) {
  EXPECT_TRUE(controller->isStarted());
  EXPECT_TRUE(platform.keys.installed());
  platform.keys.remove();  // a second start would install again
  controller->start();
  EXPECT_FALSE(platform.keys.installed());
  // The controller still counts as ready: the monitor was removed behind its back, and nothing
  // about permissions or locale changed.
  EXPECT_TRUE(controller->isReady());
}

using DictationReadinessTest = DictationFixture;

// A press while dictation is not ready does nothing at all, as no key is listened for; the log says why,
// once however often the readiness loop starts again.
TEST_F(DictationReadinessTest, OnDeviceJapaneseIsNotReadyButAvalonOrEnglishIs) {
  // Each case differs from another in a single setting: the locale between the first two, the
  // provider between the first and third, and the accessibility bus between the second and fourth.
  // This ties each change in readiness to one cause.
  struct Case {
    const char* name;
    const char* locale;
    SpeechProvider provider;
    bool trusted;
    bool ready;
    std::string why;  // the log's reason while not ready
  };
  const Case cases[] = {
      {"on-device ja-JP: no model here", "ja-JP", SpeechProvider::apple, true, false,
       "on-device speech recognition does not cover ja-JP (choose Avalon with its API key, or English, in the "
       "input settings)"},
      {"on-device en-US", "en-US", SpeechProvider::apple, true, true, ""},
      {"Avalon ja-JP needs no model", "ja-JP", SpeechProvider::avalon, true, true, ""},
      {"accessibility bus off", "en-US", SpeechProvider::apple, false, false, "the accessibility bus is off"},
  };
  const std::string notReady = "[DC] dictation is not ready, the hotkeys stay off: ";
  // As on this desktop: the on-device recognizer knows US English only.
  platform.speech.supported = {"en-US"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->setLocaleIdentifier(c.locale);
    settings->setSpeechProvider(c.provider);
    platform.accessibility.trusted = c.trusted;
    permissions->refresh(c.locale);
    // The answer about the speech model comes later than the refresh. A value here means only that
    // it has come, whichever way it went.
    ASSERT_TRUE(pumpUntil([&] { return permissions->snapshot().speechModel.has_value(); }));
    EXPECT_EQ(permissions->snapshot().isReady(), c.ready);
    // The log runs on through all cases, so lines are counted as a difference.
    const int before = loggedCount(notReady);
    controller->start();
    // The second call stands for the readiness loop coming round again; the reason must not be
    // logged twice.
    controller->start();
    EXPECT_EQ(controller->isReady(), c.ready);
    EXPECT_EQ(platform.keys.installed(), c.ready);
    EXPECT_EQ(loggedCount(notReady) - before, c.ready ? 0 : 1);
    if (!c.ready) {
      EXPECT_TRUE(logged(notReady + c.why)) << testing::PrintToString(logLines());
    }
    pressAndHold();
    EXPECT_EQ(controller->state(), c.ready ? State::arming : State::idle);
    if (!c.ready) {
      EXPECT_TRUE(platform.cues.played.empty()) << "no cue for a press that is not taken";
    }
    // The same controller serves the next case, so the session, the held key, the monitoring and
    // the played cues are all cleared away.
    endAnySession();
    liftKey();
    controller->stop();
    platform.cues.played.clear();
  }
}

// Lost readiness takes effect in two steps. During a recording start() only notes it and leaves
// the key monitor in place, so the key can still end the recording; the monitor goes with the next
// start() at idle.
TEST_F(DictationControllerTest, LosingReadinessDuringARecordingLetsItFinish) {
  ASSERT_TRUE(startRecording());
  platform.accessibility.trusted = false;
  permissions->refresh("en-US");
  controller->start();
  EXPECT_FALSE(controller->isReady());
  EXPECT_EQ(controller->state(), State::recording);
  EXPECT_TRUE(platform.keys.installed());
  controller->discardRecording();
  ASSERT_TRUE(settle());
  controller->start();  // idle now: dictation stops
  EXPECT_FALSE(platform.keys.installed());
}

TEST_F(DictationControllerTest, ShortcutRecordingTurnsHotkeysOffAndIgnoresKeysBrieflyAfter) {
  preferences->setRecordingShortcut(true);
  EXPECT_FALSE(controller->hotkeys().isEnabled);
  preferences->setRecordingShortcut(false);
  EXPECT_TRUE(controller->hotkeys().isEnabled);
  // The hotkeys are enabled again at once, but keys are ignored for another 500 ms. Otherwise the
  // keys just pressed as the new shortcut could themselves start a dictation.
  EXPECT_EQ(controller->hotkeys().suppressUntil, scheduler.now() + 500ms);
}

TEST_F(DictationControllerTest, BusyFollowsTheStateAndShortcutsCannotBeSavedMeanwhile) {
  EXPECT_FALSE(preferences->isBusy());
  ASSERT_TRUE(startRecording());
  EXPECT_TRUE(preferences->isBusy());
  // save() refuses by returning a message, here that changes have to wait until audio processing
  // is over.
  EXPECT_EQ(preferences->save(preferences->assignments()), "音声処理が終わってから変更してください");
  feed(0.2F);
  hear("done");
  ASSERT_TRUE(releaseAndFinish());
  EXPECT_FALSE(preferences->isBusy());
  // The whole list is compared, so a repeated or additional state change would fail as well.
  EXPECT_EQ(states, (std::vector<State>{State::arming, State::recording, State::processing, State::idle}));
}

// ---- press and arming ------------------------------------------------------------------------------

TEST_F(DictationControllerTest, PressIsRefusedWhileHistoryRetranscriptionHoldsTheRecognizer) {
  // The recognizer has one holder at a time. While history holds the token the press cannot get
  // it, and the user gets a message and the failure cue instead of an arming session.
  const auto token = services->access.acquire(SpeechRecognitionAccess::Owner::history);
  ASSERT_TRUE(token);
  pressAndHold();
  EXPECT_EQ(controller->state(), State::idle);
  EXPECT_EQ(controller->lastError(), "音声処理中です。履歴の再書き起こしが終わるか、取り消してから話してください");
  EXPECT_EQ(cues(SoundCue::failure), 1);
  services->access.release(*token);
}

TEST_F(DictationControllerTest, RecordingStartsWhenPreparedAndConfirmedInEitherOrder) {
  // Confirmed first: recording begins when the preparation ends.
  ASSERT_TRUE(startRecording());
  EXPECT_TRUE(controller->hudVisible());
  // The state is already recording, but the HUD goes on showing preparation until samples arrive.
  EXPECT_EQ(controller->hudStatus(), HUDStatus::preparing(HUDMode::dictation));  // no audio yet
  controller->discardRecording();
  ASSERT_TRUE(settle());

  // Prepared first: recording begins at the hold confirmation.
  holdKey();
  // A press without beginPushToTalk() is a hold not yet confirmed, so the attempt stays in arming
  // even when its preparation is done.
  controller->handlePress(true, std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return controller->activation() && controller->activation()->isPrepared; }));
  EXPECT_EQ(controller->state(), State::arming);
  controller->beginPushToTalk();
  EXPECT_EQ(controller->state(), State::recording);
  // Nothing has been fed yet; the line says that the microphone is still silent and the start
  // sound is held back.
  EXPECT_TRUE(logged("[DC] マイクがまだ無音。開始音を待たせる"));
}

// The recognizer keeps what it learns of a microphone with that microphone: it is told the one the
// capture records from, the default input as it was when the capture opened it, by its persistent id.
TEST_F(DictationControllerTest, TheRecognizerIsToldTheMicrophoneTheCaptureRecordsFrom) {
  // Both devices are present all the time and only the default changes. The second round expects a
  // different id, so one remembered from the first round would be caught.
  platform.audio.setDevices({{41, "built-in-mic", "Built-in Microphone"}, {77, "usb-headset", "USB Headset"}});
  for (const auto& [number, uid] : {std::pair<uint32_t, std::string>{77, "usb-headset"}, {41, "built-in-mic"}}) {
    SCOPED_TRACE(uid);
    // The default input is this one now: a new engine records from it.
    platform.audio.setRoute(RouteIdentity{number, 52});
    // The engine reports a device number, while the recognizer has to be told the persistent id
    // that belongs to it: 77 becomes "usb-headset".
    platform.audio.scriptNextEngine([number = number](FakeAudioEngine& engine) { engine.setCurrentDevice(number); });
    ASSERT_TRUE(startRecording());
    feed(0.2F);
    const auto session = platform.speech.lastSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return session->inputDevice() == uid; })) << "told \"" << session->inputDevice() << "\"";
    controller->discardRecording();
    ASSERT_TRUE(settle());
  }
}

TEST_F(DictationControllerTest, PressRemembersTargetSelectionAndMode) {
  // All three characters are selected, range 0 to 3. The selection turns the HUD to edit, while
  // the launch mode stays dictation, as the log line below shows.
  platform.accessibility.field = FocusedTextField{"abc", "abc", Utf16Range{0, 3}, 3, false};
  pressAndHold();
  EXPECT_EQ(controller->pendingAppName(), "Editor");
  EXPECT_EQ(controller->pendingSelection(), ScreenContextReader::Selection::selected("abc"));
  EXPECT_EQ(controller->hudMode(), HUDMode::edit);
  EXPECT_TRUE(logged("[DC] 押下時: アプリ=Editor 選択=あり（3 字） モード=dictation"));
  EXPECT_TRUE(controller->hasRecognitionToken());
  EXPECT_EQ(services->access.owner(), SpeechRecognitionAccess::Owner::dictation);
}

// No handleRelease() is called, so the controller has to find out from the key itself that nobody
// is holding it. The attempt then leaves no outcome and no history entry, and the recognizer's
// token goes back.
TEST_F(DictationControllerTest, ReleaseMissedDuringPreparationAbandonsTheAttempt) {
  holdKey();
  controller->handlePress(true, std::nullopt);
  liftKey();  // the key came up but no release was reported
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->hudOutcome(), std::nullopt);
  EXPECT_TRUE(entries().empty());
  EXPECT_FALSE(controller->hasRecognitionToken());
  EXPECT_EQ(services->access.owner(), std::nullopt);
}

// Each case breaks the hardware and presses once. A retryable failure gets one more attempt after
// kRetryDelay, while a denied permission ends the session at once. Where one failing start is
// meant, the hardware is mended between the two attempts.
TEST_F(DictationControllerTest, CaptureStartFailuresRetryOnceForRetryableKinds) {
  struct Case {
    const char* name;
    int failingStarts;
    std::function<void(FakeAudioHardware&)> breakHardware;
    bool retried;
    std::optional<std::string> message;  // none: recording starts
  };
  // The script applies to the next engine only, so it has to be set again for the second attempt
  // to fail as well. The zero rate and the denied permission stay until they are reset.
  const auto engineRefuses = [](FakeAudioHardware& h) {
    h.scriptNextEngine([](FakeAudioEngine& e) { e.setStartError("device busy"); });
  };
  const auto zeroHertz = [](FakeAudioHardware& h) { h.setEngineFormat({0, 1, SampleFormat::float32, false, 0}); };
  const Case cases[] = {
      {"engine refuses once, then starts", 1, engineRefuses, true, std::nullopt},
      {"engine refuses twice", 2, engineRefuses, true, "録音を始められませんでした（マイクを開けませんでした）"},
      {"invalid format twice", 2, zeroHertz, true, CaptureError(Code::invalidFormat).description(DisplayLanguage::System)},
      {"permission denied: no retry", 1, [](FakeAudioHardware& h) { h.setPermission(false); }, false,
       CaptureError(Code::permissionDenied).description(DisplayLanguage::System)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services->clearLog();
    platform.cues.played.clear();
    history->clear();
    c.breakHardware(platform.audio);
    pressAndHold();
    // The first attempt ends in one of two ways: a retry is announced, or the state leaves arming
    // because there will be none. Waiting for either keeps the hardware from being mended before
    // the attempt has failed.
    ASSERT_TRUE(pumpUntil([&] { return loggedCount("capture preparation retry") > 0 || controller->state() != State::arming; }));
    // The first attempt is over; the audio comes back unless it is meant to fail again.
    if (c.failingStarts == 1) {
      platform.audio.setPermission(true);
      platform.audio.setEngineFormat({48000, 1, SampleFormat::float32, false, 0});
    } else {
      c.breakHardware(platform.audio);
    }
    // The delay runs in virtual time, so the retry cannot happen before this call.
    advance(DictationController::kRetryDelay);
    ASSERT_TRUE(pumpUntil([&] { return controller->state() != State::arming; }));
    EXPECT_EQ(loggedCount("capture preparation retry"), c.retried ? 1 : 0);
    if (!c.message) {
      EXPECT_EQ(controller->state(), State::recording);
      controller->discardRecording();
      ASSERT_TRUE(settle());
      continue;
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->lastError(), c.message);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(*c.message));
    EXPECT_EQ(cues(SoundCue::failure), 1);
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].kind, Kind::failed);
    EXPECT_EQ(entries()[0].stage, Stage::microphone);
    EXPECT_EQ(entries()[0].note, c.message);
    EXPECT_EQ(services->access.owner(), std::nullopt);
    // Mends the hardware for the next case, since both settings outlast the session.
    platform.audio.setPermission(true);
    platform.audio.setEngineFormat({48000, 1, SampleFormat::float32, false, 0});
  }
}

// ---- capture failures while arming or recording ----------------------------------------------------

TEST_F(DictationControllerTest, NoBuffersBeforeAnyAudioRestartsInPlaceOnceThenFails) {
  ASSERT_TRUE(startRecording());
  const Uuid activation = activationID();
  // No buffer for 2 s: the recorder's watchdog reports it.
  advance(2s);
  ASSERT_TRUE(pumpUntil([&] { return controller->retryCount() == 1; }));
  // An unchanged activation id shows that the session was kept and only its capture was started
  // again.
  EXPECT_EQ(activationID(), activation);
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }));  // resumed without a press
  // The retry is used up, so another 2 s without a buffer ends the session.
  advance(2s);
  ASSERT_TRUE(settle());
  const std::string message = text(Code::noBuffers);
  EXPECT_EQ(controller->lastError(), message);
  EXPECT_EQ(cues(SoundCue::failure), 1);
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].stage, Stage::microphone);
  EXPECT_EQ(entries()[0].note, message);
  EXPECT_EQ(services->access.owner(), std::nullopt);
  EXPECT_FALSE(controller->hasTranscriber());
}

// Once samples have arrived a failure is not retried: the retry count stays 0 and the session
// ends. The history entry keeps the partial words, both as heard and as text, together with the
// audio.
TEST_F(DictationControllerTest, FailureAfterAudioEndsTheSessionWithTheWordsSoFar) {
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear("so far");
  // The fed samples reach the controller a little later. A failure reported before that would be
  // one without audio, which the test above shows being retried.
  ASSERT_TRUE(pumpUntil([&] { return controller->hasPCM(); }));
  failCapture(Code::configurationChanged);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->retryCount(), 0);
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::failed);
  EXPECT_EQ(entries()[0].heard, "so far");
  EXPECT_EQ(entries()[0].text, "so far");
  EXPECT_TRUE(entries()[0].hasAudio);
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(text(Code::configurationChanged)));
}

// Reports carry the id of their capture, and some also that of the activation. Where a report has
// both, the cases pair one right id with one foreign id, so a handler that compared only one of
// them would be caught.
TEST_F(DictationControllerTest, StaleReportsChangeNothing) {
  ASSERT_TRUE(startRecording());
  const Uuid activation = activationID();
  const Uuid capture = captureID();
  const Uuid other = Uuid::random();
  struct Case {
    const char* name;
    std::function<void()> report;
  };
  const Case cases[] = {
      {"partial text of another capture", [&] { controller->handlePartialText("stale", activation, other); }},
      {"partial text of another activation", [&] { controller->handlePartialText("stale", other, capture); }},
      {"level of another capture", [&] { controller->handleLevel(0.5F, other); }},
      {"samples of another capture", [&] { controller->handlePCMArrived(other); }},
      {"failure of another activation",
       [&] { controller->handleCaptureEnded(CaptureError(Code::noBuffers), other, capture); }},
      {"failure of another capture",
       [&] { controller->handleCaptureEnded(CaptureError(Code::noBuffers), activation, other); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.report();
    // The full set is checked after every report, not just the value it aims at, so a side effect
    // elsewhere would show too.
    EXPECT_EQ(controller->partialText(), "");
    EXPECT_EQ(controller->audioLevel(), 0.0F);
    EXPECT_FALSE(controller->hasPCM());
    EXPECT_FALSE(controller->heardVoice());
    EXPECT_EQ(controller->state(), State::recording);
    EXPECT_EQ(controller->captureFailure(), std::nullopt);
  }
  // A second failure of the same capture counts once.
  feed(0.2F);
  failCapture(Code::configurationChanged);
  // Both ids are right this time, and the copies from above are used because the first failure has
  // already been handled. The first code has to remain the reported one.
  controller->handleCaptureEnded(CaptureError(Code::noBuffers), activation, capture);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->lastError(), text(Code::configurationChanged));
  EXPECT_EQ(entries().size(), 1U);
}

TEST_F(DictationControllerTest, VoiceCountsAboveMinus48Decibels) {
  const struct {
    float level;
    bool voice;
  } cases[] = {{0.004F, true}, {0.0039F, false}, {0.0F, false}, {1.0F, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(DictationController::isVoiceLevel(c.level), c.voice);
  }
  ASSERT_TRUE(startRecording());
  // Text made of blanks is stored as it is but does not count as voice; the level reported after
  // it does.
  controller->handlePartialText("   ", activationID(), captureID());
  EXPECT_EQ(controller->partialText(), "   ");
  EXPECT_FALSE(controller->heardVoice());
  controller->handleLevel(0.004F, captureID());
  EXPECT_TRUE(controller->heardVoice());
}

// ---- timers and the start cue ----------------------------------------------------------------------

TEST_F(DictationControllerTest, SilenceFor2Point5SecondsShowsNoVoiceOnce) {
  ASSERT_TRUE(startRecording());
  record(2400ms, 0.0F);  // silent samples keep the capture alive
  EXPECT_FALSE(controller->noVoiceYet());
  // 2400 + 100 ms reaches the 2.5 s exactly. The loud samples further down take the notice back.
  record(100ms, 0.0F);
  EXPECT_TRUE(controller->noVoiceYet());
  EXPECT_EQ(controller->hudStatus(), HUDStatus::noVoice(HUDMode::dictation));
  EXPECT_EQ(loggedCount("[DC] 録音を始めて 2.5 秒、声が届いていない"), 1);
  feed(0.3F);
  EXPECT_FALSE(controller->noVoiceYet());
  EXPECT_EQ(controller->hudStatus(), HUDStatus::listening(HUDMode::dictation));
}

// The cue normally needs both samples and a live microphone. With silent samples it comes when
// kStartCueWait has run out instead, and the loud samples after that must not play it a second
// time.
TEST_F(DictationControllerTest, StartCueWaitsForSamplesAndALiveMicrophone) {
  ASSERT_TRUE(startRecording());
  EXPECT_EQ(cues(SoundCue::start), 0);
  feed(0.0F);  // samples, but a silent microphone is not live yet
  EXPECT_EQ(cues(SoundCue::start), 0);
  advance(DictationController::kStartCueWait);  // the wait plays it once samples flow
  EXPECT_EQ(cues(SoundCue::start), 1);
  feed(0.5F);
  EXPECT_EQ(cues(SoundCue::start), 1);
}

// ---- cut short --------------------------------------------------------------------------------------

TEST_F(DictationControllerTest, CutsWhileArmingEndWithoutOutcomeOrHistory) {
  // Only the released key counts as a discarded tap; Esc and sleep end the attempt in the same way
  // but are not taps.
  struct Case {
    const char* name;
    std::function<void(DictationControllerTest&)> cut;
    bool discardedTap;
  };
  const Case cases[] = {
      {"held key released", [](DictationControllerTest& t) { t.release(); }, true},
      {"Esc", [](DictationControllerTest& t) { t.controller->discardRecording(); }, false},
      {"sleep", [](DictationControllerTest& t) { t.controller->setInputMonitoringActive(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    holdKey();
    controller->handlePress(true, std::nullopt);
    // Makes sure that the cut meets arming and not a later state, where words or a history entry
    // could be kept.
    ASSERT_EQ(controller->state(), State::arming);
    c.cut(*this);
    EXPECT_EQ(controller->discardedTap(), c.discardedTap);
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->hudOutcome(), std::nullopt);
    EXPECT_FALSE(controller->hudVisible());
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(cues(SoundCue::failure), 0);
    EXPECT_EQ(services->access.owner(), std::nullopt);
    EXPECT_EQ(controller->partialText(), "");
    // Run after every case, though only the sleep case turned monitoring off; the next press needs
    // it on.
    controller->setInputMonitoringActive(true);
    liftKey();
  }
  EXPECT_TRUE(logged("[DC] input monitoring suspended"));
  EXPECT_TRUE(logged("[DC] input monitoring recovered"));
}

TEST_F(DictationControllerTest, EscWhileRecordingKeepsTheWordsAsACancelledEntry) {
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear("never mind");
  controller->discardRecording();
  // Esc does not go straight to idle: the words and the audio are still collected for the history
  // entry.
  EXPECT_EQ(controller->state(), State::processing);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(logged("[DC] Esc で録音を捨てた"));
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::cancelled);
  EXPECT_EQ(entries()[0].heard, "never mind");
  EXPECT_TRUE(entries()[0].hasAudio);
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
  // The words go to history only and are not typed.
  EXPECT_TRUE(field->value->empty());
  // The outcome stays on the HUD for 0.6 s.
  EXPECT_TRUE(controller->hudVisible());
  advance(599ms);
  EXPECT_TRUE(controller->hudVisible());
  advance(1ms);
  EXPECT_FALSE(controller->hudVisible());
}

// Sleep is reported with the same code as a changed audio configuration. The words heard so far go
// to history and not into the field, and the key monitor is removed for the sleep and installed
// again on waking.
TEST_F(DictationControllerTest, SleepWhileRecordingEndsAsAFailedCapture) {
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear("half a sentence");
  controller->setInputMonitoringActive(false);
  ASSERT_TRUE(settle());
  const std::string message = text(Code::configurationChanged);
  EXPECT_EQ(controller->lastError(), message);
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].heard, "half a sentence");
  EXPECT_TRUE(field->value->empty());
  EXPECT_FALSE(platform.keys.installed());
  controller->setInputMonitoringActive(true);
  EXPECT_TRUE(platform.keys.installed());
}

// What decides is whether the session still being processed heard anything. With words on their
// way a new press is refused with a message; with none, the press is remembered and started after
// the teardown.
TEST_F(DictationControllerTest, PressDuringProcessingIsRefusedOrDeferred) {
  // Voice was heard: the busy text.
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear("words");
  release();
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::processing; }));
  holdKey();
  controller->handlePress(true, std::nullopt);
  EXPECT_EQ(controller->lastError(), "音声処理中です。処理が終わってから話してください");
  EXPECT_FALSE(controller->waitingToRestartMicrophone());
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->state(), State::idle);

  // Nothing heard: the press waits for the teardown and starts by itself while the key is held.
  ASSERT_TRUE(startRecording());
  // This recording was given neither samples nor words, so the release leaves nothing to deliver.
  liftKey();
  controller->handleRelease();
  // The key goes down again along with the press, because a deferred press is dropped if the key
  // is up when its turn comes, as the next test shows.
  holdKey();
  controller->handlePress(true, std::nullopt);
  EXPECT_TRUE(controller->waitingToRestartMicrophone());
  EXPECT_EQ(controller->hudStatus(), HUDStatus::preparing(HUDMode::dictation));
  EXPECT_TRUE(logged("[DC] new press waiting for failed/cancelled microphone teardown"));
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::arming; }));
  EXPECT_FALSE(controller->waitingToRestartMicrophone());
  controller->beginPushToTalk();
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }));
}

// After a failed capture the press is deferred even though audible samples had arrived, unlike the
// refusal in the test above.
TEST_F(DictationControllerTest, DeferredPressAfterAFailedCaptureNeedsTheKeyStillDown) {
  for (const bool stillHeld : {true, false}) {
    SCOPED_TRACE(stillHeld);
    ASSERT_TRUE(startRecording());
    feed(0.2F);
    failCapture(Code::conversionFailed);
    controller->handlePress(true, std::nullopt);  // the user presses again at once
    EXPECT_TRUE(controller->waitingToRestartMicrophone());
    if (!stillHeld) liftKey();
    ASSERT_TRUE(pumpUntil([&] { return controller->state() != State::processing; }));
    // Runs what is still queued, so a restart that should not happen would show before the state
    // is compared.
    pump();
    EXPECT_EQ(controller->state(), stillHeld ? State::arming : State::idle);
    endAnySession();
    liftKey();
  }
}

// ---- hands-free and launch toggles ----------------------------------------------------------------

TEST_F(DictationControllerTest, DoubleTapStartsHandsFreeAfterTheFirstTapsTeardown) {
  // The taps and the toggle are called by hand in the order a double tap produces them. The toggle
  // arrives while the first tap is still being torn down, so its mode is kept as pending and the
  // recording starts once that is over.
  holdKey();
  controller->handlePress(true, std::nullopt);  // first tap
  release();
  holdKey();
  controller->handlePress(true, std::nullopt);  // second tap, deferred
  release();
  controller->toggleRecording(VoiceLaunchMode::dictation);
  EXPECT_EQ(controller->pendingHandsFreeMode(), VoiceLaunchMode::dictation);
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }));
  // A hands-free session runs with no key held; what ends it here is the next toggle.
  EXPECT_FALSE(controller->holdingKey());
  EXPECT_TRUE(controller->hotkeys().isHandsFreeActive);
  feed(0.2F);
  hear("hands free");
  controller->toggleRecording(VoiceLaunchMode::dictation);  // the next double tap stops and delivers
  ASSERT_TRUE(settle());
  EXPECT_EQ(field->value, "hands free");
}

// Here the events go through the key monitor, so the double tap is recognized from key times: 100
// ms down, 50 ms up, 40 ms down.
TEST_F(DictationControllerTest, DoubleTapWhoseLastReleaseWaitsThroughARecoveryTickStartsHandsFree) {
  // The event the key monitor makes of right Alt moving now; the key moves with it.
  const auto rightAlt = [&](bool down) {
    // Moves the key itself as well as making the event, since the controller can look at both and
    // they have to agree.
    down ? holdKey() : liftKey();
    const ModifierFlags flags = down ? modifierDeviceBit(keycode::rightOption).value_or(0) : 0;
    return KeyEvent{KeyEvent::Type::flagsChanged, keycode::rightOption, flags, scheduler.now(), false};
  };
  advance(1s);  // past the keys ignored right after the shortcuts were applied
  platform.keys.deliver(rightAlt(true));
  advance(100ms);
  platform.keys.deliver(rightAlt(false));
  advance(50ms);
  platform.keys.deliver(rightAlt(true));
  advance(40ms);
  // The main thread is busy: the second release is still on its way through a whole recovery interval.
  platform.keys.inFlight.push_back(rightAlt(false));
  // During this interval the key is already up while its release has not arrived. If the recovery
  // tick took that for a lost release and ended the tap itself, the late event could no longer
  // complete the double tap.
  advance(HotkeyController::recoveryInterval);
  platform.keys.deliverInFlight();
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::recording; }));
  EXPECT_TRUE(controller->hotkeys().isHandsFreeActive);
  feed(0.2F);
  hear("hands free");
  controller->toggleRecording(VoiceLaunchMode::dictation);
  ASSERT_TRUE(settle());
  EXPECT_EQ(field->value, "hands free");
}

// A second toggle while the first is still pending takes it back instead of queueing another, so
// nothing starts after the teardown.
TEST_F(DictationControllerTest, TripleTapWithdrawsThePendingToggle) {
  holdKey();
  controller->handlePress(true, std::nullopt);
  release();
  controller->toggleRecording(VoiceLaunchMode::dictation);
  controller->toggleRecording(VoiceLaunchMode::dictation);
  EXPECT_EQ(controller->pendingHandsFreeMode(), std::nullopt);
  ASSERT_TRUE(settle());
  pump();
  EXPECT_EQ(controller->state(), State::idle);
}

TEST_F(DictationControllerTest, TogglesAgainstARunningSession) {
  // A launch toggle does not stop a push-to-talk dictation.
  ASSERT_TRUE(startRecording());
  controller->toggleRecording(VoiceLaunchMode::apps);
  // Lets queued work run first, so a stop that the launch toggle had wrongly set off would show in
  // the state.
  pump();
  EXPECT_EQ(controller->state(), State::recording);
  // The hands-free toggle stops and delivers it.
  feed(0.2F);
  hear("stop here");
  controller->toggleRecording(VoiceLaunchMode::dictation);
  ASSERT_TRUE(settle());
  EXPECT_EQ(field->value, "stop here");

  // A second toggle while the toggled session still arms cancels it without an outcome.
  controller->toggleRecording(VoiceLaunchMode::dictation);
  EXPECT_EQ(controller->state(), State::arming);
  controller->toggleRecording(VoiceLaunchMode::dictation);
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->hudOutcome(), std::nullopt);
  // Still the one entry of the dictation delivered above; the cancelled session added none.
  EXPECT_EQ(entries().size(), 1U);
}

// The recording goes on, but the selection and context taken for the dictation are dropped, since
// they do not belong to the new mode. A switch is taken only from dictation to a launch mode.
TEST_F(DictationControllerTest, CaptureModeChangeSwitchesARunningDictation) {
  platform.accessibility.field = FocusedTextField{"abc", "abc", Utf16Range{0, 3}, 3, false};
  ASSERT_TRUE(startRecording());
  controller->changeCaptureMode(VoiceLaunchMode::links);
  EXPECT_EQ(controller->launchMode(), VoiceLaunchMode::links);
  EXPECT_EQ(controller->hudMode(), HUDMode::links);
  EXPECT_EQ(controller->pendingSelection(), ScreenContextReader::Selection::none());
  EXPECT_EQ(controller->pendingContext(), std::nullopt);
  EXPECT_TRUE(logged("[DC] 同じ録音でモード切り替え: links"));
  controller->changeCaptureMode(VoiceLaunchMode::apps);  // from one launch mode to another: ignored
  EXPECT_EQ(controller->launchMode(), VoiceLaunchMode::links);
}

// ---- onboarding and the key typed after an insertion -----------------------------------------------

TEST_F(DictationControllerTest, OnboardingDecidesWhatAPressDoes) {
  int begun = 0;
  std::vector<std::string> received;
  // The trial target takes the place of the text field: one callback when the trial begins,
  // another with the finished text.
  const DictationController::TrialTarget target{Uuid::random(), [&] { ++begun; },
                                                [&](const std::string& text) { received.push_back(text); }};
  std::optional<DictationController::OnboardingCapture> answer = DictationController::OnboardingCapture::blocked();
  // The callback reads answer by reference, so assigning a new value below changes what the next
  // press is told.
  controller->onboardingCapture = [&] { return answer; };

  pressAndHold();
  EXPECT_EQ(controller->state(), State::idle);
  EXPECT_EQ(services->access.owner(), std::nullopt);  // the token went back at once

  answer = DictationController::OnboardingCapture::trial(target);
  controller->toggleRecording(VoiceLaunchMode::apps);  // no launch modes during onboarding
  EXPECT_EQ(controller->state(), State::idle);

  ASSERT_TRUE(dictate("my first words"));
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(received, std::vector<std::string>{"my first words"});
  // The text reached the trial target alone, so the field, the history and the HUD must show no
  // trace of it.
  EXPECT_TRUE(field->value->empty());
  EXPECT_TRUE(entries().empty());
  EXPECT_FALSE(controller->hudVisible());
}

// The time counts from the insertion, not from the key before. The first key comes at 500 ms and
// is not noted; the second comes at 500 + 1000 = 1500 ms and is.
TEST_F(DictationControllerTest, KeysTypedMoreThanASecondAfterAnInsertionAreNoted) {
  ASSERT_TRUE(dictate("typed"));
  advance(500ms);
  controller->noteKeyTyped();
  EXPECT_FALSE(controller->lastInsert()->typedAfter);
  advance(1000ms);
  controller->noteKeyTyped();
  EXPECT_TRUE(controller->lastInsert()->typedAfter);
}

}  // namespace
}  // namespace koravo::test
