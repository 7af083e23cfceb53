// Which input a recording opens, read back from the sound server: the one it names as its default when
// the recording starts, also after the default changed while the engine lives, unless the caller chose one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/audio_recorder.h"
#include "platform/linux/qtaudio/qt_audio_hardware.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/integration/audio/sound_server.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/pipe_source.h"
#include "tests/support/require_service.h"

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

using Sources = std::vector<std::string>;

class DefaultInput : public testing::Test {
 protected:
  void SetUp() override {
    requireService(soundServerAvailable(), "PulseAudio pipe source and pactl (scripts/test-env)");
    ASSERT_TRUE(second_.loaded()) << "pactl load-module module-pipe-source failed";
  }

  // Waits until Qt lists both pipe sources (it learns of a new one from the server a moment later).
  bool bothListed(QtAudioHardware& hardware) {
    return pumpUntil(
        [&] {
          const auto devices = hardware.inputDeviceList();
          const auto has = [&](const char* uid) {
            return std::any_of(devices.begin(), devices.end(), [&](const MicDevice& d) { return d.uid == uid; });
          };
          return has(kFirstPipeSource) && has(SecondPipeSource::kName);
        },
        10000ms);
  }

  // Records until the stream is seen on the server; returns the sources this process records from then.
  Sources record(AudioRecorder& recorder, QUuid id, const std::string& deviceUID, AudioRecorder::InputInfo* info) {
    CaptureCallbacks callbacks;
    callbacks.onFailure = [this](const CaptureError&) { ++failures_; };
    const AudioRecorder::InputInfo started = awaitTask(recorder.start(id, deviceUID, false, callbacks));
    if (info != nullptr) *info = started;
    pumpUntil([] { return !sourcesRecordedFrom().empty(); }, 10000ms);
    return sourcesRecordedFrom();
  }

  void stop(AudioRecorder& recorder, QUuid id) {
    awaitTask(recorder.stop(id));
    EXPECT_TRUE(pumpUntil([] { return sourcesRecordedFrom().empty(); }, 10000ms)) << "the stream was not closed";
  }

  SecondPipeSource second_;
  std::atomic<int> failures_{0};
  ManualScheduler scheduler;  // the capture's own timers never need to fire here
};

TEST_F(DefaultInput, eachRecordingOpensTheDefaultOfItsStartUnlessTheCallerChoseAnInput) {
  setDefaultSource(SecondPipeSource::kName);  // before anything of the app exists
  QtAudioHardware hardware;
  auto worker = std::make_shared<AudioCaptureWorker>();
  std::mutex logLock;
  std::vector<std::string> logs;
  auto recorder = AudioRecorder::create(worker, hardware, scheduler, [&](const std::string& line) {
    std::lock_guard guard(logLock);
    logs.push_back(line);
  });
  const auto logged = [&](const std::string& part) {
    std::lock_guard guard(logLock);
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };

  // The default chosen before the start, though the server lists it second; recorded at once, before
  // the server has told the app anything of its own accord.
  AudioRecorder::InputInfo info;
  QUuid id = QUuid::createUuid();
  // Asserted: the pipe written below is read only while someone records from it.
  ASSERT_EQ(record(*recorder, id, "", &info), Sources{SecondPipeSource::kName});
  EXPECT_EQ(info.uid, SecondPipeSource::kName) << "the capture names what it records from";
  EXPECT_EQ(info.name, SecondPipeSource::kDescription);
  // Heard through, so that the stopped engine is kept for the next recording; within the pipe's buffer.
  const double second = 48000;
  std::vector<int16_t> tone(static_cast<size_t>(second * 0.3));
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / second));
  }
  {
    PipeWriter pipe(second_.pipePath());
    ASSERT_TRUE(pipe.isOpen() && pipe.write(tone));
  }
  ASSERT_TRUE(pumpUntil([&] { return recorder->session(id)->progress().samples > 1000; }, 10000ms));
  stop(*recorder, id);
  ASSERT_TRUE(logged("stopped engine retained"));
  ASSERT_TRUE(bothListed(hardware));

  // The default changed while the app runs: the next recording follows it, kept engine or not.
  setDefaultSource(kFirstPipeSource);
  id = QUuid::createUuid();
  EXPECT_EQ(record(*recorder, id, "", &info), Sources{kFirstPipeSource});
  EXPECT_EQ(info.uid, kFirstPipeSource);

  // A change during a recording does not break it (the server itself may move its stream along); the
  // next recording opens the new default.
  setDefaultSource(SecondPipeSource::kName);
  ASSERT_TRUE(pumpUntil([&] { return logged("configuration notification"); }, 10000ms)) << "the change was not seen";
  EXPECT_EQ(sourcesRecordedFrom().size(), 1U);
  EXPECT_EQ(failures_.load(), 0) << "the recording broke off";
  stop(*recorder, id);
  id = QUuid::createUuid();
  EXPECT_EQ(record(*recorder, id, "", &info), Sources{SecondPipeSource::kName});
  stop(*recorder, id);

  // An input the caller chose is recorded from whatever the default is.
  id = QUuid::createUuid();
  EXPECT_EQ(record(*recorder, id, kFirstPipeSource, &info), Sources{kFirstPipeSource});
  EXPECT_EQ(info.uid, kFirstPipeSource);
  stop(*recorder, id);

  // The route that decides whether a kept engine may serve again is the server's default input too.
  const auto devices = hardware.inputDeviceList();
  const auto numberOf = [&](const char* uid) {
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const MicDevice& d) { return d.uid == uid; });
    return found == devices.end() ? 0U : found->id;
  };
  ASSERT_TRUE(hardware.defaultAudioRoute().has_value());
  EXPECT_EQ(hardware.defaultAudioRoute()->input, numberOf(SecondPipeSource::kName));
  setDefaultSource(kFirstPipeSource);
  EXPECT_EQ(hardware.defaultAudioRoute()->input, numberOf(kFirstPipeSource));

  // The worker lets go of the recorder a moment after its last call returned: it goes before what it uses.
  std::weak_ptr<AudioRecorder> gone = recorder;
  recorder.reset();
  EXPECT_TRUE(pumpUntil([&] { return gone.expired(); }, 10000ms));
}

}  // namespace
}  // namespace koravo::test
