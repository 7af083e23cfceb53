// Ducking against the headless desktop's PulseAudio server (scripts/test-env): pacat plays into the null
// sink as "another program", and every volume is read back with pactl, apart from the code under test.
#include "platform/linux/pulse/pulse_output_volume.h"
#include "tests/app/dictation/dictation_fixture.h"
#include "tests/support/require_service.h"

#include <QProcess>
#include <QStandardPaths>

#include <regex>

namespace koravo::test {
namespace {

using Code = CaptureError::Code;

// An installed pacat and pactl are not enough: PULSE_SERVER has to be set as well, or the tests
// count the server as missing.
bool pulseAvailable() {
  return std::getenv("PULSE_SERVER") != nullptr && !QStandardPaths::findExecutable("pacat").isEmpty() &&
         !QStandardPaths::findExecutable("pactl").isEmpty();
}

// A failed start, a timeout and a non-zero exit all give an empty string, so callers see a failure
// as missing output.
std::string pactl(const QStringList& arguments) {
  QProcess process;
  process.start("pactl", arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
  return process.readAllStandardOutput().toStdString();
}

// The loudest channel's volume as the server reports it (1 is full scale), and each channel's.
std::vector<double> channelVolumes(const std::string& sink) {
  const std::string text = pactl({"get-sink-volume", QString::fromStdString(sink)});
  // Takes the raw number in front of each percentage, as in "39322 /  60%", because the percentage
  // itself is rounded. PulseAudio's full scale is 65536, so 39322 becomes 0.600.
  const std::regex raw(R"((\d+) /\s+\d+%)");
  std::vector<double> volumes;
  for (std::sregex_iterator it(text.begin(), text.end(), raw), end; it != end; ++it) {
    volumes.push_back(std::stod((*it)[1].str()) / 65536.0);
  }
  return volumes;
}
// Without a reading this is -1, which no expected volume comes near, so a failed pactl call cannot
// pass a check.
double sinkVolume(const std::string& sink) {
  const auto volumes = channelVolumes(sink);
  return volumes.empty() ? -1 : *std::max_element(volumes.begin(), volumes.end());
}
// One percentage applies to all channels, while several are taken channel by channel. The result
// is not checked here, so a failure only shows in the next reading.
void setSinkVolume(const std::string& sink, const QStringList& percents) {
  pactl(QStringList{"set-sink-volume", QString::fromStdString(sink)} + percents);
}

// Joins the dictation fixture's controller to a real PulseAudio sink. The controller's timers move
// with advance(), while waiting for pacat takes real time. Each test starts at 60% with pacat
// playing, since the sink is only lowered when another program is heard.
class PulseDuckingTest : public DictationFixture {
 protected:
  void SetUp() override {
    requireService(pulseAvailable(), "PulseAudio server, pacat and pactl (scripts/test-env)");
    // The controller takes its output when it is made.
    platform.realOutput = &pulse;
    DictationFixture::SetUp();
    const auto device = pulse.defaultOutputDevice();
    ASSERT_TRUE(device.has_value());
    sink = *device;
    setSinkVolume(sink, {"60%"});
    ASSERT_NEAR(sinkVolume(sink), 0.6, 0.001);
    startPlayer();
    makeReady();
  }
  void TearDown() override {
    // Made by the base set-up, which a missing sound server skips.
    if (store) DictationFixture::TearDown();
    stopPlayer();
    // `sink` stays empty when set-up ended before finding the device. Otherwise the sink goes back
    // to full volume, whatever level the test left.
    if (!sink.empty()) setSinkVolume(sink, {"100%"});
  }

  // Another program plays silence into the default sink until stopped.
  void startPlayer() {
    player.start("pacat", {"--playback", "--raw", "/dev/zero"});
    ASSERT_TRUE(player.waitForStarted(10000));
    const auto pid = static_cast<pid_t>(player.processId());
    // A started process has not yet connected to the server, so this waits until its stream is
    // listed under its pid.
    ASSERT_TRUE(waitForServer([&] { return playing(pid); })) << "pacat never appeared as a sink input";
  }
  // The pid is read before terminating, because QProcess reports 0 once the process has ended. A
  // second call returns at once, so a test may stop the player before TearDown does.
  void stopPlayer() {
    if (player.state() == QProcess::NotRunning) return;
    const auto pid = static_cast<pid_t>(player.processId());
    player.terminate();
    player.waitForFinished(10000);
    waitForServer([&] { return !playing(pid); });
  }
  bool playing(pid_t pid) {
    const auto processes = pulse.processes();
    if (!processes) return false;
    return std::any_of(processes->begin(), processes->end(),
                       [&](const OutputVolume::Process& p) { return p.pid == pid && p.playsOutput == true; });
  }
  // Waits for the sound server to catch up with an outside program, not for a timer of the code.
  static bool waitForServer(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) QThread::msleep(20);
    // Asks once more, so a change that arrives during the last sleep still counts.
    return done();
  }

  // Leaves a recording running with the sink at a fifth of its level: 0.60 × 0.2 = 0.12. It
  // expects exactly one start cue, so a test that calls it repeatedly has to clear the played cues
  // first.
  void recordUntilDucked() {
    ASSERT_TRUE(startRecording());
    feed(0.2F);
    hear("some words");
    ASSERT_EQ(cues(SoundCue::start), 1);
    advance(420ms);
    ASSERT_NEAR(sinkVolume(sink), 0.12, 0.001);
  }

  // Serves both sides: the controller ducks through it, and the fixture uses it to find the
  // default sink and pacat's stream.
  PulseOutputVolume pulse;
  std::string sink;
  QProcess player;
};

TEST_F(PulseDuckingTest, theSinkIsLoweredWhileRecordingAndRestoredHoweverTheRecordingEnds) {
  struct Case {
    const char* name;
    std::function<void(PulseDuckingTest&)> end;
  };
  const std::vector<Case> cases = {
      {"key released", [](PulseDuckingTest& t) { t.release(); }},
      {"Esc", [](PulseDuckingTest& t) { t.controller->discardRecording(); }},
      {"capture failure",
       [](PulseDuckingTest& t) {
         // Passes the ids of the current activation and capture, so the failure is reported for
         // the recording in progress.
         t.controller->handleCaptureEnded(CaptureError(Code::configurationChanged), t.controller->activation()->id,
                                          *t.controller->captureID());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.cues.played.clear();
    recordUntilDucked();
    c.end(*this);
    pump();
    // Checked before settle(), so the volume has to be back as soon as the recording ends, not
    // after the rest of the session.
    EXPECT_NEAR(sinkVolume(sink), 0.6, 0.001);
    ASSERT_TRUE(settle());
  }
  // Three cases with one line each: no round lowers or restores the volume twice.
  EXPECT_EQ(loggedCount("[Duck] ほかのアプリの音を下げた 0.60 → 0.12"), 3);
  EXPECT_EQ(loggedCount("[Duck] 音量を戻した 0.60"), 3);
}

TEST_F(PulseDuckingTest, theApplicationQuittingWhileDuckedRestoresTheSink) {
  recordUntilDucked();
  // The shut-down stops the controller first.
  controller->stop();
  EXPECT_NEAR(sinkVolume(sink), 0.6, 0.001);
}

TEST_F(PulseDuckingTest, aControllerEndingWhileDuckedRestoresTheSink) {
  recordUntilDucked();
  // Nothing is pumped before the check, so the destructor itself has to restore the volume.
  controller.reset();
  EXPECT_NEAR(sinkVolume(sink), 0.6, 0.001);
}

TEST_F(PulseDuckingTest, aVolumeAnotherProgramSetWhileRecordingIsKept) {
  struct Case {
    QString setTo;
    double after;
    const char* line;
  };
  // After ducking to 0.12, 30% is clearly someone else's choice and stays. 13% is only 0.01 away,
  // counts as unchanged and goes back to 0.60.
  for (const auto& c : {Case{"30%", 0.3, "[Duck] 録音中に音量が変わっていたので戻さない"},
                        Case{"13%", 0.6, "[Duck] 音量を戻した 0.60"}}) {
    SCOPED_TRACE(c.setTo.toStdString());
    // The first round ends at 30%, and recordUntilDucked expects to start from 60%.
    setSinkVolume(sink, {"60%"});
    platform.cues.played.clear();
    recordUntilDucked();
    setSinkVolume(sink, {c.setTo});
    release();
    pump();
    EXPECT_NEAR(sinkVolume(sink), c.after, 0.001);
    EXPECT_TRUE(logged(c.line));
    ASSERT_TRUE(settle());
  }
}

TEST_F(PulseDuckingTest, withNobodyElsePlayingTheSinkIsLeftAlone) {
  stopPlayer();
  ASSERT_TRUE(startRecording());
  feed(0.2F);
  // Well beyond the 420 ms after which the other tests find the sink lowered.
  advance(1s);
  EXPECT_NEAR(sinkVolume(sink), 0.6, 0.001);
  EXPECT_FALSE(logged("[Duck]"));
}

TEST_F(PulseDuckingTest, theBackendKeepsTheBalanceBetweenChannels) {
  setSinkVolume(sink, {"40%", "80%"});
  ASSERT_EQ(channelVolumes(sink).size(), 2U);
  const auto volume = pulse.volume(sink);
  ASSERT_TRUE(volume.has_value());
  EXPECT_NEAR(*volume, 0.8, 0.001);
  EXPECT_TRUE(pulse.isVolumeSettable(sink));
  // The loudest channel goes from 0.8 to 0.4, a factor of 0.5, and the other follows from 0.4 to
  // 0.2. Setting both to 0.4 would lose the balance.
  ASSERT_TRUE(pulse.setVolume(sink, 0.4F));
  const auto channels = channelVolumes(sink);
  ASSERT_EQ(channels.size(), 2U);
  EXPECT_NEAR(channels[0], 0.2, 0.001);
  EXPECT_NEAR(channels[1], 0.4, 0.001);
  // A sink that is not there has no volume to read or set.
  EXPECT_FALSE(pulse.volume("no_such_sink").has_value());
  EXPECT_FALSE(pulse.isVolumeSettable("no_such_sink"));
  EXPECT_FALSE(pulse.setVolume("no_such_sink", 0.5F));
}

}  // namespace
}  // namespace koravo::test
