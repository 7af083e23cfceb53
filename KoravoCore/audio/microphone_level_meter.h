#pragma once
// Turns the root mean square of one buffer into the 0...1 display level of the capture HUD;
// quiet multi-channel interfaces are amplified so that their noise floor reads as -65 dB.

namespace koravo {

struct MicrophoneLevelMeter {
  bool calibratesQuietInput = false;
  float noiseFloorDecibels = -65.0F;

  explicit MicrophoneLevelMeter(bool calibrates = false) : calibratesQuietInput(calibrates) {}

  // Lowers the noise floor as a side effect when calibrating.
  float level(float rms);
};

}  // namespace koravo
