// Records from the PulseAudio pipe source of the headless test environment through the real Qt backend.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "app/audio/audio_recorder.h"
#include "platform/linux/qtaudio/qt_audio_hardware.h"
#include "tests/app/audio/recorder_fixture.h"
#include "tests/support/event_pump.h"
#include "tests/support/manual_scheduler.h"
#include "tests/support/pipe_source.h"
#include "tests/support/require_service.h"

namespace koravo::test {
namespace {

std::vector<int16_t> tone(double frequency, double amplitude, double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(48000 * seconds));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / 48000.0);
    samples[i] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return samples;
}

TEST(MicrophoneCapture, toneFromThePipeSourceComesBackAsSixteenKilohertzMono) {
  const char* pipePath = pipeSourcePath();
  requireService(pipePath != nullptr, "PulseAudio pipe source (scripts/test-env)");

  QtAudioHardware hardware;
  requireService(!hardware.inputDeviceList().empty(), "an input device in PulseAudio");
  ManualScheduler scheduler;  // the capture's own timers never need to fire here
  auto worker = std::make_shared<AudioCaptureWorker>();
  std::vector<std::string> logs;
  auto recorder = AudioRecorder::create(worker, hardware, scheduler, [&logs](const std::string& l) { logs.push_back(l); });

  std::atomic<int> pcm{0};
  CaptureCallbacks callbacks;
  callbacks.onPCM = [&pcm] { ++pcm; };
  const QUuid id = QUuid::createUuid();
  const auto info = awaitTask(recorder->start(id, "", false, callbacks));
  EXPECT_EQ(info.sampleRate, 48000.0);
  EXPECT_EQ(info.channels, 1U);
  const auto devices = hardware.inputDeviceList();
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const MicDevice& d) { return d.uid == info.uid; }))
      << "the capture names the device it records from by its persistent id: \"" << info.uid << "\"";

  // Half a second of silence, a second of 1 kHz at half scale, half a second of silence.
  std::vector<int16_t> signal(24000, 0);
  const auto sine = tone(1000, 0.5, 1.0);
  signal.insert(signal.end(), sine.begin(), sine.end());
  signal.insert(signal.end(), 24000, 0);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    PipeWriter pipe(pipePath);
    written = pipe.isOpen() && pipe.write(signal);
  });

  // Waits for the service to deliver the audio (not for a timer of the code under test).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && recorder->session(id)->progress().samples < 30000) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  writer.join();
  ASSERT_TRUE(written);
  const auto bytes = awaitTask(recorder->stop(id));
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  EXPECT_EQ(pcm.load(), 1);

  // Locate the tone: the 16 kHz samples whose 10 ms windows are loud.
  size_t first = samples.size();
  size_t last = 0;
  for (size_t w = 0; w + 160 <= samples.size(); w += 160) {
    double sum = 0;
    for (size_t i = w; i < w + 160; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    if (std::sqrt(sum / 160) > 0.1) {
      first = std::min(first, w);
      last = w + 160;
    }
  }
  ASSERT_LT(first, last) << "no tone in " << samples.size() << " samples";
  EXPECT_NEAR(static_cast<double>(last - first), 16000.0, 400.0);  // one second at 16 kHz

  // Steady part, away from the edges: frequency by rising zero crossings, level by RMS.
  const size_t from = first + 800;
  const size_t to = last - 800;
  int crossings = 0;
  size_t firstCross = 0;
  size_t lastCross = 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings++ == 0) firstCross = i;
      lastCross = i;
    }
  }
  const double frequency = (crossings - 1) * 16000.0 / static_cast<double>(lastCross - firstCross);
  EXPECT_NEAR(frequency, 1000.0, 5.0);
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(to - from)), 0.5 / std::sqrt(2.0), 0.01);

  // The worker lets go of the recorder a moment after its last call returned: it goes before the
  // scheduler it uses, not on the worker once this test's locals are gone.
  std::weak_ptr<AudioRecorder> gone = recorder;
  recorder.reset();
  EXPECT_TRUE(pumpUntil([&] { return gone.expired(); }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace koravo::test

namespace koravo::test {
namespace {

TEST(MicrophoneCapture, deviceListChangeRaisesTheEnginesConfigurationChange) {
  requireService(std::getenv("PULSE_SERVER") != nullptr && !QStandardPaths::findExecutable("pactl").isEmpty(),
                 "PulseAudio server and pactl (scripts/test-env)");
  QtAudioHardware hardware;
  auto engine = hardware.makeEngine();
  std::atomic<int> changes{0};
  engine->addConfigurationObserver([&changes] { ++changes; });

  QProcess pactl;
  pactl.start("pactl", {"load-module", "module-null-source", "source_name=koravo_extra"});
  ASSERT_TRUE(pactl.waitForFinished(10000));
  const QByteArray module = pactl.readAllStandardOutput().trimmed();
  // Waiting for the sound server's device event to reach the engine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (changes.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  QProcess::execute("pactl", {"unload-module", QString::fromLatin1(module)});
  EXPECT_GT(changes.load(), 0);
}

}  // namespace
}  // namespace koravo::test
