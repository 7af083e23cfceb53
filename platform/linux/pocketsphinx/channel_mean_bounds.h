#pragma once
// Which channel estimates (cepstral means) the en-US model can have heard speech through. One outside
// them came from silence, noise or damage, and starting a decoder from it hears speech worse than the
// model's own default does.

#include <vector>

namespace koravo::ChannelMeanBounds {

// Whether `mean` has the model's 13 cepstra, each within what speech through some microphone gives.
bool plausible(const std::vector<float>& mean);

// How far apart two means' spectral shapes are: the distance over c1 to c12.
float shapeDistance(const std::vector<float>& a, const std::vector<float>& b);
// How far apart their bands are: the difference in how far the spectrum above 4.2 kHz lies below the
// middle's, either way.
float bandDifference(const std::vector<float>& a, const std::vector<float>& b);
// How far apart their levels are: c0's difference, either way.
float levelDifference(const std::vector<float>& a, const std::vector<float>& b);
// Whether an utterance whose own mean is `heard` is heard as well through `stored` as through its own:
// the same microphone and voice, at about the same level, through the same band.
bool sameChannel(const std::vector<float>& stored, const std::vector<float>& heard);

}  // namespace koravo::ChannelMeanBounds
