/*
 * Tests the capture of system audio, first alone and then as a second source mixed into a
 * microphone recording. A fake source hands samples and their rate to the capture, which thins
 * them out to 16 kHz, and stop() returns them as bytes of 32-bit floats. The Shared object is held
 * by the test as well as by the source, so the test can still deliver samples, set a start error
 * and count starts and stops after the source has moved into the capture.
 */
#include "app/audio/system_audio_capture.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/fake/fake_system_audio_source.h"
#include "tests/app/audio/recorder_fixture.h"

namespace koravo::test {
namespace {

using namespace std::chrono_literals;

// Each value tells the index it came from. Dividing by a power of two is exact for the small
// indices used here, so results can be compared with ==.
std::vector<float> ramp(size_t count) {
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(i) / 2048.0F;
  return out;
}

TEST(SystemAudioCapture, keepsEveryThirdSampleOfFortyEightKilohertz) {
  auto shared = std::make_shared<FakeSystemAudioSource::Shared>();
  SystemAudioCapture capture(std::make_unique<FakeSystemAudioSource>(shared));
  capture.start();
  ASSERT_TRUE(FakeSystemAudioSource::deliver(*shared, ramp(1024), 48000));
  ASSERT_TRUE(FakeSystemAudioSource::deliver(*shared, ramp(441), 44100));
  const auto samples = floats(capture.stop());
  // 48000 / 16000 is a step of 3, so 1024 samples give 341, the last from index 1020. 44100 /
  // 16000 is a step of 2.75625, so 441 samples give 160.
  ASSERT_EQ(samples.size(), 341U + 160U);
  for (size_t i = 0; i < 341; ++i) ASSERT_EQ(samples[i], static_cast<float>(i * 3) / 2048.0F);
  // 159 × 2.75625 is 438.24, and the expected value is input sample 438 itself: the position is
  // cut off, with no blending of neighbours.
  EXPECT_EQ(samples[341 + 159], static_cast<float>(static_cast<size_t>(159 * 2.75625)) / 2048.0F);
  EXPECT_EQ(shared->stops.load(), 1);
  EXPECT_FALSE(FakeSystemAudioSource::deliver(*shared, ramp(3), 48000));  // stopped: nothing more arrives
}

TEST(SystemAudioCapture, stopTwiceGivesTheSameSamplesAndAStartEmptiesThem) {
  auto shared = std::make_shared<FakeSystemAudioSource::Shared>();
  SystemAudioCapture capture(std::make_unique<FakeSystemAudioSource>(shared));
  EXPECT_TRUE(capture.stop().empty());  // a new object holds nothing
  capture.start();
  FakeSystemAudioSource::deliver(*shared, ramp(300), 48000);
  const auto first = capture.stop();
  // 300 samples at 48 kHz leave 100 floats of 4 bytes each.
  EXPECT_EQ(first.size(), 100U * 4);
  EXPECT_EQ(capture.stop(), first);
  capture.start();
  EXPECT_TRUE(capture.stop().empty());
}

// The source's own error code has to come through start() unchanged. The later stop() on the
// capture must not reach the source, which never ran, so its stop count stays 0.
TEST(SystemAudioCapture, failedStartIsPassedOnAndLeavesNothing) {
  for (auto code : {SystemAudioError::Code::noPermission, SystemAudioError::Code::noDisplay}) {
    auto shared = std::make_shared<FakeSystemAudioSource::Shared>();
    shared->startError = SystemAudioError(code);
    SystemAudioCapture capture(std::make_unique<FakeSystemAudioSource>(shared));
    try {
      capture.start();
      ADD_FAILURE() << "started";
    } catch (const SystemAudioError& error) {
      EXPECT_EQ(error.code(), code);
    }
    EXPECT_TRUE(capture.stop().empty());
    EXPECT_EQ(shared->stops.load(), 0);
  }
}

class RecorderWithSystemAudio : public RecorderFixture {
 public:
  // Replaces the fixture's recorder, so it has to be called before a session is started. The
  // factory keeps its own pointer to shared, so every capture it makes reports to the object the
  // test holds.
  void useSystemAudio(std::shared_ptr<FakeSystemAudioSource::Shared> shared) {
    AudioRecorder::Options options;
    options.makeSystemAudio = [shared] {
      return std::make_shared<SystemAudioCapture>(std::make_unique<FakeSystemAudioSource>(shared));
    };
    recorder = AudioRecorder::create(worker, hardware, scheduler,
                                     [this](const std::string& line) {
                                       std::lock_guard guard(mutex);
                                       logs.push_back(line);
                                     },
                                     options);
  }
};

TEST_F(RecorderWithSystemAudio, systemSamplesAreMixedIntoTheRecording) {
  auto shared = std::make_shared<FakeSystemAudioSource::Shared>();
  useSystemAudio(shared);
  const QUuid id = QUuid::createUuid();
  awaitTask(recorder->start(id, "", true, callbacks()));
  // The system-audio start runs on its own; wait for that thread, not for a timer.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (shared->starts.load() == 0 && std::chrono::steady_clock::now() < deadline) QThread::msleep(1);
  // Ends the test if the wait above ran out after 10 s of real time, since the samples delivered
  // below need a started source.
  ASSERT_EQ(shared->starts.load(), 1);
  // At 16 kHz the microphone's 4800 samples become 1600 and the 6000 of the system 2000. Sample
  // 100 is therefore 0.25 + 0.5, while sample 1999 lies past the end of the microphone.
  hardware.lastEngine()->feed(constantBuffer({48000, 1, SampleFormat::float32, false, 0}, 4800, 0.25F));
  FakeSystemAudioSource::deliver(*shared, std::vector<float>(6000, 0.5F), 48000);
  const auto mixed = floats(stop(id));
  ASSERT_EQ(mixed.size(), 2000U);  // the longer of the two
  EXPECT_NEAR(mixed[100], 0.75F, 1e-5F);
  EXPECT_NEAR(mixed[1999], 0.5F, 1e-5F);  // system audio alone
  // A mixed recording does not write this line; the test below expects it when the microphone is
  // alone.
  EXPECT_FALSE(logged("stopped samples="));
}

// The refused system audio must not make the recorder's start throw. The result holds the
// microphone's 0.25 alone, and the logged count equals the number of samples returned.
TEST_F(RecorderWithSystemAudio, systemAudioThatCannotStartLeavesTheMicrophoneAlone) {
  auto shared = std::make_shared<FakeSystemAudioSource::Shared>();
  shared->startError = SystemAudioError(SystemAudioError::Code::noPermission);
  useSystemAudio(shared);
  const QUuid id = QUuid::createUuid();
  awaitTask(recorder->start(id, "", true, callbacks()));
  hardware.lastEngine()->feed(constantBuffer({48000, 1, SampleFormat::float32, false, 0}, 4800, 0.25F));
  const auto samples = floats(stop(id));
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(samples[100], 0.25F, 1e-5F);
  EXPECT_TRUE(logged("[AR] session=" + idText(id) + " stopped samples=" + std::to_string(samples.size())));
}

}  // namespace
}  // namespace koravo::test
