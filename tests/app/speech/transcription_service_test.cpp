/*
 * Runs the transcription service against a scripted speech engine, with results delivered by hand
 * and time moved by a manual scheduler. Creating the service also creates the engine's session,
 * which is why a test can fetch it with lastSession and prepare it before start. Audio goes in
 * through append and is seen in the session's yielded buffers; results come back as partial texts
 * on the main thread and as the final text from finish. Partials and resumed coroutines need the
 * event loop, so tests pump it before checking them.
 */
#include "app/speech/transcription_service.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/fake/scripted_speech_engine.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/support/manual_scheduler.h"

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

// The format the scripted engine asks for by default; buffers already in it are passed on as they
// are.
const AudioFormat kAnalyzerFormat{16000, 1, SampleFormat::int16, true, 0};
// Differs from the analyzer's format in sample rate and sample type, so feeding it forces a
// conversion.
const AudioFormat kDeviceFormat{48000, 1, SampleFormat::float32, false, 0};

// A run with a start time always lasts half a second, so a start of 0.25 ends at 0.75. Without a
// start the duration is left out too.
SpeechResult result(std::string text, bool isFinal, std::optional<double> start = std::nullopt) {
  SpeechRun run{std::move(text), start, start ? std::optional<double>(0.5) : std::nullopt};
  return SpeechResult{{run}, isFinal};
}

class TranscriptionServiceTest : public testing::Test {
 protected:
  std::shared_ptr<TranscriptionService> make(bool batchOnly = false, std::string locale = "en-US") {
    return TranscriptionService::create(std::move(locale), batchOnly, engine, scheduler,
                                        [this](const std::string& line) { logs.push_back(line); });
  }

  // Returns once start has completed; an exception from start passes through to the test.
  void startService(TranscriptionService& service) {
    awaitTask(service.start([this](const std::string& partial) { partials.push_back(partial); }));
  }

  // Lets queued partial texts and resumptions reach the main thread.
  static void pump() { QCoreApplication::processEvents(); }

  // Waits for a background step of the service (not for one of its timers) to hand control back.
  template <typename Predicate>
  static bool pumpUntil(Predicate done) {
    // This limit uses the real clock because background steps take real time, which the manual
    // scheduler does not measure. It keeps a broken test from hanging forever.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
    return done();
  }

  ManualScheduler scheduler;
  ScriptedSpeechEngine engine;
  std::vector<std::string> logs;
  std::vector<std::string> partials;
};

TEST_F(TranscriptionServiceTest, partialsReplaceVolatileTextAndFinishReturnsTheFinalText) {
  auto service = make();
  startService(*service);
  auto session = engine.lastSession();
  // Makes the engine end its results once finalized. Without it finish would wait for a time-out
  // that no one advances here.
  session->endOnFinalize = true;
  session->deliver(result("A", false));
  session->deliver(result("AB", false));
  session->deliver(result("ABC", true));
  pump();
  // Each partial is the complete text so far, not an addition: a draft is replaced by the next
  // draft and at last by the final text.
  EXPECT_EQ(partials, (std::vector<std::string>{"A", "AB", "ABC"}));
  EXPECT_EQ(awaitTask(service->finish()), "ABC");
  EXPECT_TRUE(session->inputFinished());
  EXPECT_TRUE(session->finalized());
  ASSERT_EQ(logs.size(), 1U);
  // The manual clock was never advanced, so the measured duration is exactly zero.
  EXPECT_EQ(logs[0], "[TS] finish: 0ms");
}

TEST_F(TranscriptionServiceTest, finalsAreJoinedWithoutSeparatorAndKeepTheirSegments) {
  auto service = make();
  startService(*service);
  auto session = engine.lastSession();
  session->endOnFinalize = true;
  session->deliver(result("X", true, 0.25));
  session->deliver(result("ignored draft", false));
  session->deliver(result("Y", true));
  pump();
  // A draft is shown behind the finalized text and vanishes when the next final result arrives:
  // "X" plus the draft becomes "XY".
  EXPECT_EQ(partials, (std::vector<std::string>{"X", "Xignored draft", "XY"}));
  EXPECT_EQ(awaitTask(service->finish()), "XY");
  // Segments come from final results alone. X runs from 0.25 to 0.25 + 0.5 = 0.75, and Y keeps its
  // missing times instead of getting invented ones.
  const std::vector<WebSearch::Segment> segments = {{"X", 0.25, 0.75}, {"Y", std::nullopt, std::nullopt}};
  EXPECT_EQ(service->searchInput().segments, segments);
}

TEST_F(TranscriptionServiceTest, finishGivesUpOnResultsSixHundredMillisecondsAfterFinalization) {
  auto service = make();
  startService(*service);
  auto session = engine.lastSession();
  session->deliver(result("so far", true));  // the sequence never ends
  auto finished = service->finish();
  ASSERT_TRUE(pumpUntil([&] { return scheduler.pendingCount() == 1; }));  // finalized; time-out armed
  // The time-out must be armed before this step, or these 599 ms would not count towards the 600.
  scheduler.advance(599ms);
  pump();
  EXPECT_FALSE(finished.isReady());
  scheduler.advance(1ms);
  // Resuming may take a background step, so a single pump could be too early.
  ASSERT_TRUE(pumpUntil([&] { return finished.isReady(); }));
  EXPECT_EQ(awaitTask(std::move(finished)), "so far");
  EXPECT_EQ(logs, std::vector<std::string>{"[TS] finish: 600ms"});
}

TEST_F(TranscriptionServiceTest, failingResultSequenceKeepsWhatWasFinalized) {
  auto service = make();
  startService(*service);
  auto session = engine.lastSession();
  session->deliver(result("kept", true));
  // The sequence ends with an error, yet finish returns the finalized text and does not throw, so
  // a late engine failure does not cost the user what was recognized.
  session->end("decoder crashed");
  EXPECT_EQ(awaitTask(service->finish()), "kept");
  // The results had already ended, so no time-out may be left behind.
  EXPECT_EQ(scheduler.pendingCount(), 0U);
}

TEST_F(TranscriptionServiceTest, finishWithoutStartReturnsEmptyAtOnce) {
  auto service = make();
  EXPECT_EQ(awaitTask(service->finish()), "");
  EXPECT_EQ(scheduler.pendingCount(), 0U);
}

TEST_F(TranscriptionServiceTest, batchOnlyServiceDoesNothing) {
  auto service = make(true);
  startService(*service);
  // A session exists even for a batch-only service; the checks below show that start, append,
  // finish and cancel all leave it alone.
  auto session = engine.lastSession();
  service->append(constantBuffer(kAnalyzerFormat, 1600, 0.1F));
  EXPECT_EQ(awaitTask(service->finish()), "");
  awaitTask(service->cancel());
  EXPECT_FALSE(session->started());
  EXPECT_TRUE(session->yielded().empty());
  EXPECT_FALSE(session->finalized());
  EXPECT_FALSE(session->cancelled());
  EXPECT_TRUE(logs.empty());
}

TEST_F(TranscriptionServiceTest, buffersInTheAnalyzerFormatPassUnconvertedOthersAreConverted) {
  auto service = make();
  startService(*service);
  auto session = engine.lastSession();
  service->append(constantBuffer(kAnalyzerFormat, 1600, 0.25F));
  service->append(constantBuffer(kDeviceFormat, 2000, 0.25F));
  const auto yielded = session->yielded();
  ASSERT_EQ(yielded.size(), 2U);
  EXPECT_EQ(yielded[0].format(), kAnalyzerFormat);
  EXPECT_EQ(yielded[0].frameLength(), 1600U);
  EXPECT_EQ(yielded[1].format(), kAnalyzerFormat);
  // 2000 frames at 48 kHz become 2000 × 16000 / 48000 = 666 whole frames at 16 kHz, and the output
  // buffer gets 1024 more as headroom.
  EXPECT_EQ(yielded[1].frameCapacity(), 666U + 1024U);
  // The length is given as a range because a resampler may hold back some frames at the end of its
  // input.
  EXPECT_GT(yielded[1].frameLength(), 600U);
  EXPECT_LE(yielded[1].frameLength(), 667U);
  // Frame 300 lies well inside the buffer, away from the edges where resampling distorts a
  // constant signal.
  EXPECT_NEAR(yielded[1].sample(0, 300), 0.25F, 0.001F);
}

TEST_F(TranscriptionServiceTest, buffersOutsideASessionAreDroppedWithoutMetering) {
  // At 16 kHz this is half a second of sound, half a second of silence and a tenth of a second of
  // sound: one pause, closed by the sound after it.
  auto feedPause = [](TranscriptionService& service) {
    service.append(constantBuffer(kAnalyzerFormat, 8000, 0.1F));
    service.append(constantBuffer(kAnalyzerFormat, 8000, 0.0F));
    service.append(constantBuffer(kAnalyzerFormat, 1600, 0.1F));
  };
  auto service = make();
  feedPause(*service);  // before start
  startService(*service);
  auto session = engine.lastSession();
  session->endOnFinalize = true;
  EXPECT_TRUE(session->yielded().empty());
  feedPause(*service);
  // One pause, not two: the audio fed before start was dropped without being measured.
  EXPECT_EQ(service->searchInput().pauses.size(), 1U);
  awaitTask(service->finish());
  feedPause(*service);  // after finish
  // Just the three buffers fed between start and finish reached the engine.
  EXPECT_EQ(session->yielded().size(), 3U);
  EXPECT_EQ(service->searchInput().pauses.size(), 1U);

  auto cancelled = make();
  startService(*cancelled);
  // The engine now reports the session of the second service, while the first session stays
  // reachable through its own pointer.
  auto second = engine.lastSession();
  awaitTask(cancelled->cancel());
  EXPECT_TRUE(second->cancelled());
  EXPECT_TRUE(second->inputFinished());
  feedPause(*cancelled);
  EXPECT_TRUE(second->yielded().empty());
  EXPECT_TRUE(cancelled->searchInput().pauses.empty());
}

TEST_F(TranscriptionServiceTest, withoutAnAnalyzerFormatEveryBufferIsDropped) {
  auto service = make();
  // Must be set before start, so that the service starts without a format to convert to.
  engine.lastSession()->format = std::nullopt;
  startService(*service);
  auto session = engine.lastSession();
  session->endOnFinalize = true;
  service->append(constantBuffer(kAnalyzerFormat, 1600, 0.1F));
  EXPECT_TRUE(session->yielded().empty());
  EXPECT_EQ(awaitTask(service->finish()), "");
}

TEST_F(TranscriptionServiceTest, startErrorIsPassedOn) {
  auto service = make();
  engine.lastSession()->startError = "no model for ja-JP";
  try {
    startService(*service);
    FAIL() << "start succeeded";
  } catch (const SpeechEngineError& error) {
    // The engine's message arrives unchanged, not wrapped in words of the service.
    EXPECT_STREQ(error.what(), "no model for ja-JP");
  }
}

TEST_F(TranscriptionServiceTest, cancelIgnoresLaterResults) {
  auto service = make();
  startService(*service);
  auto session = engine.lastSession();
  session->deliver(result("before", true));
  awaitTask(service->cancel());
  session->deliver(result("after", true));
  pump();
  // The result delivered before the cancel still shows up as a partial; the later one must not,
  // even after the queue is emptied.
  EXPECT_EQ(partials, std::vector<std::string>{"before"});
}

TEST(TranscriptionServiceLocales, supportInstallationAndTheUnsupportedText) {
  ScriptedSpeechEngine engine;
  // The scripted engine has English installed, Japanese available but not installed, and no
  // French. Locales are accepted with an underscore or a hyphen.
  EXPECT_TRUE(TranscriptionService::isLocaleSupported(engine, "en_US"));
  EXPECT_TRUE(TranscriptionService::isLocaleSupported(engine, "ja-JP"));
  EXPECT_FALSE(TranscriptionService::isLocaleSupported(engine, "fr-FR"));
  EXPECT_TRUE(TranscriptionService::isLocaleInstalled(engine, "en_US"));
  EXPECT_FALSE(TranscriptionService::isLocaleInstalled(engine, "ja_JP"));

  TranscriptionService::installModel(engine, "en-US");  // installed: nothing to do
  EXPECT_EQ(engine.installations, 0);
  TranscriptionService::installModel(engine, "ja_JP");
  EXPECT_EQ(engine.installations, 1);
  try {
    TranscriptionService::installModel(engine, "fr-FR");
    FAIL() << "installed an unsupported language";
  } catch (const TranscriptionError& error) {
    EXPECT_EQ(error.description(), "この言語（fr-FR）の文字起こしには対応していません");
    EXPECT_EQ(error.description(DisplayLanguage::English), "Transcription is not available for this language (fr-FR)");
  }
  engine.installationError = "disk full";
  // The engine still reports Japanese as not installed, so this call tries again, and the failure
  // comes out as the engine's error, not as a TranscriptionError.
  EXPECT_THROW(TranscriptionService::installModel(engine, "ja-JP"), SpeechEngineError);
}

}  // namespace
}  // namespace koravo::test

namespace koravo::test {
namespace {

TEST_F(TranscriptionServiceTest, lateBuffersRacingFinishAreEitherFedOrDropped) {
  auto service = make();
  startService(*service);
  auto session = engine.lastSession();
  session->endOnFinalize = true;
  // Atomic because the capture thread reads it while the main thread clears it.
  std::atomic<bool> running{true};
  // The thread uses locals by reference and must be joined before they go. An assertion that
  // returns early between here and the join would destroy a running thread and end the program.
  std::thread capture([&] {
    // Stands in for the capture thread, which may still deliver while finish closes the input.
    while (running) service->append(constantBuffer(kDeviceFormat, 480, 0.1F));
  });
  while (session->yielded().size() < 5) QThread::yieldCurrentThread();
  awaitTask(service->finish());
  // Taken after finish has returned but with the capture thread still appending, so any buffer let
  // in later would raise the count.
  const size_t fed = session->yielded().size();
  // Appends from a second thread at the same time, so the service has to turn away concurrent
  // callers after finish.
  for (int i = 0; i < 20; ++i) service->append(constantBuffer(kDeviceFormat, 480, 0.1F));
  running = false;
  capture.join();
  EXPECT_EQ(session->yielded().size(), fed);
  EXPECT_TRUE(session->inputFinished());
}

}  // namespace
}  // namespace koravo::test
