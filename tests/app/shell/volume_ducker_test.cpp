/*
 * Drives the ducker against an in-memory output whose process list, default device and volumes
 * each test sets by hand. A test calls duck and then restore, or lets the ducker go out of scope,
 * and reads the outcome from the fake's volumes, its write count and the two log vectors. The
 * ducker keeps working on the fixture's output through a pointer, so changes a test makes between
 * duck and restore are what restore finds.
 */
#include "app/shell/volume_ducker.h"

#include "platform/fake/fake_output_volume.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

using Process = OutputVolume::Process;

class VolumeDuckerTest : public testing::Test {
 protected:
  // Both callbacks capture the fixture, and the output is passed by address, so a ducker from here
  // must not outlive the test that made it.
  VolumeDucker makeDucker() {
    return VolumeDucker(&output, [this](const std::string& line) { lines.push_back(line); },
                        [this](std::string_view category, std::string_view message) {
                          // Category and message are joined into one string so that a test can
                          // compare the whole system log with a plain vector.
                          systemLines.push_back(std::string(category) + ": " + std::string(message));
                        });
  }
  // 4242 stands for a process other than the test itself, which is what makes duck act.
  void somebodyPlays() { output.playing = std::vector<Process>{{4242, true}}; }
  float speakers() const { return output.volumes.at("speakers"); }

  fake::FakeOutputVolume output;
  std::vector<std::string> lines;
  std::vector<std::string> systemLines;
};

TEST_F(VolumeDuckerTest, onlyAnotherProcessThatIsPlayingCounts) {
  const pid_t self = ::getpid();
  struct Case {
    const char* name;
    std::optional<std::vector<Process>> processes;
    bool plays;
  };
  // Anything unknown counts as not playing: an unreadable list, a missing process id or a missing
  // playing flag. The last case shows that the search goes on past our own process and a paused
  // one.
  const std::vector<Case> cases = {
      {"list unreadable", std::nullopt, false},
      {"nobody", std::vector<Process>{}, false},
      {"only this application's own cues", std::vector<Process>{{self, true}}, false},
      {"another one paused", std::vector<Process>{{4242, false}}, false},
      {"unknown process id", std::vector<Process>{{std::nullopt, true}}, false},
      {"unknown whether it plays", std::vector<Process>{{4242, std::nullopt}}, false},
      {"another one playing after ours", std::vector<Process>{{self, true}, {4242, false}, {4343, true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output.playing = c.processes;
    auto ducker = makeDucker();
    EXPECT_EQ(ducker.otherProcessPlaysAudio(), c.plays);
    ducker.duck();
    EXPECT_EQ(ducker.isDucked(), c.plays);
    // The starting volume is 0.5, and a fifth of it is 0.1. Where nobody else plays, duck must
    // leave 0.5 untouched.
    EXPECT_FLOAT_EQ(speakers(), c.plays ? 0.1F : 0.5F);
    // Restoring without a preceding successful duck changes nothing, and either way the next case
    // starts from 0.5 again.
    ducker.restore();
    EXPECT_FLOAT_EQ(speakers(), 0.5F);
  }
}

TEST_F(VolumeDuckerTest, lowersToAFifthAndPutsItBackOnce) {
  somebodyPlays();
  auto ducker = makeDucker();
  ducker.duck();
  EXPECT_FLOAT_EQ(speakers(), 0.1F);
  // Never twice: the second duck would take the lowered volume for the user's.
  ducker.duck();
  // Taking a fifth of 0.1 again would give 0.02, and restore would then return to 0.1 instead of
  // 0.5.
  EXPECT_FLOAT_EQ(speakers(), 0.1F);
  ducker.restore();
  EXPECT_FLOAT_EQ(speakers(), 0.5F);
  ducker.restore();
  // Two writes for two ducks and two restores: one lowering, one raising. The repeated calls must
  // not touch the device.
  EXPECT_EQ(output.writes, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"[Duck] ほかのアプリの音を下げた 0.50 → 0.10", "[Duck] 音量を戻した 0.50"}));
}

TEST_F(VolumeDuckerTest, aVolumeTheUserChangedMeanwhileIsKept) {
  struct Case {
    float changedTo;
    float after;
    const char* line;
  };
  // The ducked volume is 0.1. A reading of 0.115 is near enough to count as unchanged, as a device
  // may round what it is given, so 0.5 comes back. 0.3 and 0.0 are too far off and are taken for
  // the user's choice.
  for (const auto& c : {Case{0.3F, 0.3F, "[Duck] 録音中に音量が変わっていたので戻さない"},
                        Case{0.115F, 0.5F, "[Duck] 音量を戻した 0.50"},
                        Case{0.0F, 0.0F, "[Duck] 録音中に音量が変わっていたので戻さない"}}) {
    SCOPED_TRACE(c.changedTo);
    lines.clear();
    // The previous case may have left the user's volume in place, so each one sets 0.5 again
    // before ducking.
    output.volumes["speakers"] = 0.5F;
    somebodyPlays();
    auto ducker = makeDucker();
    ducker.duck();
    output.volumes["speakers"] = c.changedTo;
    ducker.restore();
    EXPECT_FLOAT_EQ(speakers(), c.after);
    EXPECT_EQ(lines.back(), c.line);
    // The ducked state ends even when the volume is not put back; a later restore has nothing left
    // to do.
    EXPECT_FALSE(ducker.isDucked());
  }
}

TEST_F(VolumeDuckerTest, anOutputItCannotDuckIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(fake::FakeOutputVolume&)> setUp;
    bool systemLine;
  };
  // Each setup breaks one condition for ducking while another process plays. A volume of 0.01 is
  // already too low to be worth lowering.
  const std::vector<Case> cases = {
      {"silent", [](auto& o) { o.volumes["speakers"] = 0.01F; }, false},
      {"muted", [](auto& o) { o.volumes["speakers"] = 0.0F; }, false},
      {"no default output", [](auto& o) { o.defaultDevice.reset(); }, false},
      {"default output without volume", [](auto& o) { o.defaultDevice = "hdmi"; }, false},
      {"volume not settable", [](auto& o) { o.unsettable.insert("speakers"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake resets volumes, default device, unsettable set and write count, so no case
    // inherits the changes of the one before.
    output = fake::FakeOutputVolume();
    lines.clear();
    systemLines.clear();
    somebodyPlays();
    c.setUp(output);
    auto ducker = makeDucker();
    ducker.duck();
    EXPECT_FALSE(ducker.isDucked());
    EXPECT_EQ(output.writes, 0);
    EXPECT_TRUE(lines.empty());
    // Of these cases, just the device that refuses volume changes is reported to the system log;
    // the others are ordinary situations and stay silent.
    EXPECT_EQ(systemLines, c.systemLine ? std::vector<std::string>{"VolumeDucker: output volume is not settable on this device"}
                                        : std::vector<std::string>{});
  }
}

TEST_F(VolumeDuckerTest, restoresTheDuckedDeviceEvenAfterTheDefaultChanged) {
  somebodyPlays();
  output.volumes["headphones"] = 0.8F;
  auto ducker = makeDucker();
  ducker.duck();
  // Restore must go to the device that was lowered. Writing to the current default would leave the
  // speakers at 0.1 and move the headphones from 0.8 to 0.5.
  output.defaultDevice = "headphones";
  ducker.restore();
  EXPECT_FLOAT_EQ(speakers(), 0.5F);
  EXPECT_FLOAT_EQ(output.volumes["headphones"], 0.8F);
}

TEST_F(VolumeDuckerTest, theApplicationEndingWhileDuckedPutsTheVolumeBack) {
  somebodyPlays();
  {
    // The inner scope ends the ducker without a call to restore, so its destructor has to do the
    // work.
    auto ducker = makeDucker();
    ducker.duck();
    EXPECT_FLOAT_EQ(speakers(), 0.1F);
  }
  EXPECT_FLOAT_EQ(speakers(), 0.5F);
  // No output control at all: nothing to do, nothing to fail.
  VolumeDucker none(nullptr, nullptr, nullptr);
  none.duck();
  none.restore();
  EXPECT_FALSE(none.isDucked());
}

}  // namespace
}  // namespace koravo
