#pragma once
// Reduces a block of mono samples to a lower rate by picking samples, without filtering.

#include <cstddef>
#include <vector>

namespace koravo {

// Output sample i is input sample floor(i × sourceRate / targetRate); the count is
// floor(count / (sourceRate / targetRate)). Empty for a non-positive rate.
std::vector<float> decimateSamples(const float* samples, size_t count, double sourceRate, double targetRate);

}  // namespace koravo
