// Dictation and the history's re-transcription never hold the recognizer together: each is refused,
// with its own message, while the other runs, and a cancelled re-transcription frees it for dictation.
#include "app/history/history_retranscription.h"

#include "tests/app/dictation/dictation_fixture.h"
#include "tests/app/history/history_test_support.h"

namespace koravo::test {
namespace {

using State = DictationController::State;

class RetranscriptionBesideDictation : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    makeReady();
    retranscription = std::make_unique<HistoryRetranscription>(
        HistoryRetranscription::Services{platform.speechEngine(), scheduler, *secrets, avalonEndpoint},
        services->access);
    HistoryEntry spoken = entryAt(scheduler.wallNow(), "saved words");
    history->record(spoken, floatSamples(8000));
    entry = history->entries().front();
  }
  void TearDown() override {
    retranscription->cancel();
    pumpUntil([&] { return !retranscription->isRunning(); });
    retranscription.reset();
    DictationFixture::TearDown();
  }

  std::unique_ptr<HistoryRetranscription> retranscription;
  HistoryEntry entry;
};

TEST_F(RetranscriptionBesideDictation, EachRefusesWhileTheOtherHoldsTheRecognizer) {
  // A re-transcription runs (its analysis does not end by itself): the push-to-talk key is refused.
  platform.speech.scriptSessions([](ScriptedSpeechSession& session) { session.endOnFinalize = false; });
  retranscription->start(entry, *history, "en-US", SpeechProvider::apple);
  ASSERT_TRUE(retranscription->isRunning());
  pressAndHold();
  EXPECT_EQ(controller->state(), State::idle);
  EXPECT_EQ(controller->lastError(), "音声処理中です。履歴の再書き起こしが終わるか、取り消してから話してください");
  liftKey();

  // Cancelling frees the recognizer: the next press records.
  retranscription->cancel();
  ASSERT_TRUE(pumpUntil([&] { return !retranscription->isRunning(); }));
  EXPECT_EQ(retranscription->message(), "再書き起こしを取り消しました");
  platform.speech.scriptSessions([](ScriptedSpeechSession& session) { session.endOnFinalize = true; });
  ASSERT_TRUE(startRecording());
  EXPECT_EQ(services->access.owner(), SpeechRecognitionAccess::Owner::dictation);

  // While the dictation records, the history's start is refused and starts nothing.
  retranscription->start(entry, *history, "en-US", SpeechProvider::apple);
  EXPECT_FALSE(retranscription->isRunning());
  EXPECT_EQ(retranscription->message(), "録音または音声処理が終わってから再書き起こししてください");
  EXPECT_EQ(retranscription->result(), "");
  EXPECT_EQ(services->access.owner(), SpeechRecognitionAccess::Owner::dictation);
}

}  // namespace
}  // namespace koravo::test
