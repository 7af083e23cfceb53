#include "app/permissions/microphone_check.h"

#include "KoravoCore/i18n/strings.h"
#include "app/permissions/permission_rows.h"

#include "platform/fake/fake_audio_hardware.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

namespace koravo {

void PrintTo(const MicrophoneCheckResult& result, std::ostream* out) {
  *out << "{kind " << static_cast<int>(result.kind) << ", \"" << result.device << "\"}";
}

namespace {

using namespace std::chrono_literals;
using Kind = MicrophoneCheckResult::Kind;

class MicrophoneCheckTest : public testing::Test {
 protected:
  // The engine the check opens; made on the check's first run.
  std::shared_ptr<test::FakeAudioEngine> engine() { return hardware.lastEngine(); }
  // Waits for the check's own thread (never for its time limit, which only the scheduler moves).
  bool waitFor(const std::function<bool()>& done) { return test::pumpUntil(done, 5s); }
  bool started(int times = 1) { return waitFor([&] { return engine() && engine()->startCount() >= times; }); }
  bool released() { return waitFor([&] { return engine() && !engine()->isRunning() && !engine()->hasTap(); }); }

  test::ManualScheduler scheduler;
  test::FakeAudioHardware hardware;
  MicrophoneCheck check{hardware, scheduler};
};

TEST_F(MicrophoneCheckTest, theInputPassesOnlyOnASignalAndOtherwiseIsNamed) {
  const MicDevice builtIn{41, "built-in-mic", "Built-in Microphone"};
  const MicDevice headset{42, "usb-headset", "USB Headset"};
  struct Case {
    const char* name;
    std::vector<MicDevice> devices;
    std::optional<RouteIdentity> route;
    std::optional<std::string> serverDefault;
    std::function<void(test::FakeAudioEngine&)> script;
    uint32_t frames;  // fed once the input is open; none: nothing comes
    float level;      // of the frames fed
    MicrophoneCheckResult expected;
  };
  const Case cases[] = {
      {"a signal arrives", {builtIn}, RouteIdentity{41, 52}, std::nullopt, {}, 480, 0.01F,
       {Kind::delivering, "Built-in Microphone"}},
      {"nothing arrives", {builtIn}, RouteIdentity{41, 52}, std::nullopt, {}, 0, 0.0F, {Kind::silent, "Built-in Microphone"}},
      // A muted microphone or a null source: frames come, and all of them are zero.
      {"only digital silence arrives", {builtIn}, RouteIdentity{41, 52}, std::nullopt, {}, 480, 0.0F,
       {Kind::onlySilence, "Built-in Microphone"}},
      // The name is the default input's, not the first device's.
      {"the default is the second device", {builtIn, headset}, RouteIdentity{42, 52}, std::nullopt, {}, 0, 0.0F,
       {Kind::silent, "USB Headset"}},
      {"silence from the second device", {builtIn, headset}, RouteIdentity{42, 52}, std::nullopt, {}, 480, 0.0F,
       {Kind::onlySilence, "USB Headset"}},
      {"the input refuses to open", {builtIn}, RouteIdentity{41, 52}, std::nullopt,
       [](test::FakeAudioEngine& e) { e.setStartError("busy"); }, 0, 0.0F, {Kind::cannotOpen, "Built-in Microphone"}},
      {"the input has no usable format", {builtIn}, RouteIdentity{41, 52}, std::nullopt,
       [](test::FakeAudioEngine& e) { e.setInputFormat(AudioFormat{}); }, 0, 0.0F, {Kind::cannotOpen, "Built-in Microphone"}},
      // What the sound server records by default is then an output's monitor: it is named as the server names it.
      {"no device, a monitor as the default", {}, std::nullopt, "Monitor of Null Output", {}, 0, 0.0F,
       {Kind::noDevice, "Monitor of Null Output"}},
      {"no device, no sound server", {}, std::nullopt, std::nullopt, {}, 0, 0.0F, {Kind::noDevice, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeAudioHardware fresh;
    fresh.setDevices(c.devices);
    fresh.setRoute(c.route);
    fresh.setDefaultInputDescription(c.serverDefault);
    if (c.script) fresh.scriptNextEngine(c.script);
    MicrophoneCheck probe(fresh, scheduler);
    probe.check();
    EXPECT_EQ(probe.result().kind, Kind::checking);
    const bool opens = !c.devices.empty() && c.expected.kind != Kind::cannotOpen;
    if (opens) {
      ASSERT_TRUE(waitFor([&] { return fresh.lastEngine() && fresh.lastEngine()->startCount() == 1; }));
      if (c.frames > 0) {
        fresh.lastEngine()->feed(test::constantBuffer(fresh.lastEngine()->inputFormat(), c.frames, c.level));
      }
      if (c.expected.kind == Kind::delivering) {
        ASSERT_TRUE(waitFor([&] { return probe.result().kind != Kind::checking; })) << "a signal passes before its time";
      } else {
        scheduler.advance(MicrophoneCheck::kListenLimit - 1ms);
        // The fake feeds on this thread: what its buffers made the check post is queued already.
        QCoreApplication::processEvents();
        EXPECT_EQ(probe.result().kind, Kind::checking) << "answered before its time";
        scheduler.advance(1ms);
      }
    } else {
      ASSERT_TRUE(waitFor([&] { return probe.result().kind != Kind::checking; }));
    }
    EXPECT_EQ(probe.result(), c.expected);
    if (auto opened = fresh.lastEngine()) {
      EXPECT_TRUE(waitFor([&] { return !opened->isRunning() && !opened->hasTap(); })) << "the input is let go";
    }
  }
}

// Digital silence is all zeros or within a step of them (-90 dBFS); a real microphone's own noise, a few
// steps of a 16-bit input, is a signal. Every channel counts.
TEST_F(MicrophoneCheckTest, aSignalIsAnythingAboveDigitalSilenceOnAnyChannel) {
  const AudioFormat int16Mono{48000.0, 1, SampleFormat::int16, true, 0};
  const AudioFormat floatStereo{48000.0, 2, SampleFormat::float32, false, 0};
  // Alternating +-amplitude: a noise floor with that peak.
  const auto noise = [](const AudioFormat& format, float channel0, float channel1) {
    AudioBuffer buffer(format, 480);
    buffer.setFrameLength(480);
    for (uint32_t i = 0; i < 480; ++i) {
      const float sign = i % 2 == 0 ? 1.0F : -1.0F;
      for (uint32_t c = 0; c < format.channels; ++c) {
        const float v = sign * (c == 0 ? channel0 : channel1);
        if (float* f = buffer.floatChannel(c)) f[i * buffer.stride()] = v;
        if (int16_t* p = buffer.int16Channel(c)) p[i * buffer.stride()] = static_cast<int16_t>(std::lround(v * 32768.0F));
      }
    }
    return buffer;
  };
  constexpr float kStep = 1.0F / 32768.0F;
  struct Case {
    const char* name;
    AudioFormat format;
    float channel0;
    float channel1;
    bool signal;
  };
  const Case cases[] = {
      {"16-bit zeros", int16Mono, 0.0F, 0.0F, false},
      {"16-bit, one step either way", int16Mono, kStep, 0.0F, false},
      {"16-bit, three steps of noise", int16Mono, 3 * kStep, 0.0F, true},
      {"float zeros", floatStereo, 0.0F, 0.0F, false},
      {"float, below -90 dBFS", floatStereo, 2.0e-5F, 0.0F, false},
      {"float, -80 dBFS of noise", floatStereo, 1.0e-4F, 0.0F, true},
      {"float, a signal on the second channel only", floatStereo, 0.0F, 0.01F, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeAudioHardware fresh;
    fresh.setEngineFormat(c.format);
    MicrophoneCheck probe(fresh, scheduler);
    probe.check();
    ASSERT_TRUE(waitFor([&] { return fresh.lastEngine() && fresh.lastEngine()->startCount() == 1; }));
    ASSERT_TRUE(fresh.lastEngine()->feed(noise(c.format, c.channel0, c.channel1)));
    if (c.signal) {
      EXPECT_TRUE(waitFor([&] { return probe.result().kind == Kind::delivering; })) << static_cast<int>(probe.result().kind);
    } else {
      QCoreApplication::processEvents();  // a silence taken for a signal would have posted its answer
      scheduler.advance(MicrophoneCheck::kListenLimit);
      EXPECT_EQ(probe.result().kind, Kind::onlySilence);
    }
  }
}

// A microphone's stream may begin with a few silent buffers: the check keeps listening for its whole time.
TEST_F(MicrophoneCheckTest, silenceFirstAndThenASignalPasses) {
  check.check();
  ASSERT_TRUE(started());
  engine()->feed(test::constantBuffer(engine()->inputFormat(), 480, 0.0F));
  scheduler.advance(MicrophoneCheck::kListenLimit / 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(check.result().kind, Kind::checking);
  engine()->feed(test::constantBuffer(engine()->inputFormat(), 480, 0.05F));
  EXPECT_TRUE(waitFor([&] { return check.result().kind == Kind::delivering; }));
  ASSERT_TRUE(released());

  // Checked again, silence alone now fails: what the last check heard does not carry over.
  check.check();
  ASSERT_TRUE(started(2));
  engine()->feed(test::constantBuffer(engine()->inputFormat(), 480, 0.0F));
  scheduler.advance(MicrophoneCheck::kListenLimit);
  EXPECT_EQ(check.result(), (MicrophoneCheckResult{Kind::onlySilence, "Built-in Microphone"}));
  ASSERT_TRUE(released());
  check.check();
  ASSERT_TRUE(started(3));
  scheduler.advance(MicrophoneCheck::kListenLimit);
  EXPECT_EQ(check.result().kind, Kind::silent) << "no frames at all is told apart from silent frames";
}

// What the guide's row says, in words, when only silence came: why it may be, and which input it was.
TEST(MicrophoneRowText, onlySilenceSaysTheMicrophoneMayBeMutedOrAnotherInputTheDefault) {
  PermissionSnapshot granted;
  granted.microphone = AccessState::granted;
  struct Case {
    DisplayLanguage language;
    MicrophoneCheckResult heard;
    std::string detail;
  };
  const Case cases[] = {
      {DisplayLanguage::Japanese, {Kind::onlySilence, "USB Headset"},
       "「USB Headset」からは無音しか届きません。\nマイクがミュートになっているか、別の入力が既定になっているかもしれません。\n"
       "デスクトップのサウンド設定で入力マイクを確認してください"},
      {DisplayLanguage::English, {Kind::onlySilence, "USB Headset"},
       "Only silence comes from “USB Headset”.\nThe microphone may be muted, or another input may be the default.\n"
       "Check the input microphone in the desktop's sound settings"},
      {DisplayLanguage::English, {Kind::onlySilence, ""},
       "Only silence comes from “the default input”.\nThe microphone may be muted, or another input may be the default.\n"
       "Check the input microphone in the desktop's sound settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    setCurrentDisplayLanguage(c.language);
    const PermissionRow row = microphoneRow(granted, c.heard);
    EXPECT_EQ(row.ok, false);
    EXPECT_EQ(row.detail, c.detail);
  }
  setCurrentDisplayLanguage(DisplayLanguage::Japanese);
}

TEST_F(MicrophoneCheckTest, emptyBuffersAreNoAudio) {
  check.check();
  ASSERT_TRUE(started());
  engine()->feed(test::constantBuffer(engine()->inputFormat(), 0, 0.0F));
  test::pumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(check.result().kind, Kind::checking);
  scheduler.advance(MicrophoneCheck::kListenLimit);
  EXPECT_EQ(check.result().kind, Kind::silent);
}

// A sound server that takes its time to open the input holds up neither the caller nor the answer.
TEST_F(MicrophoneCheckTest, aSlowInputNeverHoldsUpTheMainThread) {
  std::mutex lock;
  std::condition_variable wake;
  bool letGo = false;
  std::atomic<bool> startedElsewhere{false};
  const auto mainThread = std::this_thread::get_id();
  hardware.scriptNextEngine([&](test::FakeAudioEngine& e) {
    e.setOnStart([&] {
      startedElsewhere = std::this_thread::get_id() != mainThread;
      // Bounded, so that a check that waits for it on the main thread fails instead of hanging.
      std::unique_lock guard(lock);
      wake.wait_for(guard, 5s, [&] { return letGo; });
    });
  });
  QSignalSpy changes(&check, &MicrophoneCheck::changed);
  check.check();
  ASSERT_TRUE(waitFor([&] { return engine() && engine()->hasTap(); }));
  scheduler.advance(MicrophoneCheck::kListenLimit);
  EXPECT_EQ(check.result(), (MicrophoneCheckResult{Kind::silent, "Built-in Microphone"}));
  EXPECT_EQ(changes.count(), 2) << "checking, then the answer";
  // Samples of the late input change the answer no more.
  engine()->feed(test::constantBuffer(engine()->inputFormat(), 480, 0.2F));
  test::pumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(check.result().kind, Kind::silent);
  {
    std::lock_guard guard(lock);
    letGo = true;
  }
  wake.notify_all();
  ASSERT_TRUE(released()) << "the input opened late is let go as well";
  EXPECT_TRUE(startedElsewhere);
}

TEST_F(MicrophoneCheckTest, aChangeOfTheInputsIsToldButNotItsOwnInputFailingWhileItListens) {
  QSignalSpy told(&check, &MicrophoneCheck::inputsChanged);
  check.check();
  ASSERT_TRUE(started());
  engine()->changeConfiguration();
  check.check();
  test::pumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(told.count(), 0);
  EXPECT_EQ(engine()->startCount(), 1) << "one check at a time";
  scheduler.advance(MicrophoneCheck::kListenLimit);
  ASSERT_EQ(check.result().kind, Kind::silent);
  ASSERT_TRUE(released());

  // A headset comes in: told, and checked again on request, the default input delivers.
  hardware.setDevices({{41, "built-in-mic", "Built-in Microphone"}, {42, "usb-headset", "USB Headset"}});
  hardware.setRoute(RouteIdentity{42, 52});
  engine()->changeConfiguration();
  ASSERT_TRUE(waitFor([&] { return told.count() == 1; }));
  EXPECT_EQ(check.result().kind, Kind::silent) << "the check itself waits to be asked";
  check.check();
  ASSERT_TRUE(started(2));
  engine()->feed(test::constantBuffer(engine()->inputFormat(), 480, 0.2F));
  ASSERT_TRUE(waitFor([&] { return check.result().kind == Kind::delivering; }));
  EXPECT_EQ(check.result().device, "USB Headset");
  ASSERT_TRUE(released());
}

TEST_F(MicrophoneCheckTest, goingWhileListeningLetsTheInputGo) {
  std::shared_ptr<test::FakeAudioEngine> opened;
  {
    MicrophoneCheck leaving(hardware, scheduler);
    leaving.check();
    ASSERT_TRUE(started());
    opened = engine();
  }
  EXPECT_FALSE(opened->isRunning());
  EXPECT_FALSE(opened->hasTap());
  EXPECT_EQ(opened->observerCount(), 0U);
  // Its time limit, still due, finds it gone.
  scheduler.advance(MicrophoneCheck::kListenLimit);
}

}  // namespace
}  // namespace koravo
