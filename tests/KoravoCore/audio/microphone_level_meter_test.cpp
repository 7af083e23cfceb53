/*
 * Feeds sequences of RMS values to a level meter and checks the returned level and the noise floor
 * after each one. The meter keeps its floor between calls, so the steps of a case share one meter
 * and their order matters.
 */
#include "KoravoCore/audio/microphone_level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace koravo {
namespace {

struct Step {
  float rms;
  float level;
  float floorAfter;
};

struct MeterCase {
  const char* name;
  bool calibrates;
  std::vector<Step> steps;
};

TEST(MicrophoneLevelMeter, levelsAndNoiseFloorOverASequence) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A calibrating meter amplifies by the distance from -65 dB down to the floor. An RMS of 0.0001
  // is -80 dB, which lowers the floor to -80 and gives 15 dB of gain, a factor of 5.62, hence
  // 0.000562. Silence reads 0 and leaves the floor alone.
  const std::vector<MeterCase> cases = {
      {"uncalibrated passes the level through, capped and cleaned",
       false,
       {{0.5F, 0.5F, -65}, {2.0F, 1.0F, -65}, {0.0F, 0.0F, -65}, {-0.1F, 0.0F, -65}, {inf, 0.0F, -65},
        {nan, 0.0F, -65}, {0.0001F, 0.0001F, -65}}},
      {"calibrated follows a falling floor",
       true,
       {{0.001F, 0.001F, -65}, {0.0001F, 0.000562F, -80}, {0.01F, 0.05623F, -80}, {0.0F, 0.0F, -80}}},
      {"calibrated floor stops at -90 dB",
       true,
       {{0.000001F, 0.0000178F, -90}, {0.5F, 1.0F, -90}}},
      {"calibrated ignores non-finite input without touching the floor",
       true,
       {{nan, 0.0F, -65}, {-inf, 0.0F, -65}, {0.001F, 0.001F, -65}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MicrophoneLevelMeter meter(c.calibrates);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      // The tolerance is 0.2 percent of the expected level; the added 1e-9 keeps it above zero
      // when that level is 0.
      EXPECT_NEAR(meter.level(step.rms), step.level, step.level * 0.002F + 1e-9F);
      EXPECT_NEAR(meter.noiseFloorDecibels, step.floorAfter, 0.01F);
    }
  }
}

}  // namespace
}  // namespace koravo
