// Release to delivery in virtual time: the order of consumers, the staleness checks, empty results, the
// Avalon step and plain delivery with its send key, undo record and history entry.
#include "tests/app/dictation/dictation_fixture.h"

#include "KoravoCore/settings/send_key.h"
#include "KoravoCore/speech/avalon_request.h"
#include "app/insertion/paste_result.h"
#include "tests/support/scripted_http_server.h"

namespace koravo::test {
namespace {

using Kind = HistoryEntry::Kind;
using Stage = HistoryEntry::Stage;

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
  EXPECT_TRUE(entry.hasAudio);
  ASSERT_TRUE(entry.timing.has_value());
  EXPECT_EQ(controller->lastTranscript(), "hello world");
  ASSERT_TRUE(controller->lastInsert().has_value());
  EXPECT_EQ(controller->lastInsert()->text, "hello world");
  EXPECT_FALSE(controller->lastInsert()->sent);
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::inserted));
  EXPECT_EQ(cues(SoundCue::inserted), 1);
  EXPECT_FALSE(controller->hasRecognitionToken());
  EXPECT_EQ(services->access.owner(), std::nullopt);
}


TEST_F(DictationReleaseTest, PlainDeliveryFormatsTypesSendsAndRecordsEachCase) {
  using fake::FakeKeyPoster;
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
    EXPECT_TRUE(entry.timing->recognize && entry.timing->format && entry.timing->insert);
    EXPECT_GE(entry.timing->total, *entry.timing->recognize + *entry.timing->insert);
    ASSERT_TRUE(controller->lastInsert().has_value());
    EXPECT_EQ(controller->lastInsert()->text, c.typed);
    EXPECT_EQ(controller->lastInsert()->undoText, "");
    EXPECT_EQ(controller->lastInsert()->unformatted, std::nullopt);
    EXPECT_EQ(controller->lastInsert()->sent, c.sent);
    EXPECT_FALSE(controller->lastInsert()->typedAfter);
    EXPECT_EQ(cues(SoundCue::sent), c.sent ? 1 : 0);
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
    c.breakDesktop(*this);
    feed(0.2F);
    hear("keep me");
    ASSERT_TRUE(releaseAndFinish());
    const std::string message = *pasteFailureMessage(c.result);
    EXPECT_TRUE(field->value->empty());
    EXPECT_EQ(controller->lastError(), message);
    EXPECT_EQ(controller->lastTranscript(), "keep me");  // re-paste still offers it
    EXPECT_EQ(controller->lastInsert(), std::nullopt);
    EXPECT_EQ(cues(SoundCue::inserted), 0);
    EXPECT_EQ(cues(SoundCue::failure), 1);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(message));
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
    pumpUntil([&] { return field->value == "almost sent"; }, 20ms);
    if (field->value != "almost sent") scheduler.advance(10ms);
  }
  ASSERT_EQ(field->value, "almost sent");
  platform.front.setFront(FrontApp{777, std::string("org.example.Other"), "Other", 9});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(platform.poster.posted.empty());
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
  const Case cases[] = {
      {"short silent tap", 500ms, 0.0F, "マイクに声が届いていません", Stage::blank},
      {"three silent seconds", 3s, 0.0F, "マイクに声が届いていません", Stage::microphone},
      {"voice without words", 1500ms, 0.3F, "聞き取れませんでした", Stage::recognition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    history->clear();
    ASSERT_TRUE(startRecording());
    record(c.length, c.level);
    ASSERT_TRUE(releaseAndFinish());
    EXPECT_EQ(controller->lastError(), c.message);
    EXPECT_EQ(controller->hudOutcome(), HUDOutcome::failed(c.message));
    ASSERT_EQ(entries().size(), 1U);
    EXPECT_EQ(entries()[0].kind, Kind::failed);
    EXPECT_EQ(entries()[0].stage, c.stage);
    EXPECT_EQ(entries()[0].note, c.message);
    EXPECT_EQ(cues(SoundCue::failure), 0);
    EXPECT_TRUE(field->value->empty());
  }
}

TEST_F(DictationReleaseTest, NewerInputDuringProcessingDropsTheResult) {
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  hear("too late");
  release();
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == State::processing; }));
  controller->discardRecording();  // Esc while the recognizer finishes
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
  EXPECT_TRUE(field->value->empty());
  EXPECT_TRUE(entries().empty());
  EXPECT_FALSE(logged("[DC] Esc で録音を捨てた"));
  EXPECT_EQ(services->access.owner(), std::nullopt);
}

TEST_F(DictationReleaseTest, ALaunchModeNeverTypesItsText) {
  ASSERT_TRUE(startRecording());
  controller->changeCaptureMode(VoiceLaunchMode::apps);
  feed(0.2F);
  hear("calculator");
  ASSERT_TRUE(releaseAndFinish());
  EXPECT_TRUE(field->value->empty());
  // No application is installed: the launch fails instead of typing.
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].kind, Kind::failed);
  EXPECT_EQ(entries()[0].stage, Stage::agent);
}

TEST_F(DictationReleaseTest, AvalonWithoutAKeyFailsBeforeSendingAnything) {
  settings->setSpeechProvider(SpeechProvider::avalon);
  ASSERT_TRUE(startRecording());
  record(300ms, 0.3F);
  ASSERT_TRUE(releaseAndFinish());
  const std::string message = AvalonFailure(AvalonFailure::Code::missingKey).description(DisplayLanguage::System);
  EXPECT_EQ(controller->lastError(), message);
  EXPECT_EQ(cues(SoundCue::failure), 1);
  ASSERT_EQ(entries().size(), 1U);
  EXPECT_EQ(entries()[0].stage, Stage::recognition);
  EXPECT_EQ(entries()[0].note, message);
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
  avalon.script({{ScriptedHttpServer::Behaviour::answer, 200, R"({"text":"アバロンの文字起こし"})", {}},
                 {ScriptedHttpServer::Behaviour::hold, 0, {}, {}}});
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
  EXPECT_EQ(field->value, "アバロンの文字起こし");
  EXPECT_EQ(entries().at(0).kind, Kind::dictation);

  history->clear();
  ASSERT_TRUE(startRecording());
  record(300ms, 0.3F);
  release();
  ASSERT_TRUE(pumpUntil([&] { return avalon.openUnanswered() == 1; }, 10s));
  controller->discardRecording();
  ASSERT_TRUE(pumpUntil([&] { return avalon.closedUnanswered() == 1; }, 10s));  // dropped by the client
  ASSERT_TRUE(settle());
  EXPECT_EQ(controller->hudOutcome(), HUDOutcome::of(HUDOutcome::Kind::cancelled));
  EXPECT_EQ(field->value, "アバロンの文字起こし");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(cues(SoundCue::failure), 0);
}

}  // namespace
}  // namespace koravo::test
