// Other programs' sound is lowered while a recording runs and put back whenever the recording ends.
#include "tests/app/dictation/dictation_fixture.h"

namespace koravo::test {
namespace {

using Code = CaptureError::Code;

class DictationDuckingTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    // 4242 is also the process the fixture puts in front and gives the text field.
    platform.output.playing = std::vector<OutputVolume::Process>{{4242, true}};
    makeReady();
  }
  float volume() const { return platform.output.volumes.at("speakers"); }
  // Recording with a live microphone: the start cue has played.
  void recordWithCue() {
    // Cues from an earlier recording are dropped, so the count of 1 below holds for each pass when
    // a test calls this in a loop.
    platform.cues.played.clear();
    ASSERT_TRUE(startRecording());
    feed(0.2F);
    hear("some words");
    ASSERT_EQ(cues(SoundCue::start), 1);
  }
};

TEST_F(DictationDuckingTest, theVolumeFollowsTheStartCueBy420Milliseconds) {
  struct Case {
    const char* name;
    bool sounds;
    bool duck;
    Duration untilDucked;
  };
  for (const auto& c : {Case{"after the cue", true, true, 420ms}, Case{"without cues at once", false, true, 0ms},
                        Case{"setting off", true, false, 0ms}}) {
    SCOPED_TRACE(c.name);
    settings->setPlaySounds(c.sounds);
    settings->setDuckAudioWhileRecording(c.duck);
    ASSERT_TRUE(startRecording());
    feed(0.2F);
    if (c.untilDucked > 0ms) {
      // Stops one millisecond short: at 419 ms the volume must still be 0.5, and the next
      // millisecond takes it to 0.1.
      advance(c.untilDucked - 1ms);
      EXPECT_FLOAT_EQ(volume(), 0.5F);
      advance(1ms);
    } else {
      // Virtual time stands still here; only work already due and queued events run, so a duck
      // that needed any delay would fail the check below.
      advance(0ms);
    }
    EXPECT_FLOAT_EQ(volume(), c.duck ? 0.1F : 0.5F);
    release();
    // Events are pumped without moving virtual time, so the volume has to be back before the
    // session has settled.
    pump();
    EXPECT_FLOAT_EQ(volume(), 0.5F);
    ASSERT_TRUE(settle());
  }
}

TEST_F(DictationDuckingTest, everyWayARecordingEndsPutsTheVolumeBack) {
  struct Case {
    const char* name;
    // The running test is passed in because the list is built before any recording exists; ids are
    // read only when the case ends its recording.
    std::function<void(DictationDuckingTest&)> end;
  };
  const std::vector<Case> cases = {
      {"key released", [](DictationDuckingTest& t) { t.release(); }},
      {"Esc", [](DictationDuckingTest& t) { t.controller->discardRecording(); }},
      {"capture failure",
       [](DictationDuckingTest& t) {
         t.controller->handleCaptureEnded(CaptureError(Code::configurationChanged), t.controller->activation()->id,
                                          *t.controller->captureID());
       }},
      {"sleep", [](DictationDuckingTest& t) { t.controller->setInputMonitoringActive(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recordWithCue();
    advance(420ms);
    ASSERT_FLOAT_EQ(volume(), 0.1F);
    c.end(*this);
    pump();
    EXPECT_FLOAT_EQ(volume(), 0.5F);
    ASSERT_TRUE(settle());
    EXPECT_FLOAT_EQ(volume(), 0.5F);
    // The sleep case switched monitoring off; it is on again before another recording starts.
    controller->setInputMonitoringActive(true);
  }
  // One lowering and one restoring for each of the four cases: a second restore while the session
  // settles would make the count 5.
  EXPECT_EQ(loggedCount("[Duck] ほかのアプリの音を下げた 0.50 → 0.10"), 4);
  EXPECT_EQ(loggedCount("[Duck] 音量を戻した 0.50"), 4);
}

TEST_F(DictationDuckingTest, aRecordingEndedBeforeTheDuckNeverLowersTheVolume) {
  recordWithCue();
  advance(200ms);
  controller->discardRecording();
  ASSERT_TRUE(settle());
  // 200 ms plus this second goes well past 420 ms, so a duck still pending after the discard would
  // show.
  advance(1s);
  EXPECT_FLOAT_EQ(volume(), 0.5F);
  // The volume alone would miss a lowering that was undone again; the write count does not.
  EXPECT_EQ(platform.output.writes, 0);
}

TEST_F(DictationDuckingTest, theApplicationQuittingWhileDuckedPutsTheVolumeBack) {
  // The shut-down stops the controller first.
  recordWithCue();
  advance(420ms);
  ASSERT_FLOAT_EQ(volume(), 0.1F);
  controller->stop();
  // Nothing is pumped or advanced after the stop, so the volume must be restored before stop()
  // returns.
  EXPECT_FLOAT_EQ(volume(), 0.5F);
}

TEST_F(DictationDuckingTest, aControllerThatEndsWhileDuckedPutsTheVolumeBack) {
  recordWithCue();
  advance(420ms);
  ASSERT_FLOAT_EQ(volume(), 0.1F);
  // The destructor itself has to restore the volume; TearDown copes with the controller already
  // being gone.
  controller.reset();
  EXPECT_FLOAT_EQ(volume(), 0.5F);
}

}  // namespace
}  // namespace koravo::test
