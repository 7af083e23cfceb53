/*
 * Checks when a stopped audio engine is kept for the next capture, and how the recorder reacts
 * when an engine's configuration changes in the middle of one. A test starts a capture, feeds or
 * reconfigures the fake engine, moves virtual time by hand and stops. It then reads the outcome
 * from log lines, failure codes, pending timers and the engine's own counters. A configuration
 * change is followed by a drain of the worker, because the assertions would otherwise race with
 * the reaction to it.
 */
#include <gtest/gtest.h>

#include "app/audio/audio_recorder.h"
#include "tests/app/audio/recorder_fixture.h"

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

// The two formats differ in sample rate alone, so swapping them is enough to make an engine
// disagree with the format it was tapped with.
const AudioFormat kMono48{48000, 1, SampleFormat::float32, false, 0};
const AudioFormat kMono44{44100, 1, SampleFormat::float32, false, 0};

class EngineLifecycleTest : public RecorderFixture {
 public:
  // A clean capture: it produced samples and was neither cancelled nor failed.
  void cleanCapture(const std::string& uid = "") {
    const QUuid id = QUuid::createUuid();
    start(id, uid);
    // The buffer follows the engine's current input format. Without this feed the capture would
    // hold no samples and its engine would not be retained, as the "no samples" case further down
    // shows.
    hardware.lastEngine()->feed(constantBuffer(hardware.lastEngine()->inputFormat(), 1024, 0.1F));
    stop(id);
  }

  // The drain lets the worker handle the notification before the test looks at logs, timers or
  // failures.
  void change(FakeAudioEngine& engine) {
    engine.changeConfiguration();
    worker->drain();
  }
};

// Each case makes one clean capture, alters one thing while the engine is idle, then starts a
// second capture and counts engines. The 59 s and 61 s cases bracket the time after which a
// stopped engine expires.
TEST_F(EngineLifecycleTest, stoppedEngineIsReusedOnlyWhenEveryRuleHolds) {
  struct Case {
    const char* name;
    std::function<void(EngineLifecycleTest&)> between;
    std::string secondUid;
    bool reused;
    const char* logLine;  // written between the two captures, if any
  };
  // Only the first two cases expect reuse. A null log line is a check too: nothing at all may be
  // logged between the captures.
  const std::vector<Case> cases = {
      {"10 s later, unchanged route", [](auto& t) { t.advance(10s); }, "", true, nullptr},
      {"59 s later", [](auto& t) { t.advance(59s); }, "", true, nullptr},
      {"61 s later", [](auto& t) { t.advance(61s); }, "", false, "[AR] stopped engine expired"},
      {"another output device", [](auto& t) { t.hardware.setRoute(RouteIdentity{41, 99}); }, "", false, nullptr},
      {"another input device", [](auto& t) { t.hardware.setRoute(RouteIdentity{40, 52}); }, "", false, nullptr},
      {"no default route now", [](auto& t) { t.hardware.setRoute(std::nullopt); }, "", false, nullptr},
      {"lifecycle revision raised",
       [](auto& t) {
         t.recorder->raiseLifecycleRevision();
         t.worker->drain();
       },
       "", false, nullptr},
      {"idle engine reconfigured", [](auto& t) { t.change(*t.hardware.lastEngine()); }, "", false,
       "[AR] stopped engine discarded after configuration change"},
      {"input format changed", [](auto& t) { t.hardware.lastEngine()->setInputFormat(kMono44); }, "", false, nullptr},
      {"engine runs by itself", [](auto& t) { t.hardware.lastEngine()->setRunning(true); }, "", false, nullptr},
      {"another device asked for", nullptr, "built-in-mic", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder and hardware per case.
    hardware.setRoute(RouteIdentity{41, 52});
    recorder = AudioRecorder::create(worker, hardware, scheduler, [this](const std::string& line) {
      std::lock_guard guard(mutex);
      logs.push_back(line);
    });
    // The fixture's hardware object carries over from case to case and may already list earlier
    // engines, so the count below is taken relative to this point.
    const size_t enginesBefore = hardware.engines().size();
    cleanCapture();
    EXPECT_TRUE(logged("[AR] stopped engine retained; running=false"));
    // The first capture's lines go, so that what is left was written by the step between the
    // captures; the comparison below is against the whole log, not a fragment of it.
    clearRecords();
    if (c.between) c.between(*this);
    const auto lines = logLines();
    if (c.logLine) {
      EXPECT_EQ(lines, std::vector<std::string>{c.logLine});
    } else {
      EXPECT_TRUE(lines.empty());  // a dropped revision leaves no line
    }

    const QUuid id = QUuid::createUuid();
    start(id, c.secondUid);
    // The difference covers both captures: 1 when the second ran on the engine of the first, 2
    // when it needed its own.
    EXPECT_EQ(hardware.engines().size() - enginesBefore, c.reused ? 1U : 2U);
    EXPECT_TRUE(logged(std::string("reused=") + (c.reused ? "true" : "false")));
    if (c.reused) {
      // The stopped engine is tapped with its known format and its device is left alone.
      EXPECT_EQ(hardware.lastEngine()->lastTapFormat(), kMono48);
      EXPECT_TRUE(hardware.lastEngine()->selectedDevices().empty());
    }
    stop(id);
    // 61 s outlasts the retention of the engine this stop may have kept, so no expiry is left to
    // write into the next case's log. The two calls after it undo what the "runs by itself" and
    // "input format" cases changed.
    advance(61s);
    hardware.lastEngine()->setRunning(false);
    hardware.lastEngine()->setInputFormat(kMono48);
  }
}

// Each case spoils one capture in its own way, after which neither the retention line nor an
// expiry timer may exist.
TEST_F(EngineLifecycleTest, engineIsNotRetainedWhenTheCaptureDidNotEndCleanly) {
  struct Case {
    const char* name;
    std::function<void(EngineLifecycleTest&, const QUuid&)> during;
  };
  const std::vector<Case> cases = {
      {"no samples", [](auto&, const QUuid&) {}},
      {"cancelled",
       [](auto& t, const QUuid& id) {
         // Samples arrive first, so the cancel alone accounts for the engine not being kept.
         t.hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
         t.recorder->cancel(id);
       }},
      {"failed",
       [](auto& t, const QUuid&) {
         // The 0 Hz buffer is what breaks the capture. A good one follows, so the result cannot be
         // put down to having fed nothing usable.
         t.hardware.lastEngine()->feed(constantBuffer({0, 1, SampleFormat::float32, false, 0}, 8, 0.1F));
         t.hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
       }},
      {"route changed",
       [](auto& t, const QUuid&) {
         t.hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
         // Only the second number of the route changes, which is the output device by the case
         // names of the test above.
         t.hardware.setRoute(RouteIdentity{41, 99});
       }},
      {"revision raised",
       [](auto& t, const QUuid&) {
         t.hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
         t.recorder->raiseLifecycleRevision();
       }},
      {"format changed unnoticed",
       [](auto& t, const QUuid&) {
         t.hardware.lastEngine()->feed(constantBuffer(kMono48, 1024, 0.1F));
         // No change() follows, so no notification announces the new format and the difference has
         // to be found by comparing formats.
         t.hardware.lastEngine()->setInputFormat(kMono44);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hardware.setRoute(RouteIdentity{41, 52});
    // logged() searches every line since the last clear, so a "retained" from earlier would
    // otherwise count here.
    clearRecords();
    const QUuid id = QUuid::createUuid();
    start(id);
    c.during(*this, id);
    stop(id);
    EXPECT_FALSE(logged("retained"));
    EXPECT_EQ(scheduler.pendingCount(), 0U);  // no expiry pending either
  }
}

// A change before any samples is answered by a restart 150 ms later: nothing has resumed at 149
// ms, and it has at 150 ms. The start count of 2 shows that the same engine was started again, not
// replaced.
TEST_F(EngineLifecycleTest, earlyConfigurationChangeRestartsWithTheNewFormat) {
  const QUuid id = QUuid::createUuid();
  start(id);
  auto engine = hardware.lastEngine();
  advance(500ms);
  engine->setInputFormat(kMono44);
  change(*engine);
  EXPECT_TRUE(logged("[AR] session=" + idText(id) + " configuration notification running=true rate=44100.0 channels=1"));
  advance(149ms);
  EXPECT_FALSE(logged("startup resumed"));
  advance(1ms);
  EXPECT_TRUE(logged("[AR] session=" + idText(id) + " startup resumed attempt=1 rate=44100.0 channels=1"));
  EXPECT_EQ(engine->startCount(), 2);
  EXPECT_EQ(engine->lastTapFormat(), kMono44);
  engine->feed(constantBuffer(kMono44, 1024, 0.1F));
  EXPECT_GT(recorder->session(id)->progress().samples, 0);
  EXPECT_TRUE(failureCodes().empty());
  stop(id);
  EXPECT_TRUE(logged("retained"));  // the resumed format is the capture's format now
}

// A capture gets three resumes. The rounds take 100 + 150 ms each, so the fourth change comes 850
// ms after the start; it is the count that ends the capture, not the 2 s window.
TEST_F(EngineLifecycleTest, aFourthEarlyChangeFails) {
  const QUuid id = QUuid::createUuid();
  start(id);
  auto engine = hardware.lastEngine();
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    advance(100ms);
    // Odd attempts switch to 44.1 kHz and even ones back to 48 kHz, so every notification finds a
    // format other than the one last tapped. An unchanged format would only be logged.
    engine->setInputFormat(attempt % 2 == 1 ? kMono44 : kMono48);
    change(*engine);
    advance(150ms);
    const bool resumed = logged("startup resumed attempt=" + std::to_string(attempt));
    EXPECT_EQ(resumed, attempt <= 3);
  }
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::configurationChanged});
  stop(id);
  EXPECT_FALSE(logged("retained"));
}

TEST_F(EngineLifecycleTest, changeTwoSecondsAfterTheTapFailsAtOnce) {
  // A start that takes 1 s keeps the watchdog's first tick (3 s) after the resume window (2 s).
  hardware.scriptNextEngine([this](FakeAudioEngine& e) { e.setOnStart([this] { scheduler.advance(1s); }); });
  const QUuid id = QUuid::createUuid();
  start(id);
  // Virtual time moved inside the engine's start, so the start itself took 1 s and the tap is
  // already that old when start() returns.
  EXPECT_TRUE(logged("engine ready 1000ms"));
  auto engine = hardware.lastEngine();
  // The hook goes, so that another start of this engine would not move time again.
  engine->setOnStart(nullptr);
  advance(1s);  // 2 s after the tap
  engine->setInputFormat(kMono44);
  change(*engine);
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::configurationChanged});
  EXPECT_EQ(scheduler.pendingCount(), 1U);  // only the watchdog: no resume pending
  // 5 s is enough for the watchdog's tick as well, and the list must still hold a single failure.
  advance(5s);
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::configurationChanged});
  stop(id);
}

// Once samples have arrived, a change is final even inside the early window: no time passes here,
// yet the capture fails instead of resuming. The second notification adds no second failure.
TEST_F(EngineLifecycleTest, changeAfterSamplesFailsOnceAndKeepsNoEngine) {
  const QUuid id = QUuid::createUuid();
  start(id);
  auto engine = hardware.lastEngine();
  engine->feed(constantBuffer(kMono48, 1024, 0.1F));
  engine->setInputFormat(kMono44);
  change(*engine);
  change(*engine);
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::configurationChanged});
  EXPECT_EQ(engine->startCount(), 1);
  stop(id);
  EXPECT_FALSE(logged("retained"));
}

TEST_F(EngineLifecycleTest, changeThatLeavesTheEngineAsItWasOnlyLogs) {
  const QUuid id = QUuid::createUuid();
  start(id);
  auto engine = hardware.lastEngine();
  const size_t pending = scheduler.pendingCount();
  change(*engine);
  EXPECT_TRUE(logged("configuration notification running=true rate=48000.0 channels=1"));
  EXPECT_EQ(scheduler.pendingCount(), pending);
  // 200 ms is longer than the 150 ms resume delay, so a restart that had been scheduled by mistake
  // would show in the stop count.
  advance(200ms);
  EXPECT_EQ(engine->stopCount(), 0);
  EXPECT_TRUE(failureCodes().empty());
  stop(id);
}

// The start returns without error but leaves the engine not running. The test never calls
// change(): the notification comes out of the start itself.
TEST_F(EngineLifecycleTest, engineStoppedRightAfterStartIsResumedNotFailed) {
  hardware.scriptNextEngine([](FakeAudioEngine& e) { e.setRunsAfterStart(false); });
  const QUuid id = QUuid::createUuid();
  start(id);  // succeeds
  auto engine = hardware.lastEngine();
  worker->drain();
  EXPECT_TRUE(logged("configuration notification running=false"));
  // From here on a start leaves the engine running, so the resume due at 150 ms can succeed.
  engine->setRunsAfterStart(true);
  advance(150ms);
  EXPECT_TRUE(logged("startup resumed attempt=1 rate=48000.0 channels=1"));
  EXPECT_TRUE(engine->isRunning());
  EXPECT_TRUE(failureCodes().empty());
  stop(id);
}

// Both cases get as far as the restart and break there. With an error the log gives the error's
// text; when the engine merely does not run, it gives the general message that the microphone
// connection or audio format changed. The failure code is the same for both.
TEST_F(EngineLifecycleTest, failedResumeLogsTheReasonAndReportsConfigurationChanged) {
  struct Case {
    const char* name;
    std::function<void(FakeAudioEngine&)> script;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"start error", [](FakeAudioEngine& e) { e.setStartError("device vanished"); }, "device vanished"},
      {"not running after start", [](FakeAudioEngine& e) { e.setRunsAfterStart(false); },
       "マイクの接続または音声形式が変わったため録音を停止しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearRecords();
    const QUuid id = QUuid::createUuid();
    start(id);
    auto engine = hardware.lastEngine();
    engine->setInputFormat(kMono44);
    // Applied after the first start, so only the resume meets the broken engine.
    c.script(*engine);
    change(*engine);
    advance(150ms);
    EXPECT_TRUE(logged("[AR] session=" + idText(id) + " startup resume failed: " + c.reason));
    EXPECT_EQ(failureCodes(), std::vector<Code>{Code::configurationChanged});
    stop(id);
  }
}

TEST_F(EngineLifecycleTest, unusableNewFormatFails) {
  const QUuid id = QUuid::createUuid();
  start(id);
  auto engine = hardware.lastEngine();
  engine->setInputFormat({0, 0, SampleFormat::float32, false, 0});
  change(*engine);
  advance(150ms);
  EXPECT_EQ(failureCodes(), std::vector<Code>{Code::configurationChanged});
  // The fragment matches both "startup resumed" and "startup resume failed", so with 0 Hz and 0
  // channels no restart is even tried.
  EXPECT_FALSE(logged("startup resume"));
  stop(id);
}

TEST_F(EngineLifecycleTest, discardIdleEngineDropsOnlyOlderRevisions) {
  cleanCapture();
  // The retained engine is not older than revision 0, so this discard leaves it in place and the
  // next start finds it.
  awaitTask(recorder->discardIdleEngine(0));
  clearRecords();
  start(QUuid::createUuid());
  EXPECT_TRUE(logged("reused=true"));
}

}  // namespace
}  // namespace koravo::test
