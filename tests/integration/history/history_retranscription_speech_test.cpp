// Re-transcription of a saved recording on the device: flite speaks a sentence, the history stores it as
// its WAV file, and PocketSphinx transcribes the file again.
#include "app/history/history_retranscription.h"

#include "KoravoCore/history/history_store.h"
#include "app/history/speech_recognition_access.h"
#include "platform/linux/pocketsphinx/pocket_sphinx_engine.h"
#include "tests/app/history/history_test_support.h"
#include "tests/integration/speech/spoken_sentences.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/require_service.h"
#include "tests/support/temp_dir.h"


#include <gtest/gtest.h>

#include <iostream>

namespace koravo::test {
namespace {

// The samples as the capture stores them: 32-bit float.
std::vector<std::uint8_t> asFloatBytes(const std::vector<int16_t>& samples) {
  // Four bytes for each sample, so three samples give 12 bytes; an empty recording gives an empty
  // vector and the loop does not run.
  std::vector<std::uint8_t> bytes(samples.size() * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Dividing by 32768 maps the 16-bit range onto -1.0 up to just under 1.0: -32768 becomes -1.0
    // and 16384 becomes 0.5.
    const float v = static_cast<float>(samples[i]) / 32768.0F;
    std::memcpy(bytes.data() + i * 4, &v, 4);
  }
  return bytes;
}

TEST(HistoryRetranscriptionSpeech, ASavedRecordingIsTranscribedAgainWordForWord) {
  PocketSphinxEngine engine;
  requireService(engine.hasModel(), "pocketsphinx-en-us model");
  requireService(haveFlite(), "flite (speech synthesis for the test audio)");
  const std::string sentence = "Please send the report to the team before Friday.";
  const auto samples = speak(sentence);
  ASSERT_TRUE(samples.has_value());

  TempDir dir("hrs");
  ManualScheduler scheduler;
  HistoryStore store(dir / "history", scheduler);
  // The stored text differs from the spoken sentence on purpose: a result that matches the
  // sentence can then only come from the audio, and the later check can tell that the run left the
  // entry's own text alone.
  HistoryEntry spoken = entryAt(scheduler.wallNow(), "what was inserted back then");
  store.record(spoken, asFloatBytes(*samples));
  ASSERT_TRUE(store.entries().front().hasAudio);

  MemorySecretStore secrets;
  SpeechRecognitionAccess access;
  // The secret store is empty and the URL names the loopback host, so the run has no key to use
  // and no outside server to ask.
  HistoryRetranscription controller({engine, scheduler, secrets, QUrl("http://127.0.0.1:9/")}, access);
  controller.start(store.entries().front(), store, "en-US", SpeechProvider::apple);
  ASSERT_TRUE(controller.isRunning());
  EXPECT_FALSE(access.acquire(SpeechRecognitionAccess::Owner::dictation)) << "dictation waits for the run";
  // The run goes on after start() returns and needs the event loop to finish, so the loop is
  // pumped here instead of the thread being blocked.
  ASSERT_TRUE(pumpUntil([&] { return !controller.isRunning(); }, std::chrono::seconds(60)));
  ASSERT_EQ(controller.message(), std::nullopt);
  std::cout << "  heard: \"" << controller.result() << "\"\n";
  // Counted as errors over the nine words of the sentence, one wrong word (0.11) passes and two
  // (0.22) do not.
  EXPECT_LE(wordErrorRate(sentence, controller.result()), 0.2) << controller.result();
  EXPECT_EQ(store.entries().front().text, "what was inserted back then");
  EXPECT_EQ(access.owner(), std::nullopt);

  // Cancelled while the decoder works: the recognizer is free again at once.
  controller.start(store.entries().front(), store, "en-US", SpeechProvider::apple);
  controller.cancel();
  // The run may still have to wind down after cancel(), so its end is waited for before the
  // message is checked.
  ASSERT_TRUE(pumpUntil([&] { return !controller.isRunning(); }, std::chrono::seconds(30)));
  EXPECT_EQ(controller.message(), "再書き起こしを取り消しました");
  // The same controller still held the first run's text before this start, so an empty result also
  // shows that nothing of it is left over.
  EXPECT_EQ(controller.result(), "");
  EXPECT_TRUE(access.acquire(SpeechRecognitionAccess::Owner::dictation));
}

}  // namespace
}  // namespace koravo::test
