// Records what the headless PulseAudio server plays (the monitor of its default null sink) while pacat
// plays a tone into it.
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "app/audio/system_audio_capture.h"
#include "platform/linux/pulse/pulse_system_audio_source.h"
#include "tests/support/require_service.h"

namespace koravo::test {
namespace {

// Counts what the real source delivers, so the test knows when the played audio has arrived.
class CountingSource : public SystemAudioSource {
 public:
  CountingSource(std::unique_ptr<SystemAudioSource> inner, std::atomic<size_t>& count) : inner_(std::move(inner)), count_(count) {}
  void start(Handler handler) override {
    inner_->start([this, handler](const float* samples, size_t n, double rate) {
      handler(samples, n, rate);
      count_ += n;
    });
  }
  void stop() override { inner_->stop(); }

 private:
  std::unique_ptr<SystemAudioSource> inner_;
  std::atomic<size_t>& count_;
};

TEST(SystemAudioCaptureIntegration, toneThatIsPlayedIsRecordedAtSixteenKilohertz) {
  requireService(std::getenv("PULSE_SERVER") != nullptr && !QStandardPaths::findExecutable("pacat").isEmpty(),
                 "PulseAudio server and pacat (scripts/test-env)");
  std::atomic<size_t> delivered{0};
  SystemAudioCapture capture(std::make_unique<CountingSource>(std::make_unique<PulseSystemAudioSource>(), delivered));
  capture.start();

  std::vector<float> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 48000.0));
  }
  tone.insert(tone.end(), 9600, 0.0F);
  // A deep playback buffer: on a loaded machine a shallow one underruns and the null sink plays gaps.
  QProcess pacat;
  pacat.start("pacat", {"--playback", "--raw", "--format=float32le", "--rate=48000", "--channels=1", "--latency-msec=1000"});
  ASSERT_TRUE(pacat.waitForStarted(10000));
  pacat.write(reinterpret_cast<const char*>(tone.data()), static_cast<qint64>(tone.size() * sizeof(float)));
  pacat.closeWriteChannel();
  ASSERT_TRUE(pacat.waitForFinished(20000));
  // Waiting for the sound server to hand the played audio back, not for a timer of the code under test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (delivered.load() < tone.size() && std::chrono::steady_clock::now() < deadline) QThread::msleep(10);

  const auto bytes = capture.stop();
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  size_t first = samples.size();
  size_t last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 0.2F) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last) << "no tone among " << samples.size() << " samples";
  EXPECT_NEAR(static_cast<double>(last - first), 16000.0, 400.0);
  int crossings = 0;
  size_t firstCross = 0;
  size_t lastCross = 0;
  double sum = 0;
  for (size_t i = first + 400; i < last - 400; ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings++ == 0) firstCross = i;
      lastCross = i;
    }
  }
  EXPECT_NEAR((crossings - 1) * 16000.0 / static_cast<double>(lastCross - firstCross), 440.0, 3.0);
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(last - first - 800)), 0.5 / std::sqrt(2.0), 0.02);
}

}  // namespace
}  // namespace koravo::test
