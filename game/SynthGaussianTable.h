// The 512-entry interpolation table of the synthesizer's 4-tap Gaussian
// filter, and its weights regrouped per position for the voice loop.
#pragma once

#include <array>
#include <cstdint>

namespace lyr {

constexpr int kGaussianEntries = 512;
constexpr int kInterpolationSteps = 256;

// G[0..511]: weight of the sample at distance (512 - index) / 256 from the
// interpolated position, scaled so each set of four weights sums to 32,640.
const std::array<std::int16_t, kGaussianEntries>& gaussianTable();

// For position i (0..255): the weights of the four samples oldest first,
// {G[255 - i], G[511 - i], G[256 + i], G[i]}.
using InterpolationWeights = std::array<std::array<std::int16_t, 4>, kInterpolationSteps>;
const InterpolationWeights& interpolationWeights();

}  // namespace lyr
