/*
 * Runs the controller that transcribes a saved recording again, either with the on-device engine
 * or by uploading the stored file over HTTP. A run takes the speech recognizer for the history,
 * works in the background and ends with either a result or a message, after which the recognizer
 * must be free again. The tests start a run, steer it through the scripted session, the scheduler
 * or the HTTP server, wait until it is over and then read the outcome. The new text is published
 * by the controller and is not written into the history entry.
 */
#include "app/history/history_retranscription.h"

#include "app/history/speech_recognition_access.h"
#include "platform/fake/scripted_speech_engine.h"
#include "tests/app/history/history_test_support.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_dir.h"


#include <gtest/gtest.h>

#include <fstream>

namespace koravo {
namespace {

using namespace std::chrono_literals;
using Owner = SpeechRecognitionAccess::Owner;

// Always final, because a volatile result would not count towards the text of a run.
SpeechResult finalResult(const std::string& text) { return SpeechResult{{SpeechRun{text, {}, {}}}, true}; }

class Retranscription : public ::testing::Test {
 protected:
  Retranscription() {
    // Keeps a session open after the audio is complete, so a test can deliver its results and end
    // it by hand.
    engine.scriptSessions([](test::ScriptedSpeechSession& s) { s.endOnFinalize = false; });
  }

  // Returns the entry at the front of the store, not the local one, so tests work with what the
  // store keeps. This relies on a new recording going to the front even when its date is days old.
  HistoryEntry recorded(std::string text, WallTime date) {
    HistoryEntry entry = test::entryAt(date, std::move(text));
    store.record(entry, test::floatSamples(3200));
    return store.entries().front();
  }

  // Waits until a new on-device analyzer has the whole file.
  std::shared_ptr<test::ScriptedSpeechSession> analyzing() {
    // A test may start several runs, so the session handed out last is remembered and does not
    // count as new. The check is an EXPECT because the fatal kind cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(test::waitFor([&] {
      auto s = engine.lastSession();
      return s && s != seen_ && s->finalized();
    }));
    seen_ = engine.lastSession();
    return seen_;
  }
  // Hands back whether the wait succeeded, so a test can stop there and not read the outcome of a
  // run still going. It watches the fixture's controller and no other.
  bool ended() {
    return test::waitFor([&] { return !controller.isRunning(); });
  }

  test::TempDir dir{"rt"};
  test::ManualScheduler scheduler;
  HistoryStore store{dir / "history", scheduler};
  test::ScriptedSpeechEngine engine;
  test::MemorySecretStore secrets;
  test::ScriptedHttpServer avalon;
  SpeechRecognitionAccess access;
  // Declared after the engine, scheduler, secrets, server and access it is given, so it is
  // destroyed before them.
  HistoryRetranscription controller{{engine, scheduler, secrets, avalon.endpoint()}, access};
  std::shared_ptr<test::ScriptedSpeechSession> seen_;
};

TEST_F(Retranscription, ASuccessfulRunPublishesTheTextAndLeavesTheEntryAsItWas) {
  const HistoryEntry entry = recorded("old text", scheduler.wallNow());
  controller.start(entry, store, "en-US", SpeechProvider::apple);
  EXPECT_TRUE(controller.isRunning());
  // The recognizer is taken inside start itself, before any analysis has finished, so dictation
  // cannot slip in between.
  EXPECT_EQ(access.owner(), Owner::history);
  auto session = analyzing();
  EXPECT_EQ(session->locale(), "en-US");
  session->deliver(finalResult("new text"));
  session->end();
  ASSERT_TRUE(ended());
  EXPECT_EQ(controller.result(), "new text");
  EXPECT_EQ(controller.message(), std::nullopt);
  EXPECT_EQ(access.owner(), std::nullopt) << "dictation can start again";
  // The stored entry still equals the copy taken before the run, old text included.
  EXPECT_EQ(store.entries().front(), entry);

  controller.reset();
  EXPECT_EQ(controller.result(), "");
}

TEST_F(Retranscription, RefusesWithoutTakingTheRecognizerWhenItIsHeldOrTheAudioIsGone) {
  // The claim is kept because releasing needs it. While it is held, a start is refused with a
  // message and does not wait for its turn.
  const auto dictation = access.acquire(Owner::dictation);
  const HistoryEntry fresh = recorded("fresh", scheduler.wallNow());
  controller.start(fresh, store, "en-US", SpeechProvider::apple);
  EXPECT_FALSE(controller.isRunning());
  EXPECT_EQ(controller.message(), "録音または音声処理が終わってから再書き起こししてください");
  // A refused start must leave the other owner's claim alone; releasing it here would let two
  // users at the recognizer.
  EXPECT_EQ(access.owner(), Owner::dictation);
  EXPECT_EQ(engine.lastSession(), nullptr);
  access.release(*dictation);

  HistoryEntry withoutAudio = test::entryAt(scheduler.wallNow(), "no audio");
  // Added without samples, unlike the entries made by recorded(), so there is no audio to run on.
  store.add(withoutAudio);
  // 24 * 8 hours is eight days, which is past the time the store keeps audio. The samples are
  // handed over all the same, so the refusal comes from the age and has its own message.
  const HistoryEntry old = recorded("old", scheduler.wallNow() - std::chrono::hours(24 * 8));
  const struct {
    HistoryEntry entry;
    const char* message;
  } cases[] = {{withoutAudio, "音声が保存されていません"}, {old, "音声の保存期間が過ぎています"}};
  for (const auto& c : cases) {
    controller.start(c.entry, store, "en-US", SpeechProvider::apple);
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(controller.message(), c.message) << "shown as the store says it, unwrapped";
    EXPECT_EQ(access.owner(), std::nullopt);
  }
}

TEST_F(Retranscription, CancellingOrLosingTheEntryEndsTheRunAndFreesTheRecognizer) {
  const HistoryEntry entry = recorded("text", scheduler.wallNow());
  controller.start(entry, store, "en-US", SpeechProvider::apple);
  // Waits until the analyzer has the whole file, so the cancel meets a run in progress and there
  // is a session to stop.
  auto session = analyzing();
  controller.cancel();
  ASSERT_TRUE(ended());
  EXPECT_EQ(controller.message(), "再書き起こしを取り消しました");
  EXPECT_TRUE(session->cancelled());
  EXPECT_EQ(access.owner(), std::nullopt);

  // The entry is deleted while the analysis runs: the text found is not shown.
  controller.start(entry, store, "en-US", SpeechProvider::apple);
  EXPECT_EQ(controller.message(), std::nullopt) << "a new start clears the last message";
  session = analyzing();
  // The removal has to come before the session ends, so the entry is already gone when the text is
  // ready. The reason is wrapped this time, because the run had started; the same reason at start
  // is shown bare.
  store.remove(entry.id);
  session->deliver(finalResult("late words"));
  session->end();
  ASSERT_TRUE(ended());
  EXPECT_EQ(controller.result(), "");
  EXPECT_EQ(controller.message(), "再書き起こしできませんでした（音声が保存されていません）");
  EXPECT_EQ(access.owner(), std::nullopt);
}

TEST_F(Retranscription, OnDeviceFailuresAreWrappedWithTheirReason) {
  const HistoryEntry entry = recorded("text", scheduler.wallNow());
  // Just one locale is left, so the first run fails on ja-JP before an analysis, and the second
  // can go on to the time limit with en-US.
  engine.supported = {"en-US"};
  controller.start(entry, store, "ja-JP", SpeechProvider::apple);
  ASSERT_TRUE(ended());
  EXPECT_EQ(controller.message(), "再書き起こしできませんでした（この言語（ja-JP）の文字起こしには対応していません）");

  controller.start(entry, store, "en-US", SpeechProvider::apple);
  auto session = analyzing();
  // The clock moves after the session has its audio, so the time limit is already running. No
  // result is delivered, and the message carries the time-out text inside the wrapper for failed
  // runs.
  scheduler.advance(HistoryRetranscription::kOnDeviceTimeout);
  ASSERT_TRUE(ended());
  EXPECT_EQ(controller.message(), "再書き起こしできませんでした（再書き起こしが時間切れになりました。もう一度お試しください）");
  EXPECT_EQ(access.owner(), std::nullopt);
}

TEST_F(Retranscription, AvalonGetsTheStoredFileAndItsAnswersBecomeResultOrMessage) {
  const HistoryEntry entry = recorded("text", scheduler.wallNow());
  // The rows build on each other: the server's request count and the stored key carry over from
  // one to the next.
  struct Case {
    const char* name;
    std::optional<std::string> key;
    int status;
    QByteArray body;
    std::string result;
    std::optional<std::string> message;
    std::size_t requests;  // sent so far
  };
  // The row without a key must come first, since a key once stored stays for the later rows. The
  // counts 0, 1, 2 and 3 are running totals: the first row sends nothing and each later one sends
  // a single request, so the failed upload is not tried again.
  const Case cases[] = {
      {"no key: nothing is sent", std::nullopt, 200, R"({"text":"unused"})", "",
       "再書き起こしできませんでした（AvalonのAPIキーを設定してください）", 0},
      {"an answer", "sk-test", 200, R"({"text":"  avalon words \n"})", "avalon words", std::nullopt, 1},
      {"an empty answer", "sk-test", 200, R"({"text":""})", "",
       "再書き起こしできませんでした（音声から言葉を聞き取れませんでした）", 2},
      {"a server failure", "sk-test", 500, "{}", "", "再書き起こしできませんでした（Avalonへの接続に失敗しました（HTTP 500））", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.key) secrets.secrets[HistoryRetranscription::kAvalonAccount] = *c.key;
    // Set even for the row without a key: had a request gone out, "unused" would turn up as the
    // result.
    avalon.answer(c.status, c.body);
    controller.start(entry, store, "ja-JP", SpeechProvider::avalon);
    ASSERT_TRUE(ended());
    EXPECT_EQ(controller.result(), c.result);
    EXPECT_EQ(controller.message(), c.message);
    EXPECT_EQ(avalon.requests().size(), c.requests);
    EXPECT_EQ(access.owner(), std::nullopt);
  }
  ASSERT_FALSE(avalon.requests().empty());
  const QByteArray sent = avalon.requests().back();
  const auto wav = std::filesystem::file_size(store.audioPath(entry.id));
  EXPECT_TRUE(sent.contains("filename=\"audio.wav\"")) << "the stored WAV file goes up, header and all";
  // The body holds the file and the form fields around it, so it can be no smaller than the stored
  // file. A smaller one would mean that part of the audio was left out.
  EXPECT_GE(static_cast<std::uintmax_t>(sent.size()), wav);
  EXPECT_EQ(engine.lastSession(), nullptr) << "the on-device engine was never asked";
}

TEST_F(Retranscription, CancellingAnAvalonRunAbortsTheUpload) {
  const HistoryEntry entry = recorded("text", scheduler.wallNow());
  secrets.secrets[HistoryRetranscription::kAvalonAccount] = "sk-test";
  avalon.stall();
  controller.start(entry, store, "en-US", SpeechProvider::avalon);
  // Waits until the server holds one open request, so the cancel hits an upload under way and not
  // one still to be sent.
  ASSERT_TRUE(test::waitFor([&] { return avalon.openUnanswered() == 1; }));
  controller.cancel();
  ASSERT_TRUE(ended());
  EXPECT_EQ(controller.message(), "再書き起こしを取り消しました");
  EXPECT_TRUE(test::waitFor([&] { return avalon.closedUnanswered() == 1; })) << "the request is closed on the wire";
  EXPECT_EQ(access.owner(), std::nullopt);
}

// Failures that bring no text of ours (the transport's, the recognizer's, a damaged file) are told in the
// display language in the project's words: no library's English reaches the sheet.
TEST_F(Retranscription, FailuresWithoutATextOfTheirOwnAreToldInTheDisplayLanguage) {
  using Behaviour = test::ScriptedHttpServer::Behaviour;
  // The ways a run can break: the first two are on the upload's side, the last two on the
  // on-device side.
  enum class Road { unreachable, brokenOff, recognizerFailed, damagedFile };
  struct Case {
    const char* name;
    Road road;
    std::string japanese;
    std::string english;
  };
  const Case cases[] = {
      {"Avalon cannot be reached", Road::unreachable, "Avalonに接続できず、音声を送れませんでした",
       "Could not reach Avalon; the audio was not sent"},
      {"Avalon's answer broke off", Road::brokenOff, "Avalonへの送信に失敗しました。応答が途中で切れたか壊れていました",
       "The upload to Avalon failed: the answer broke off or was malformed"},
      {"the on-device recognizer failed", Road::recognizerFailed, "このパソコンの音声認識が失敗しました",
       "Speech recognition on this computer failed"},
      {"the saved audio is damaged", Road::damagedFile, "音声ファイルを読めませんでした", "Could not read the audio file"},
  };
  test::ScriptedHttpServer closed;
  // The address is taken while the server is still listening and used after it has closed, so
  // connecting there fails.
  const QUrl nobody = closed.endpoint();
  closed.close();
  // A second controller is needed because the endpoint is given at construction. It shares the
  // recognizer access and the secrets with the fixture's controller, and the runs follow one
  // another.
  HistoryRetranscription unreachable{{engine, scheduler, secrets, nobody}, access};
  secrets.secrets[HistoryRetranscription::kAvalonAccount] = "sk-test";
  for (const DisplayLanguage language : {DisplayLanguage::Japanese, DisplayLanguage::English}) {
    setCurrentDisplayLanguage(language);
    for (const Case& c : cases) {
      const bool english = language == DisplayLanguage::English;
      SCOPED_TRACE(std::string(c.name) + (english ? " (English)" : " (Japanese)"));
      const HistoryEntry entry = recorded("text", scheduler.wallNow());
      HistoryRetranscription& run = c.road == Road::unreachable ? unreachable : controller;
      const bool onDevice = c.road == Road::recognizerFailed || c.road == Road::damagedFile;
      if (c.road == Road::brokenOff) {
        // Promises 90 bytes but sends the 8 bytes of {"text": and no more, so the answer ends in
        // the middle of its JSON.
        avalon.script({{Behaviour::raw, 0, "HTTP/1.1 200 OK\r\nContent-Length: 90\r\n\r\n{\"text\":", {}}});
      }
      // Overwrites the audio after it was recorded. The store still knows the entry and its file,
      // so the start is accepted and the failure comes from reading.
      if (c.road == Road::damagedFile) std::ofstream(store.audioPath(entry.id), std::ios::trunc) << "no WAVE here";
      // Set anew on each pass, so the start error of one row does not carry over into the next.
      // The English error text given here must not appear in the message in either language.
      engine.scriptSessions([road = c.road](test::ScriptedSpeechSession& s) {
        if (road == Road::recognizerFailed) s.startError = "ps_init() failed: no acoustic model";
      });
      run.start(entry, store, "en-US", onDevice ? SpeechProvider::apple : SpeechProvider::avalon);
      // Waits on the controller chosen for this row; ended() would look at the fixture's one and
      // return at once for the unreachable row.
      ASSERT_TRUE(test::waitFor([&] { return !run.isRunning(); }));
      // The reason goes inside a wrapper in the same language, for example "Could not
      // re-transcribe (Could not read the audio file)".
      EXPECT_EQ(run.message(), english ? "Could not re-transcribe (" + c.english + ")"
                                       : "再書き起こしできませんでした（" + c.japanese + "）");
    }
  }
  // The language is set outside the fixture and would outlast this test, while the other tests
  // here expect Japanese messages.
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

}  // namespace
}  // namespace koravo
