/*
 * Drives the recorder through fake audio hardware and a hand-advanced clock, so buffers, ticks and
 * engine failures happen exactly when a test makes them. The usual path is to start a capture
 * under a fresh id, feed buffers to the last engine the hardware made, read the session's progress
 * or the recorded events, then stop to collect the samples as float bytes. Other tests cover the
 * watchdog, cancelling during a start or in the middle of a buffer, mixing two sample streams, and
 * the worker queue. A failed start still holds the recorder until stop is called for its id.
 */
#include "app/audio/audio_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "tests/app/audio/recorder_fixture.h"

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

const AudioFormat kMono48{48000, 1, SampleFormat::float32, false, 0};
const AudioFormat kStereo48{48000, 2, SampleFormat::float32, true, 0};
// The same rate and channel count as the recorder's output, so input in this format needs no rate
// change.
const AudioFormat kMono16{16000, 1, SampleFormat::float32, false, 0};
const AudioFormat kMono44{44100, 1, SampleFormat::float32, false, 0};

// Gives the samples as raw bytes in native order, four to a float, which is the layout mixSamples
// takes.
std::vector<std::byte> bytesOf(const std::vector<float>& values) {
  std::vector<std::byte> out(values.size() * 4);
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

using AudioRecorderTest = RecorderFixture;

TEST_F(AudioRecorderTest, startFailuresLeaveNothingBehindAndKeepTheCaptureRegistered) {
  struct Case {
    const char* name;
    std::function<void(FakeAudioHardware&)> setUpHardware;
    std::function<void(FakeAudioEngine&)> setUpEngine;
    std::string uid;
    std::optional<CaptureError> error;                  // none: the engine's own start error
    // Tells how far start got: the first three cases fail before an engine is created, the other
    // five after, and only those five leave an engine to inspect for leftovers.
    bool engineMade;
  };
  const std::vector<Case> cases = {
      {"permission denied", [](FakeAudioHardware& h) { h.setPermission(false); }, nullptr, "",
       CaptureError(CaptureError::Code::permissionDenied), false},
      {"no input device", [](FakeAudioHardware& h) { h.setDevices({}); }, nullptr, "",
       CaptureError(CaptureError::Code::noDevice), false},
      {"unknown device", nullptr, nullptr, "usb-headset", CaptureError(CaptureError::Code::selectedDeviceMissing), false},
      {"device selection refused", nullptr, [](FakeAudioEngine& e) { e.setDeviceSelectionStatus(-50); },
       "built-in-mic", CaptureError::deviceSelection(-50), true},
      {"no input unit to select on", nullptr, [](FakeAudioEngine& e) { e.setHasInputUnit(false); }, "built-in-mic",
       CaptureError(CaptureError::Code::invalidFormat), true},
      {"0 Hz input", [](FakeAudioHardware& h) { h.setEngineFormat({0, 1, SampleFormat::float32, false, 0}); }, nullptr,
       "", CaptureError(CaptureError::Code::invalidFormat), true},
      {"0 channels", [](FakeAudioHardware& h) { h.setEngineFormat({48000, 0, SampleFormat::float32, false, 0}); },
       nullptr, "", CaptureError(CaptureError::Code::invalidFormat), true},
      {"engine refuses to start", nullptr, [](FakeAudioEngine& e) { e.setStartError("device busy"); }, "", std::nullopt,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything is made anew for each case, so a device list or scripted engine can't carry over
    // into the next.
    FakeAudioHardware hw;
    ManualScheduler clock;
    auto rec = AudioRecorder::create(worker, hw, clock, nullptr);
    // The recorder already exists at this point, so start has to read permission and devices at
    // the call and not when the recorder is created.
    if (c.setUpHardware) c.setUpHardware(hw);
    const QUuid id = QUuid::createUuid();
    // Stays false if start throws nothing, so an unexpected success fails the case as well.
    bool failedAsExpected = false;
    try {
      if (c.setUpEngine) hw.scriptNextEngine(c.setUpEngine);
      awaitTask(rec->start(id, c.uid, false, callbacks()));
    } catch (const CaptureError& error) {
      failedAsExpected = c.error && error == *c.error;
    } catch (const AudioEngineError& error) {
      failedAsExpected = !c.error && std::string(error.what()) == "device busy";
    }
    EXPECT_TRUE(failedAsExpected);
    EXPECT_EQ(!hw.engines().empty(), c.engineMade);
    for (const auto& engine : hw.engines()) {
      EXPECT_FALSE(engine->hasTap());
      EXPECT_EQ(engine->observerCount(), 0U);
      EXPECT_FALSE(engine->isRunning());
    }
    EXPECT_EQ(clock.pendingCount(), 0U);  // no watchdog

    // Still registered: the next start is busy until the failed one is stopped.
    EXPECT_NE(rec->session(id), nullptr);
    try {
      awaitTask(rec->start(QUuid::createUuid(), "", false, callbacks()));
      ADD_FAILURE() << "second start succeeded";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.code(), CaptureError::Code::busy);
    }
    EXPECT_TRUE(awaitTask(rec->stop(id)).empty());
    // After stop even a lookup without an id finds no session, so the recorder is free again.
    EXPECT_EQ(rec->session(std::nullopt), nullptr);
  }
}

TEST_F(AudioRecorderTest, secondStartIsBusyAndLeavesTheFirstCapturing) {
  const QUuid first = QUuid::createUuid();
  start(first);
  try {
    start(QUuid::createUuid());
    FAIL() << "second start succeeded";
  } catch (const CaptureError& error) {
    EXPECT_EQ(error.code(), Code::busy);
    EXPECT_EQ(error.description(), "音声処理中です。処理が終わってから話してください");
  }
  ASSERT_TRUE(hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F)));
  EXPECT_GT(recorder->session(first)->progress().samples, 0);
  // One engine in total: the second start was refused before it made one of its own.
  EXPECT_EQ(hardware.engines().size(), 1U);
}

TEST_F(AudioRecorderTest, recordsSixteenKilohertzMonoAndLogsTheStop) {
  const QUuid id = QUuid::createUuid();
  const auto info = start(id);
  EXPECT_EQ(info.name, "System default");
  EXPECT_EQ(info.sampleRate, 48000.0);
  EXPECT_EQ(info.channels, 1U);
  EXPECT_TRUE(logged("[AR] session=" + idText(id) +
                     " engine ready 0ms rate=48000.0 channels=1 device=System default reused=false"));
  auto engine = hardware.lastEngine();
  EXPECT_EQ(engine->lastTapFormat(), std::nullopt);  // a new engine taps in its own format

  int64_t previous = 0;
  for (int i = 0; i < 47; ++i) {
    ASSERT_TRUE(engine->feed(constantBuffer(kMono48, 1024, 0.25F)));
    const int64_t now = recorder->session(id)->progress().samples;
    // 1024 frames at 48 kHz come to about 341 at 16 kHz, so the bound leaves some 32 frames of
    // slack for each buffer.
    EXPECT_LE(now - previous, 374);  // never more than one buffer's capacity
    previous = now;
  }
  EXPECT_EQ(recorder->session(id)->progress().received, 47);

  const auto samples = floats(stop(id));
  // 47 × 1024 frames at 48 kHz is 16,042.67 frames at 16 kHz, less the filter's look-ahead.
  EXPECT_GT(samples.size(), 15950U);
  // The upper bound is 16,042.67 rounded up to a whole frame; the lower one leaves about 92 frames
  // for the look-ahead.
  EXPECT_LE(samples.size(), 16043U);
  // The tolerance holds from the very first sample, so a filter that ramped up from silence would
  // fail here.
  for (float s : samples) ASSERT_NEAR(s, 0.25F, 1e-5F);
  EXPECT_TRUE(logged("[AR] session=" + idText(id) + " stopped samples=" + std::to_string(samples.size())));
  EXPECT_EQ(engine->stopCount(), 1);
  EXPECT_FALSE(engine->hasTap());
  EXPECT_EQ(recorder->session(id), nullptr);
}

TEST_F(AudioRecorderTest, selectedDeviceIsSetAndNamed) {
  hardware.setDevices({{7, "usb-a", "USB A"}, {9, "usb-b", "USB B"}});
  const QUuid id = QUuid::createUuid();
  const auto info = start(id, "usb-b");
  EXPECT_EQ(info.name, "USB B");
  // The engine is given the numeric id 9 that belongs to the uid "usb-b", and is given it once.
  EXPECT_EQ(hardware.lastEngine()->selectedDevices(), std::vector<uint32_t>{9});
  EXPECT_TRUE(logged("device=USB B reused=false"));
  stop(id);
}

TEST_F(AudioRecorderTest, stereoInputContributesOnlyChannelZero) {
  hardware.setEngineFormat(kStereo48);
  const QUuid id = QUuid::createUuid();
  start(id);
  // The channels differ on purpose: averaging 0.5 and -0.9 would give -0.2, so reading 0.5 below
  // shows that the second channel is dropped and not mixed in.
  for (int i = 0; i < 5; ++i) hardware.lastEngine()->feed(constantBuffer(kStereo48, 1024, 0.5F, -0.9F));
  const auto samples = floats(stop(id));
  ASSERT_FALSE(samples.empty());
  for (float s : samples) ASSERT_NEAR(s, 0.5F, 1e-5F);
}

TEST_F(AudioRecorderTest, microphoneLiveNeedsSignalAndEachSignalComesOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, float>> spikes;  // frame, value, on silence
    float floor;
    bool live;
  };
  std::vector<std::pair<uint32_t, float>> tenSmallSpikes;
  // Ten samples of 0.002 in 1000 frames have a mean square of 10 × 0.000004 / 1000 = 0.00000004,
  // hence an rms of 0.0002.
  for (uint32_t i = 0; i < 10; ++i) tenSmallSpikes.push_back({i * 100, 0.002F});
  // Either measure is enough to count as live. A lone 0.004 has an rms of only about 0.00013, and
  // a flat 0.0004 has a peak of just 0.0004, so each live case passes on one measure alone. The
  // first case stays below both limits, which puts the peak limit between 0.002 and 0.004 and the
  // rms limit between 0.0002 and 0.0004.
  const std::vector<Case> cases = {
      {"rms 0.0002, peak 0.002", tenSmallSpikes, 0.0F, false},
      {"peak 0.004", {{500, 0.004F}}, 0.0F, true},
      {"rms 0.0004 without a peak", {}, 0.0004F, true},
      {"silence", {}, 0.0F, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearRecords();
    // Input at the output rate needs no resampling, which could otherwise smear the single-frame
    // spikes and lower their peak.
    hardware.setEngineFormat(kMono16);
    const QUuid id = QUuid::createUuid();
    start(id);
    AudioBuffer buffer = constantBuffer(kMono16, 1000, c.floor);
    for (auto [frame, value] : c.spikes) buffer.floatChannel(0)[frame] = value;
    auto engine = recorder->session(id) ? hardware.lastEngine() : nullptr;
    ASSERT_NE(engine, nullptr);
    engine->feed(buffer);
    engine->feed(buffer);
    // Two buffers are fed: "pcm", and "live" where it is due, come with the first only, while
    // "buffer" and "level" come with both.
    const std::vector<std::string> once = c.live ? std::vector<std::string>{"buffer", "pcm", "live", "level", "buffer", "level"}
                                                 : std::vector<std::string>{"buffer", "pcm", "level", "buffer", "level"};
    EXPECT_EQ(eventList(), once);
    stop(id);
    advance(61s);  // let a retained engine expire so each case starts afresh
  }
}

TEST_F(AudioRecorderTest, noBuffersIsReportedOnceAtTheFirstTick) {
  const QUuid id = QUuid::createUuid();
  start(id);
  // One millisecond short of the first watchdog tick at 2.0 s.
  advance(1999ms);
  EXPECT_TRUE(failureCodes().empty());
  advance(1ms);
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::noBuffers});
  // Ten more seconds of silence from the engine must not add a second report.
  advance(10s);
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::noBuffers});
  stop(id);
  EXPECT_EQ(scheduler.pendingCount(), 0U);  // the tear-down cancelled the watchdog
  // After a failure the engine is dropped at stop and not held back for the next start to reuse.
  EXPECT_FALSE(logged("retained"));
}

TEST_F(AudioRecorderTest, buffersThatStopArrivingAreReportedTwoSecondsLater) {
  const QUuid id = QUuid::createUuid();
  start(id);
  // The buffer below arrives at 0.5 s and so moves the limit to 2.5 s; a watchdog that counted
  // from the start would already report at 2.0 s.
  advance(500ms);
  hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
  EXPECT_GT(recorder->session(id)->progress().samples, 0);
  advance(1500ms);  // first tick at 2.0 s: last buffer 1.5 s ago
  EXPECT_TRUE(failureCodes().empty());
  advance(500ms);  // tick at 2.5 s: 2 s without a buffer
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::noBuffers});
  // The tap goes on after a failure.
  hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
  // One such buffer yields about 341 samples, so a total above 400 shows that the second was
  // recorded too.
  EXPECT_GT(recorder->session(id)->progress().samples, 400);
  stop(id);
}

TEST_F(AudioRecorderTest, conversionFailureIsReportedOnceAndLaterBuffersStillCount) {
  const QUuid id = QUuid::createUuid();
  start(id);
  auto engine = hardware.lastEngine();
  // A rate of 0 Hz can't be converted to 16 kHz, so each buffer in this format fails in conversion
  // although the capture itself started normally.
  const AudioFormat broken{0, 1, SampleFormat::float32, false, 0};
  engine->feed(constantBuffer(broken, 16, 0.1F));
  engine->feed(constantBuffer(broken, 16, 0.1F));
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::conversionFailed});
  engine->feed(constantBuffer(kMono48, 1024, 0.1F));
  EXPECT_GT(recorder->session(id)->progress().samples, 0);
  // By now more than two seconds have passed without a buffer, which alone would bring noBuffers.
  // The list stays at conversionFailed, so a capture reports one failure at most, whatever its
  // kind.
  advance(5s);
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::conversionFailed});
  stop(id);
  EXPECT_FALSE(logged("retained"));
}

TEST_F(AudioRecorderTest, cancelSilencesTheCaptureAndKeepsNoEngine) {
  const QUuid id = QUuid::createUuid();
  start(id);
  auto engine = hardware.lastEngine();
  engine->feed(constantBuffer(kMono48, 1024, 0.1F));
  const auto before = recorder->session(id)->progress().samples;
  const auto eventsBefore = eventList().size();
  recorder->cancel(id);
  // Without the cancel, this buffer would bring events and the ten seconds after it a noBuffers
  // report.
  engine->feed(constantBuffer(kMono48, 1024, 0.1F));
  advance(10s);
  EXPECT_EQ(eventList().size(), eventsBefore);
  EXPECT_TRUE(failureCodes().empty());
  // Cancelling does not discard: stop still returns what was recorded before it, at four bytes a
  // sample.
  EXPECT_EQ(stop(id).size(), static_cast<size_t>(before) * 4);
  EXPECT_FALSE(logged("retained"));
}

// A buffer held inside the audio thread (converting, or feeding the recogniser) stands for the hundreds
// it handles back to back after a stall: what the main thread asks or does meanwhile answers at once.
TEST_F(AudioRecorderTest, theMainThreadNeverWaitsForABufferTheAudioThreadIsHandling) {
  const QUuid id = QUuid::createUuid();
  std::promise<void> inside;
  std::promise<void> release;
  // Shared because the callback captures it by value, and a plain future can't be copied.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> hold{false};
  CaptureCallbacks held = callbacks();
  held.onAudioBuffer = [&, released](const AudioBuffer&) {
    // The exchange lets just one buffer block after hold is set. Later ones pass straight through,
    // so set_value, which throws on a second call, runs once.
    if (!hold.exchange(false)) return;
    inside.set_value();
    released.wait();
  };
  awaitTask(recorder->start(id, "", false, held));
  auto capture = recorder->session(id);
  auto engine = hardware.lastEngine();
  // Goes through while hold is still false and gives the baseline that the later counts are
  // compared with.
  ASSERT_TRUE(engine->feed(constantBuffer(kMono48, 1024, 0.1F)));
  const auto before = capture->progress();

  // Set before the thread starts, so the one buffer that thread feeds is the one held.
  hold = true;
  std::thread audio([&] { engine->feed(constantBuffer(kMono48, 1024, 0.1F)); });
  // Returns once the audio thread is inside the callback; from here until the release that buffer
  // stays half handled.
  inside.get_future().wait();
  struct Seen {
    CaptureSession::Progress progress;
    // Both defaults are the opposite of what is expected, so a value that was never filled in
    // fails the test.
    bool activeBefore = false;
    bool activeAfter = true;
  };
  // The questions are asked on a thread of their own, standing for the main one, so that a
  // deadlock shows as a timeout that can be reported and not as a hung test.
  auto asked = std::async(std::launch::async, [&] {
    Seen seen;
    seen.progress = capture->progress();
    seen.activeBefore = capture->isActive();
    recorder->cancel(id);
    seen.activeAfter = capture->isActive();
    // The capture has ended by now, so this report must be dropped; the empty failure list below
    // checks it.
    capture->reportFailure(CaptureError(Code::noBuffers));
    return seen;
  });
  const bool answered = asked.wait_for(10s) == std::future_status::ready;
  // The release and the join come before any assertion. An early return with the audio thread
  // still joinable would terminate the program, and the future from async would wait in its
  // destructor for a task that may be stuck.
  release.set_value();
  audio.join();
  ASSERT_TRUE(answered) << "the main thread waited for the audio thread";
  const Seen seen = asked.get();
  // The held buffer is already counted as received but has added no samples, so the two counters
  // may disagree while a buffer is under way.
  EXPECT_EQ(seen.progress.received, before.received + 1);
  EXPECT_EQ(seen.progress.samples, before.samples);
  EXPECT_TRUE(seen.activeBefore);
  EXPECT_FALSE(seen.activeAfter);
  EXPECT_TRUE(failureCodes().empty());
  // The buffer that was under way when the capture ended is kept; nothing after it is.
  engine->feed(constantBuffer(kMono48, 1024, 0.1F));
  EXPECT_EQ(capture->progress().received, before.received + 1);
  EXPECT_GT(capture->progress().samples, before.samples);
  EXPECT_EQ(stop(id).size(), static_cast<size_t>(capture->progress().samples) * 4);
}

TEST_F(AudioRecorderTest, stopOfAnUnknownCaptureIsEmptyAndSilent) {
  EXPECT_TRUE(stop(QUuid::createUuid()).empty());
  EXPECT_TRUE(logLines().empty());
}

TEST_F(AudioRecorderTest, failureIsNeverReportedAfterStop) {
  const QUuid id = QUuid::createUuid();
  start(id);
  // This handle outlives the stop, which removes the session from the recorder, so a late report
  // can still be tried on it.
  auto capture = recorder->session(id);
  stop(id);
  capture->reportFailure(CaptureError(Code::noBuffers));
  hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
  EXPECT_TRUE(eventList().empty());
}

TEST(AudioRecorderMix, sumsClampsAndPadsTheShorterBuffer) {
  struct Case {
    std::vector<std::byte> microphone;
    std::vector<std::byte> system;
    std::vector<float> mixed;
  };
  std::vector<std::byte> trailing = bytesOf({0.25F});
  // Five bytes now: one whole sample and a stray byte that must be ignored.
  trailing.push_back(std::byte{1});
  // The shorter side counts as silence past its end, and sums are clamped to -1..1: 0.75 + 0.5 =
  // 1.25 becomes 1.0. Clamping also applies where only one side has data, as 3.0 mixed with
  // nothing gives 1.0. Bytes that don't fill a sample are dropped, so three bytes count as no
  // samples.
  const std::vector<Case> cases = {
      {bytesOf({0.1F, 0.2F, 0.3F}), bytesOf({0.1F, 0.1F, 0.1F, 1.5F, -2.0F}), {0.2F, 0.3F, 0.4F, 1.0F, -1.0F}},
      {bytesOf({0.75F, -0.75F}), bytesOf({0.5F, -0.5F}), {1.0F, -1.0F}},
      {bytesOf({3.0F}), {}, {1.0F}},
      {{std::byte{0}, std::byte{0}, std::byte{0}}, bytesOf({0.5F}), {0.5F}},
      {trailing, bytesOf({0.25F}), {0.5F}},
      {{}, {}, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto mixed = floats(AudioRecorder::mixSamples(cases[i].microphone, cases[i].system));
    // Must stop on a length mismatch, because the loop below reads both vectors by the same index.
    ASSERT_EQ(mixed.size(), cases[i].mixed.size());
    for (size_t k = 0; k < mixed.size(); ++k) EXPECT_FLOAT_EQ(mixed[k], cases[i].mixed[k]);
  }
}

TEST(AudioCaptureWorker, failingBodyFailsItsCallerAndTheQueueGoesOn) {
  AudioCaptureWorker worker;
  // The lambda has a name because a coroutine reaches its captures through the closure, which must
  // outlive the task. The body is taken by value so that it lives in the coroutine frame.
  auto runOnce = [&worker](std::function<int()> body) -> QCoro::Task<int> {
    auto pending = worker.run<int>(std::move(body));
    co_return co_await pending;
  };
  EXPECT_THROW(awaitTask(runOnce([]() -> int { throw CaptureError(CaptureError::Code::busy); })), CaptureError);
  // The same worker is used again, so the exception went to its caller without stopping the queue.
  EXPECT_EQ(awaitTask(runOnce([] { return 7; })), 7);
  EXPECT_TRUE(worker.queue().label() == "com.brenwick.koravovoice.capture");
}

}  // namespace
}  // namespace koravo::test

namespace koravo::test {
namespace {

TEST_F(AudioRecorderTest, captureEndedWhileTheEngineStartsFailsTheStartAndUndoesIt) {
  const QUuid id = QUuid::createUuid();
  hardware.scriptNextEngine([this, id](FakeAudioEngine& engine) {
    // The hook cancels from inside the engine's own start, when the capture is registered but the
    // recorder's start has not yet returned. The start must notice this afterwards and take down
    // the tap, observers and watchdog itself.
    engine.setOnStart([this, id] { recorder->cancel(id); });
  });
  EXPECT_THROW(start(id), CaptureCancelled);
  auto engine = hardware.lastEngine();
  EXPECT_FALSE(engine->hasTap());
  EXPECT_EQ(engine->observerCount(), 0U);
  EXPECT_FALSE(engine->isRunning());
  EXPECT_EQ(scheduler.pendingCount(), 0U);
  // No buffer was fed, so there is nothing to return; the call still clears the registration, as
  // the next check shows.
  EXPECT_TRUE(stop(id).empty());
  EXPECT_EQ(recorder->session(std::nullopt), nullptr);
  EXPECT_FALSE(logged("retained"));
}

}  // namespace
}  // namespace koravo::test
