// Release to delivery in virtual time: the order of consumers, the staleness checks, empty results, the
// Avalon step and plain delivery with its send key, undo record and history entry.
#include "tests/app/dictation/dictation_fixture.h"

#include "KoravoCore/settings/send_key.h"
#include "KoravoCore/speech/avalon_request.h"
#include "app/insertion/paste_result.h"
#include "tests/support/scripted_http_server.h"

#include <filesystem>
#include <fstream>

namespace koravo::test {
namespace {

using Kind = HistoryEntry::Kind;
using Stage = HistoryEntry::Stage;

// Supplies a controller that is ready to record. The tests go through start, sound, words, release
// and settle, either in one call to dictate or step by step where something has to happen in
// between.
class DictationReleaseTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    makeReady();
  }
};

TEST_F(DictationReleaseTest, PlainDictationIsTypedRecordedAndRemembered) {
  ASSERT_TRUE(dictate("hello world"));
  EXPECT_EQ(field->value, "hello world");
  ASSERT_EQ(entries().size(), 1U);
  const HistoryEntry& entry = entries().front();
  EXPECT_EQ(entry.kind, Kind::dictation);
  EXPECT_EQ(entry.heard, "hello world");
  EXPECT_EQ(entry.text, "hello world");
  EXPECT_EQ(entry.app, "Editor");
  EXPECT_EQ(entry.note, std::nullopt);
  // The entry keeps both the recording and its timing, even though the delivery succeeded.
  EXPECT_TRUE(entry.hasAudio);
  ASSERT_TRUE(entry.timing.has_value());
  EXPECT_EQ(controller->lastTranscript(), "hello world");
  ASSERT_TRUE(controller->lastInsert().has_value());
  EXPECT_EQ(controller->lastInsert()->text, "hello world");
  EXPECT_FALSE(controller->lastInsert()->sent);
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  EXPECT_EQ(cues(SoundCue::inserted), 1);
  // A finished run must leave nothing behind: no recognition token and no owner of the shared
  // access.
  EXPECT_FALSE(controller->hasRecognitionToken());
  EXPECT_EQ(services->access.owner(), std::nullopt);
}


TEST_F(DictationReleaseTest, PlainDeliveryFormatsTypesSendsAndRecordsEachCase) {
  using fake::FakeKeyPoster;
  // A row gives a change to the settings, the spoken words, and the text, key strokes and note
  // expected from them. An empty setUp means that the defaults set at the head of the loop apply.
  struct Case {
    const char* name;
    std::function<void(DictationReleaseTest&)> setUp;
    const char* spoken;
    const char* typed;
    std::vector<FakeKeyPoster::Stroke> keys;
    bool sent;
    std::optional<std::string> note;
  };
  const std::uint64_t command = event_flags::command;
  // In the voiced case "了解です、送信して" loses its command, and the comma before it becomes a full stop,
  // giving "了解です。" and one Command-Return. With the command switched off the same words are typed
  // whole and no key is posted.
  const Case cases[] = {
      {"fast mode, nothing sent", nullptr, "plain words", "plain words", {}, false, std::nullopt},
      {"formatted mode without a language model types the rule text",
       [](DictationReleaseTest& t) { t.settings->setMode(TranscriptionMode::formatted); }, "um, plain words",
       "plain words", {}, false, std::nullopt},
      {"send key after every insertion",
       [](DictationReleaseTest& t) { t.settings->setPressSendKeyAfterInsert(true); }, "and go", "and go",
       {{keycode::returnKey, command}}, true, "送信した"},
      {"plain Return as the send key",
       [](DictationReleaseTest& t) {
         t.settings->setPressSendKeyAfterInsert(true);
         t.settings->setSendKey(SendKey::return_);
       },
       "and go", "and go", {{keycode::returnKey, 0}}, true, "送信した"},
      {"voiced send command in Japanese",
       [](DictationReleaseTest& t) { t.settings->setLocaleIdentifier("ja-JP"); }, "了解です、送信して", "了解です。",
       {{keycode::returnKey, command}}, true, "送信した"},
      {"send command off: the phrase is typed",
       [](DictationReleaseTest& t) {
         t.settings->setLocaleIdentifier("ja-JP");
         t.settings->setSendOnVoiceCommand(false);
       },
       "了解です、送信して", "了解です、送信して", {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so every setting a row may change is put back first. Otherwise
    // the send key switched on by the third row would still be pressed in the later ones.
    settings->setLocaleIdentifier("en-US");
    settings->setSendOnVoiceCommand(true);
    settings->setPressSendKeyAfterInsert(false);
    settings->setSendKey(SendKey::commandReturn);
    settings->setMode(TranscriptionMode::fast);
    history->clear();
    services->clearLog();
    platform.poster.posted.clear();
    platform.cues.played.clear();
    field->value = "";
    field->selection = fake::FakeAccessibleText::Range{0, 0};

    ASSERT_TRUE(startRecording());
    if (c.setUp) c.setUp(*this);  // the language is read again at the release
    feed(0.2F);
    hear(c.spoken);
    ASSERT_TRUE(releaseAndFinish());

    EXPECT_EQ(field->value, c.typed);
    EXPECT_EQ(platform.poster.posted, c.keys);
    ASSERT_EQ(entries().size(), 1U);
    const HistoryEntry& entry = entries()[0];
    EXPECT_EQ(entry.kind, Kind::dictation);
    EXPECT_EQ(entry.heard, c.spoken);
    EXPECT_EQ(entry.text, c.typed);
    EXPECT_EQ(entry.note, c.note);
    ASSERT_TRUE(entry.timing.has_value());
    // All three phases must have been measured, also in fast mode. The next check sets the total
    // against recognition plus insertion and leaves formatting out of the sum.
    EXPECT_TRUE(entry.timing->recognize && entry.timing->format && entry.timing->insert);
    EXPECT_GE(entry.timing->total, *entry.timing->recognize + *entry.timing->insert);
    ASSERT_TRUE(controller->lastInsert().has_value());
    EXPECT_EQ(controller->lastInsert()->text, c.typed);
    EXPECT_EQ(controller->lastInsert()->undoText, "");
    // With no model answer there is nothing to revert to: the rule text is itself what was typed,
    // so the undo record has no unformatted version, even in formatted mode.
    EXPECT_EQ(controller->lastInsert()->unformatted, std::nullopt);
    EXPECT_EQ(controller->lastInsert()->sent, c.sent);
    EXPECT_FALSE(controller->lastInsert()->typedAfter);
    EXPECT_EQ(cues(SoundCue::sent), c.sent ? 1 : 0);
    // One sound per delivery: the sent cue takes the place of the inserted cue and is not played
    // in addition to it.
    EXPECT_EQ(cues(SoundCue::inserted), c.sent ? 0 : 1);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(c.sent ? HUDOutcome::Kind::sent : HUDOutcome::Kind::inserted));
    EXPECT_TRUE(logged("[DC] 離してから挿入まで "));
    EXPECT_TRUE(logged(settings->mode() == TranscriptionMode::fast ? "ms / Fast）" : "ms / Formatted）"));
  }
}

TEST_F(DictationReleaseTest, RefusedDeliveryIsNotCountedAsInserted) {
  struct Case {
    const char* name;
    std::function<void(DictationReleaseTest&)> breakDesktop;
    PasteResult result;
  };
  // In the first case another process is in front and activation no longer brings the editor back,
  // so the target cannot be reached. In the second the target is reachable, but accessibility is
  // not granted.
  const Case cases[] = {
      {"target never comes to the front",
       [](DictationReleaseTest& t) {
         t.platform.front.setActivationBringsToFront(false);
         t.platform.front.setFront(FrontApp{777, std::string("org.example.Other"), "Other", 9});
       },
       PasteResult::notFrontmost},
      {"accessibility switched off", [](DictationReleaseTest& t) { t.platform.fields.trusted = false; },
       PasteResult::accessibilityDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(startRecording());
    // The desktop breaks after the recording has begun, so the start succeeds and the fault shows
    // at delivery.
    c.breakDesktop(*this);
    feed(0.2F);
    hear("keep me");
    ASSERT_TRUE(releaseAndFinish());
    const std::string message = *pasteFailureMessage(c.result);
    EXPECT_TRUE(field->value->empty());
    EXPECT_EQ(controller->lastError(), message);
    EXPECT_EQ(controller->lastTranscript(), "keep me");  // re-paste still offers it
    // The transcript is kept while the insert record stays empty, because an undo would otherwise
    // refer to text that never reached the field.
    EXPECT_EQ(controller->lastInsert(), std::nullopt);
    EXPECT_EQ(cues(SoundCue::inserted), 0);
    EXPECT_EQ(cues(SoundCue::failure), 1);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(message));
    // The refusal ends as a failed entry of the insertion stage that still holds the words and the
    // audio, so nothing the user said is lost.
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].kind, Kind::failed);
    EXPECT_EQ(entries()[0].stage, Stage::insertion);
    EXPECT_EQ(entries()[0].heard, "keep me");
    EXPECT_EQ(entries()[0].text, "keep me");
    EXPECT_EQ(entries()[0].note, message);
    EXPECT_TRUE(entries()[0].hasAudio);
    EXPECT_TRUE(logged("[DC] 入れられなかった: " + message));
    // Only missing accessibility brings up the trust prompt: the bus is switched on again.
    EXPECT_EQ(platform.a11ySwitch.turnOns, c.result == PasteResult::accessibilityDenied ? 1 : 0);
    // Back to a working desktop for the next case.
    history->clear();
    // Each value changed by a row is restored here, and the editor's window is put back in front.
    // The next row expects exactly one failure cue and one entry, so leftovers would break its
    // counts.
    platform.cues.played.clear();
    platform.a11ySwitch.turnOns = 0;
    platform.fields.trusted = true;
    platform.front.setActivationBringsToFront(true);
    platform.front.setFront(FrontApp{4242, std::string("org.example.Editor"), "Editor", 7});
  }
}

TEST_F(DictationReleaseTest, SendKeyIsNotPostedIntoAnotherWindow) {
  settings->setPressSendKeyAfterInsert(true);
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear("almost sent");
  release();
  // The text goes in; another window comes up during the 0.14 s before the send key.
  for (int step = 0; step < 100 && field->value != "almost sent"; ++step) {
    // Each step waits up to 20 ms for events and then moves the virtual clock by 10 ms. That is
    // small against the 0.14 s before the send key, so the typed text is noticed before the key is
    // due. A hundred steps bound the wait at one virtual second.
    pumpUntil([&] { return field->value == "almost sent"; }, 20ms);
    if (field->value != "almost sent") scheduler.advance(10ms);
  }
  ASSERT_EQ(field->value, "almost sent");
  // Both the process and the window differ from the editor's, 777 and 9 against 4242 and 7.
  platform.front.setFront(FrontApp{777, std::string("org.example.Other"), "Other", 9});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(platform.poster.posted.empty());
  // The text did go in, so the run counts as inserted. Holding back the key makes it neither sent
  // nor failed, and the entry carries no note.
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  EXPECT_FALSE(controller->lastInsert()->sent);
  EXPECT_EQ(entries()[0].note, std::nullopt);
  EXPECT_TRUE(logged("[DC] 送信キーを押さなかった: 入力先が前面にない"));
}

TEST_F(DictationReleaseTest, EmptyResultsTellNoVoiceFromUnclearVoice) {
  struct Case {
    const char* name;
    Duration length;
    float level;
    const char* message;
    Stage stage;
  };
  // Both silent rows give the user the same message, but the entry's stage separates a brief tap
  // from a recording long enough to suspect the microphone. Sound at level 0.3 without words is a
  // matter for recognition instead.
  const Case cases[] = {
      {"short silent tap", 500ms, 0.0F, "マイクに声が届いていません", Stage::blank},
      {"three silent seconds", 3s, 0.0F, "マイクに声が届いていません", Stage::microphone},
      {"voice without words", 1500ms, 0.3F, "聞き取れませんでした", Stage::recognition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    history->clear();
    ASSERT_TRUE(startRecording());
    // No words are delivered to the recognizer in this test, so its text is empty in all three
    // rows and the level and length of the sound decide.
    record(c.length, c.level);
    ASSERT_TRUE(releaseAndFinish());
    EXPECT_EQ(controller->lastError(), c.message);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(c.message));
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].kind, Kind::failed);
    EXPECT_EQ(entries()[0].stage, c.stage);
    EXPECT_EQ(entries()[0].note, c.message);
    // An empty result is shown and recorded as failed but makes no failure sound, unlike a refused
    // delivery.
    EXPECT_EQ(cues(SoundCue::failure), 0);
    EXPECT_TRUE(field->value->empty());
  }
}

TEST_F(DictationReleaseTest, NewerInputDuringProcessingDropsTheResult) {
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear("too late");
  release();
  // Esc has to arrive after the recording has ended. Without this wait it could hit the recording
  // itself, which is another situation.
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::processing; }));
  controller->discardRecording();  // Esc while the recognizer finishes
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
  EXPECT_TRUE(field->value->empty());
  EXPECT_TRUE(entries().empty());
  // This log line tells of a recording thrown away by Esc, and here the recording was already
  // over.
  EXPECT_FALSE(logged("[DC] Esc で録音を捨てた"));
  EXPECT_EQ(services->access.owner(), std::nullopt);
}

TEST_F(DictationReleaseTest, ALaunchModeNeverTypesItsText) {
  ASSERT_TRUE(startRecording());
  // The recording starts as plain dictation and changes its mode on the way. The mode in force at
  // the release decides, so the words must not reach the field.
  controller->changeCaptureMode(VoiceLaunchMode::apps);
  feed(0.2F);
  hear("calculator");
  ASSERT_TRUE(releaseAndFinish());
  EXPECT_TRUE(field->value->empty());
  // No application is installed: the launch fails instead of typing.
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::failed);
  // The agent stage shows that the failure came from the launch road and not from an attempt to
  // insert the text.
  EXPECT_EQ(entries()[0].stage, Stage::agent);
}

TEST_F(DictationReleaseTest, AvalonWithoutAKeyFailsBeforeSendingAnything) {
  // The provider is switched while no key has been stored for it.
  settings->setSpeechProvider(SpeechProvider::avalon);
  ASSERT_TRUE(startRecording());
  record(300ms, 0.3F);
  ASSERT_TRUE(releaseAndFinish());
  // The message on screen adds that the recording is in the history; the entry's own note leaves
  // that out. The audio check below backs the promise.
  EXPECT_EQ(controller->lastError(), "AvalonのAPIキーを設定してください。録音は履歴に残っています");
  EXPECT_EQ(cues(SoundCue::failure), 1);
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].stage, Stage::recognition);
  EXPECT_EQ(entries()[0].note, "AvalonのAPIキーを設定してください");
  EXPECT_TRUE(entries()[0].hasAudio);
  // No voice heard: no request, the empty recognizer text ends the run.
  history->clear();
  ASSERT_TRUE(startRecording());
  record(300ms, 0.0F);
  ASSERT_TRUE(releaseAndFinish());
  EXPECT_EQ(controller->lastError(), "マイクに声が届いていません");
}

TEST_F(DictationReleaseTest, AvalonTextIsDeliveredAndEscAbortsTheUploadOnTheWire) {
  // The first upload is answered; every later one is held unanswered.
  ScriptedHttpServer avalon;
  // The script is used in order, one reply per upload, so the first dictation gets text and the
  // second stays open until the client gives up.
  avalon.script({{ScriptedHttpServer::Behaviour::answer, 200, R"({"text":"アバロンの文字起こし"})", {}},
                 {ScriptedHttpServer::Behaviour::hold, 0, {}, {}}});
  // The old controller goes first, then the endpoint is set, and the new controller is built after
  // that so that it takes up the new address. Its readiness has to be established again.
  controller.reset();
  avalonEndpoint = avalon.endpoint();
  makeController();
  settings->setSpeechProvider(SpeechProvider::avalon);
  settings->setLocaleIdentifier("ja-JP");  // no on-device model needed
  makeReady();
  secrets->write("test-key", "speech.avalon");

  ASSERT_TRUE(startRecording());
  record(300ms, 0.3F);
  release();
  ASSERT_TRUE(settle());
  // No words were given to the on-device recognizer, so this text can only come from the server's
  // answer.
  EXPECT_EQ(field->value, "アバロンの文字起こし");
  EXPECT_EQ(entries().at(0).kind, Kind::dictation);

  history->clear();
  ASSERT_TRUE(startRecording());
  record(300ms, 0.3F);
  release();
  // The upload must be open at the server before Esc, or there would be no connection to abort.
  // The server's count of connections closed without an answer then proves that the client dropped
  // it.
  ASSERT_TRUE(pumpUntil([&] { return avalon.openUnanswered() == 1; }, 10s));
  controller->discardRecording();
  ASSERT_TRUE(pumpUntil([&] { return avalon.closedUnanswered() == 1; }, 10s));  // dropped by the client
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
  // The field still holds the first dictation's text; the aborted one added nothing.
  EXPECT_EQ(field->value, "アバロンの文字起こし");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(cues(SoundCue::failure), 0);
}

// Every way an upload can fail, as the user meets it in either display language: the capsule and the
// tray's last error say what happened to Avalon's upload in the project's own words and that the recording
// is kept in History, the history's reason says what happened; the transport's English goes to one
// debug-log line, without the key.
TEST_F(DictationReleaseTest, AFailedUploadIsToldInTheDisplayLanguageAndLoggedOnce) {
  using Behaviour = ScriptedHttpServer::Behaviour;
  // One value for each way the upload can end. It chooses how the server is scripted and whether
  // the key is there, and for two of them what the test does during the upload.
  enum class Road { refused, reset, silent, cutShort, malformed, status401, status504, unreadable, noKey, escape };
  struct Told {
    const char* reason;   // the history's
    const char* tray;     // the last error, which the tray shows; the capsule's accessible text too
    const char* capsule;  // the capsule's one line, when it is shorter than the whole
  };
  struct Case {
    const char* name;
    Road road;
    Told japanese;
    Told english;
    const char* logged;  // in the one "[Avalon]" line; none when nothing was sent
    const char* detail;  // the transport's own words, in that line
  };
  // The tray text is the reason plus a sentence about the kept recording. A full stop joins them,
  // except for status 504, whose reason already ends in one and must not get a second. The capsule
  // uses a shorter wording where the table gives one.
  const Case cases[] = {
      {"connection refused", Road::refused,
       {"Avalonに接続できず、音声を送れませんでした", "Avalonに接続できず、音声を送れませんでした。録音は履歴に残っています",
        "Avalonに接続できませんでした。録音は履歴に残っています"},
       {"Could not reach Avalon; the audio was not sent",
        "Could not reach Avalon; the audio was not sent. The recording is kept in History",
        "Could not reach Avalon. The recording is kept in History"},
       "kind=unreachable", "Connection refused"},
      {"reset before any answer", Road::reset,
       {"Avalonに接続できず、音声を送れませんでした", "Avalonに接続できず、音声を送れませんでした。録音は履歴に残っています",
        "Avalonに接続できませんでした。録音は履歴に残っています"},
       {"Could not reach Avalon; the audio was not sent",
        "Could not reach Avalon; the audio was not sent. The recording is kept in History",
        "Could not reach Avalon. The recording is kept in History"},
       "kind=unreachable", ""},
      {"no answer in 220 seconds", Road::silent,
       {"Avalonから時間内に応答がなく、送信を止めました", "Avalonから時間内に応答がなく、送信を止めました。録音は履歴に残っています",
        "Avalonが時間内に応答しませんでした。録音は履歴に残っています"},
       {"Avalon did not answer in time; the upload was stopped",
        "Avalon did not answer in time; the upload was stopped. The recording is kept in History",
        "Avalon did not answer in time. The recording is kept in History"},
       "kind=timedOut", "deadline"},
      {"the answer broke off", Road::cutShort,
       {"Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました",
        "Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました。録音は履歴に残っています",
        "Avalonの応答が壊れていました。録音は履歴に残っています"},
       {"The upload to Avalon failed: the answer broke off or was malformed",
        "The upload to Avalon failed: the answer broke off or was malformed. The recording is kept in History",
        "Avalon's answer was broken. The recording is kept in History"},
       "kind=brokenOff", "Connection closed before the answer ended"},
      {"the answer is not HTTP", Road::malformed,
       {"Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました",
        "Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました。録音は履歴に残っています",
        "Avalonの応答が壊れていました。録音は履歴に残っています"},
       {"The upload to Avalon failed: the answer broke off or was malformed",
        "The upload to Avalon failed: the answer broke off or was malformed. The recording is kept in History",
        "Avalon's answer was broken. The recording is kept in History"},
       "kind=brokenOff", "not well-formed HTTP"},
      {"a refused key keeps the service's own text", Road::status401,
       {"Avalonへの接続に失敗しました（HTTP 401）", "Avalonへの接続に失敗しました（HTTP 401）。録音は履歴に残っています",
        "Avalonのエラー（HTTP 401）。録音は履歴に残っています"},
       {"Could not connect to Avalon (HTTP 401)", "Could not connect to Avalon (HTTP 401). The recording is kept in History",
        "Avalon error (HTTP 401). The recording is kept in History"},
       "kind=http status=401", ""},
      {"a gateway time-out keeps the service's own text, a sentence already", Road::status504,
       {"Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。",
        "Avalonの処理が時間切れになりました。処理が続いて課金される場合があります。録音は履歴に残っています",
        "Avalonが時間切れになりました。録音は履歴に残っています"},
       {"Avalon timed out. It may keep processing the audio and charge for it.",
        "Avalon timed out. It may keep processing the audio and charge for it. The recording is kept in History",
        "Avalon timed out. The recording is kept in History"},
       "kind=timedOut status=504", ""},
      {"an answer without a text", Road::unreadable,
       {"Avalonからの応答を読み取れませんでした", "Avalonからの応答を読み取れませんでした。録音は履歴に残っています",
        "Avalonの応答を読み取れませんでした。録音は履歴に残っています"},
       {"Could not read Avalon's response", "Could not read Avalon's response. The recording is kept in History",
        "Could not read Avalon's answer. The recording is kept in History"},
       "kind=invalidResponse", ""},
      {"no key: refused before sending", Road::noKey,
       {"AvalonのAPIキーを設定してください", "AvalonのAPIキーを設定してください。録音は履歴に残っています",
        "AvalonのAPIキーを設定してください。録音は履歴に残っています"},
       {"Set your Avalon API key", "Set your Avalon API key. The recording is kept in History",
        "Set your Avalon API key. The recording is kept in History"},
       nullptr, ""},
      {"Esc aborts the upload", Road::escape, {"", "録音を捨てました", ""}, {"", "Recording discarded", ""},
       "kind=cancelled", ""},
  };
  ScriptedHttpServer avalon;
  ScriptedHttpServer closed;
  // The address is taken while the server listens and the server is then closed, so nobody answers
  // on that port and the connection is refused.
  const QUrl nobody = closed.endpoint();
  closed.close();
  // Ten cases in two languages make twenty rounds. The language is set before the controller of a
  // round is built.
  for (const DisplayLanguage language : {DisplayLanguage::Japanese, DisplayLanguage::English}) {
    setCurrentDisplayLanguage(language);
    for (const Case& c : cases) {
      const bool english = language == DisplayLanguage::English;
      SCOPED_TRACE(std::string(c.name) + (english ? " (English)" : " (Japanese)"));
      const Told& told = english ? c.english : c.japanese;
      controller.reset();
      avalonEndpoint = c.road == Road::refused ? nobody : avalon.endpoint();
      makeController();
      settings->setSpeechProvider(SpeechProvider::avalon);
      settings->setLocaleIdentifier("ja-JP");
      makeReady();
      if (c.road == Road::noKey) {
        // The store is shared by the rounds and still holds the key written by an earlier one, so
        // it has to be removed and not merely left unwritten.
        secrets->remove("speech.avalon");
      } else {
        secrets->write("sk-secret-key", "speech.avalon");
      }
      // The header promises 183 bytes. The body that follows it in the cut-short case has 15, nine
      // of ASCII and two characters of three bytes each, so the answer ends long before it is
      // complete.
      const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 183\r\n\r\n";
      switch (c.road) {
        case Road::reset: avalon.script({{Behaviour::reset, 0, {}, {}}}); break;
        case Road::cutShort: avalon.script({{Behaviour::raw, 0, head + R"({"text":"途中)", {}}}); break;
        // The first line does not name HTTP as its protocol, so this fails as malformed although
        // it carries a status of 200.
        case Road::malformed: avalon.script({{Behaviour::raw, 0, "SPDY/3 200 OK\r\n\r\n{}", {}}}); break;
        case Road::status401: avalon.answer(401, R"({"error":"invalid key"})"); break;
        case Road::status504: avalon.answer(504, "{}"); break;
        // Well-formed JSON with status 200 that lacks the "text" member: the transport succeeds
        // and reading the answer fails.
        case Road::unreadable: avalon.answer(200, R"({"txt":"typo"})"); break;
        case Road::refused:
        case Road::noKey: break;
        case Road::silent:
        // Both roads get a server that stays silent. They part later, when one lets the deadline
        // pass and the other presses Esc.
        case Road::escape: avalon.stall(); break;
      }
      history->clear();
      services->clearLog();
      platform.cues.played.clear();
      // One server serves many rounds, and a connection from an earlier one may still count as
      // open, so the wait below compares with this number and not with zero.
      const int heldBefore = avalon.openUnanswered();

      ASSERT_TRUE(startRecording());
      record(300ms, 0.3F);
      release();
      if (c.road == Road::silent || c.road == Road::escape) {
        // The upload must have reached the server before the clock moves. Advancing 220 virtual
        // seconds at once could otherwise end the wait before anything had been sent.
        ASSERT_TRUE(pumpUntil([&] { return avalon.openUnanswered() > heldBefore; }, 10s));
        if (c.road == Road::escape) controller->discardRecording();
        if (c.road == Road::silent) advance(220s);
      }
      // The replies come over a real local connection, so the outcome is awaited for up to ten
      // seconds instead of being expected at once.
      ASSERT_TRUE(pumpUntil([&] { return controller->hudOutcome().has_value(); }, 10s));

      EXPECT_EQ(statusText(controller->hudStatus(), language), told.tray);
      EXPECT_EQ(controller->hudOutcome()->capsule, told.capsule);
      if (c.road == Road::escape) {
        // An abort by the user is no failure: no error, no entry and no failure sound, although
        // the log does get its line with the cancelled kind.
        EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
        EXPECT_EQ(controller->lastError(), std::nullopt);
        EXPECT_TRUE(entries().empty());
        EXPECT_EQ(cues(SoundCue::failure), 0);
      } else {
        EXPECT_EQ(controller->lastError(), told.tray);
        EXPECT_TRUE(controller->lastErrorIsUploadFailure());
        ASSERT_EQ(entries().size(), 1U);
        EXPECT_EQ(entries()[0].kind, Kind::failed);
        EXPECT_EQ(entries()[0].stage, Stage::recognition);
        EXPECT_EQ(entries()[0].note, told.reason);
        EXPECT_TRUE(entries()[0].hasAudio);
        EXPECT_EQ(cues(SoundCue::failure), 1);
      }
      // Counting the bare prefix and then the prefix with its kind, both as one, shows that the
      // single line written is the expected one. Without a key nothing was sent, so there is no
      // line.
      EXPECT_EQ(loggedCount("[Avalon] アップロード失敗"), c.logged != nullptr ? 1 : 0);
      if (c.logged != nullptr) {
        EXPECT_EQ(loggedCount(std::string("[Avalon] アップロード失敗 ") + c.logged), 1);
      }
      // An empty detail in the table means that the transport's wording is left unchecked for that
      // row.
      if (*c.detail != '\0') {
        EXPECT_TRUE(logged(c.detail)) << "the transport's detail is not in the log";
      }
      EXPECT_EQ(loggedCount("sk-secret-key"), 0) << "the key reached the log";
      // Lets the round finish before the next one destroys its controller.
      ASSERT_TRUE(settle());
    }
  }
  // The display language is not part of the fixture, so it would stay English for tests that run
  // later and compare Japanese messages.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

// A failed upload whose audio the history does not hold says nothing about the recording: with "keep
// audio" off, and when the audio could not be written (its folder is a file).
TEST_F(DictationReleaseTest, AFailedUploadWhoseAudioIsNotKeptDoesNotPointToTheHistory) {
  // Two reasons for an entry without audio: the setting forbids keeping it, or writing it fails.
  // The refused upload is the same in both.
  enum class Why { keepAudioOff, audioNotWritten };
  ScriptedHttpServer closed;
  const QUrl nobody = closed.endpoint();
  closed.close();
  for (const Why why : {Why::keepAudioOff, Why::audioNotWritten}) {
    SCOPED_TRACE(why == Why::keepAudioOff ? "keep audio off" : "audio not written");
    controller.reset();
    avalonEndpoint = nobody;
    makeController();
    settings->setSpeechProvider(SpeechProvider::avalon);
    settings->setLocaleIdentifier("ja-JP");
    makeReady();
    secrets->write("sk-secret-key", "speech.avalon");
    history->clear();
    // The emptied history is flushed before the steps below change things inside its folder.
    history->flush();
    settings->setKeepHistoryAudio(why != Why::keepAudioOff);
    if (why == Why::audioNotWritten) {
      // The folder has to exist first, since opening a stream does not create it. A plain file
      // named "audio" then occupies the place of the audio folder, so nothing can be stored
      // beneath it.
      std::filesystem::create_directories(history->directory());
      std::ofstream(history->directory() / "audio") << "not a folder";
    }

    ASSERT_TRUE(startRecording());
    record(300ms, 0.3F);
    release();
    ASSERT_TRUE(pumpUntil([&] { return controller->hudOutcome().has_value(); }, 10s));
    // The message is the bare reason. Where the audio is kept, the same failure goes on to say
    // that the recording is in the history, which would be untrue here.
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed("Avalonに接続できず、音声を送れませんでした"));
    EXPECT_EQ(controller->lastError(), "Avalonに接続できず、音声を送れませんでした");
    EXPECT_TRUE(controller->lastErrorIsUploadFailure());
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].note, "Avalonに接続できず、音声を送れませんでした");
    EXPECT_FALSE(entries()[0].hasAudio);
    ASSERT_TRUE(settle());
    // Clears the way after the run has settled. With the setting off no such file was made, and
    // remove then returns false without an error.
    std::filesystem::remove(history->directory() / "audio");
  }
}

}  // namespace
}  // namespace koravo::test
