// The guide's microphone check over the real Qt backend and the headless desktop's sound server: its pipe
// source delivers audio only while a test writes into the pipe, as a microphone delivers only what it hears.
#include "app/permissions/microphone_check.h"

#include "platform/linux/qtaudio/qt_audio_hardware.h"
#include "tests/integration/audio/sound_server.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/pipe_source.h"
#include "tests/support/require_service.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace koravo::test {
namespace {

using namespace std::chrono_literals;
using Kind = MicrophoneCheckResult::Kind;

// The sound server's streams that record from a source.
bool someoneRecords() { return !pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}).empty(); }

void requireDesktopSound() {
  requireService(soundServerAvailable(), "PulseAudio pipe source and pactl (scripts/test-env)");
}

std::vector<int16_t> tone(double seconds) {
  std::vector<int16_t> samples(static_cast<std::size_t>(48000 * seconds));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000.0));
  }
  return samples;
}

TEST(MicrophoneCheckDesktop, anInputThatDeliversNothingIsNamedAndFails) {
  ASSERT_NO_FATAL_FAILURE(requireDesktopSound());
  QtAudioHardware hardware;
  ManualScheduler scheduler;
  MicrophoneCheck check(hardware, scheduler);
  check.check();
  // The input is really open, and the server had the time to hand over what it has.
  ASSERT_TRUE(pumpUntil(someoneRecords, 10000ms)) << "the check opened no stream";
  pumpUntil([] { return false; }, 300ms);
  ASSERT_EQ(check.result().kind, Kind::checking);
  scheduler.advance(MicrophoneCheck::kListenLimit);
  EXPECT_EQ(check.result().kind, Kind::silent);
  EXPECT_EQ(check.result().device.rfind("Unix FIFO source", 0), 0U) << check.result().device;
  EXPECT_TRUE(pumpUntil([] { return !someoneRecords(); }, 10000ms)) << "the input was not let go";
}

TEST(MicrophoneCheckDesktop, anInputThatDeliversPassesBeforeItsTime) {
  ASSERT_NO_FATAL_FAILURE(requireDesktopSound());
  QtAudioHardware hardware;
  ManualScheduler scheduler;  // never moved: the answer comes from the samples
  MicrophoneCheck check(hardware, scheduler);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    PipeWriter pipe(pipeSourcePath());
    written = pipe.isOpen() && pipe.write(tone(2));
  });
  check.check();
  const bool delivered = pumpUntil([&] { return check.result().kind == Kind::delivering; }, 10000ms);
  writer.join();
  ASSERT_TRUE(written);
  EXPECT_TRUE(delivered) << static_cast<int>(check.result().kind);
  EXPECT_EQ(check.result().device.rfind("Unix FIFO source", 0), 0U) << check.result().device;
}

// A muted microphone or a null source delivers frames of zeros: they are no sound, and the result says so.
TEST(MicrophoneCheckDesktop, anInputThatDeliversOnlyDigitalSilenceIsNamedAndFails) {
  ASSERT_NO_FATAL_FAILURE(requireDesktopSound());
  QtAudioHardware hardware;
  ManualScheduler scheduler;
  MicrophoneCheck check(hardware, scheduler);
  check.check();
  ASSERT_TRUE(pumpUntil(someoneRecords, 10000ms)) << "the check opened no stream";
  {
    PipeWriter pipe(pipeSourcePath());
    pipe.shrinkBuffer(4096);
    // Returns once the server has read all but the pipe's last page.
    ASSERT_TRUE(pipe.isOpen() && pipe.write(std::vector<int16_t>(48000 / 2, 0)));
  }
  // The server hands what it read on to the stream.
  ASSERT_TRUE(pumpUntil([&] { return check.heardSamples(); }, 10000ms)) << "no samples reached the check";
  ASSERT_EQ(check.result().kind, Kind::checking) << "zeros passed as sound";
  scheduler.advance(MicrophoneCheck::kListenLimit);
  EXPECT_EQ(check.result().kind, Kind::onlySilence);
  EXPECT_EQ(check.result().device.rfind("Unix FIFO source", 0), 0U) << check.result().device;
}

// The check listens where a dictation records: the server's default input when it starts.
TEST(MicrophoneCheckDesktop, itListensToTheInputTheServerNamesAsItsDefaultWhenItStarts) {
  ASSERT_NO_FATAL_FAILURE(requireDesktopSound());
  SecondPipeSource second;
  ASSERT_TRUE(second.loaded());
  QtAudioHardware hardware;
  ASSERT_TRUE(pumpUntil(
      [&] {
        const auto devices = hardware.inputDeviceList();
        return std::any_of(devices.begin(), devices.end(), [](const MicDevice& d) { return d.uid == SecondPipeSource::kName; });
      },
      10000ms));
  ManualScheduler scheduler;
  MicrophoneCheck check(hardware, scheduler);

  setDefaultSource(SecondPipeSource::kName);
  check.check();
  ASSERT_TRUE(pumpUntil([] { return !sourcesRecordedFrom().empty(); }, 10000ms)) << "the check opened no stream";
  // Asserted before writing: a pipe that nobody records from is not read, and a writer would wait.
  ASSERT_EQ(sourcesRecordedFrom(), std::vector<std::string>{SecondPipeSource::kName});
  {
    PipeWriter pipe(second.pipePath());
    ASSERT_TRUE(pipe.isOpen() && pipe.write(tone(0.3)));  // within the pipe's buffer
  }
  EXPECT_TRUE(pumpUntil([&] { return check.result().kind == Kind::delivering; }, 10000ms))
      << static_cast<int>(check.result().kind);
  EXPECT_EQ(check.result().device, SecondPipeSource::kDescription);
  ASSERT_TRUE(pumpUntil([] { return !someoneRecords(); }, 10000ms));

  // Switched back while the check lives: checked again, it listens to the first.
  setDefaultSource(kFirstPipeSource);
  check.check();
  ASSERT_TRUE(pumpUntil([] { return !sourcesRecordedFrom().empty(); }, 10000ms));
  EXPECT_EQ(sourcesRecordedFrom(), std::vector<std::string>{kFirstPipeSource});
  QCoreApplication::processEvents();  // the name the check posted before it opened the input
  scheduler.advance(MicrophoneCheck::kListenLimit);
  EXPECT_EQ(check.result().kind, Kind::silent);
  EXPECT_EQ(check.result().device.rfind("Unix FIFO source", 0), 0U) << check.result().device;
}

// Qt lists no monitor of an output, so the server itself names such a default input.
TEST(MicrophoneCheckDesktop, theSoundServerNamesItsDefaultInputAlsoWhenItIsAMonitor) {
  ASSERT_NO_FATAL_FAILURE(requireDesktopSound());
  QtAudioHardware hardware;
  ASSERT_TRUE(pumpUntil([&] { return hardware.defaultInputDescription().has_value(); }, 10000ms));
  const std::string pipe = *hardware.defaultInputDescription();
  EXPECT_EQ(pipe.rfind("Unix FIFO source", 0), 0U) << pipe;
  pactl({QStringLiteral("set-default-source"), QStringLiteral("koravo_null.monitor")});
  const bool named = pumpUntil([&] { return hardware.defaultInputDescription() == "Monitor of Null Output"; }, 10000ms);
  const std::string monitor = hardware.defaultInputDescription().value_or("");
  pactl({QStringLiteral("set-default-source"), QStringLiteral("koravo_pipe")});
  EXPECT_TRUE(named) << monitor;
  EXPECT_TRUE(pumpUntil([&] { return hardware.defaultInputDescription() == pipe; }, 10000ms));
}

}  // namespace
}  // namespace koravo::test
