#include "app/permissions/microphone_check.h"

#include "platform/fake/fake_audio_hardware.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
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

TEST_F(MicrophoneCheckTest, theInputPassesOnlyWhenSamplesArriveAndOtherwiseIsNamed) {
  const MicDevice builtIn{41, "built-in-mic", "Built-in Microphone"};
  const MicDevice headset{42, "usb-headset", "USB Headset"};
  struct Case {
    const char* name;
    std::vector<MicDevice> devices;
    std::optional<RouteIdentity> route;
    std::optional<std::string> serverDefault;
    std::function<void(test::FakeAudioEngine&)> script;
    uint32_t frames;  // fed once the input is open; none: nothing comes
    MicrophoneCheckResult expected;
  };
  const Case cases[] = {
      {"samples arrive", {builtIn}, RouteIdentity{41, 52}, std::nullopt, {}, 480, {Kind::delivering, "Built-in Microphone"}},
      {"nothing arrives", {builtIn}, RouteIdentity{41, 52}, std::nullopt, {}, 0, {Kind::silent, "Built-in Microphone"}},
      // The name is the default input's, not the first device's.
      {"the default is the second device", {builtIn, headset}, RouteIdentity{42, 52}, std::nullopt, {}, 0,
       {Kind::silent, "USB Headset"}},
      {"the input refuses to open", {builtIn}, RouteIdentity{41, 52}, std::nullopt,
       [](test::FakeAudioEngine& e) { e.setStartError("busy"); }, 0, {Kind::cannotOpen, "Built-in Microphone"}},
      {"the input has no usable format", {builtIn}, RouteIdentity{41, 52}, std::nullopt,
       [](test::FakeAudioEngine& e) { e.setInputFormat(AudioFormat{}); }, 0, {Kind::cannotOpen, "Built-in Microphone"}},
      // What the sound server records by default is then an output's monitor: it is named as the server names it.
      {"no device, a monitor as the default", {}, std::nullopt, "Monitor of Null Output", {}, 0,
       {Kind::noDevice, "Monitor of Null Output"}},
      {"no device, no sound server", {}, std::nullopt, std::nullopt, {}, 0, {Kind::noDevice, ""}},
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
        fresh.lastEngine()->feed(test::constantBuffer(fresh.lastEngine()->inputFormat(), c.frames, 0.0F));
      }
      ASSERT_TRUE(waitFor([&] { return probe.result().kind != Kind::checking || c.frames == 0; }));
      if (c.frames == 0) {
        scheduler.advance(MicrophoneCheck::kListenLimit - 1ms);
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
