#pragma once
// Which channel estimates (cepstral means) the en-US model can have heard speech through. One outside
// them came from silence, noise or damage, and starting a decoder from it hears speech worse than the
// model's own default does.

#include <vector>

namespace koravo::ChannelMeanBounds {

// Whether `mean` has the model's 13 cepstra, each within what speech through some microphone gives.
bool plausible(const std::vector<float>& mean);

}  // namespace koravo::ChannelMeanBounds
