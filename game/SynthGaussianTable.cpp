#include "SynthGaussianTable.h"

#include <cmath>

namespace lyr {

namespace {

// Known points of the sound processor's table.
constexpr std::int16_t kOuterEnd = 0x12C7;   // G[255]
constexpr std::int16_t kInnerStart = 0x1307; // G[256]
constexpr std::int16_t kPeak = 0x59B3;       // G[511]
constexpr int kWeightSum = 32640;            // every quartet: 32,639 to 32,641

// Shape of the generated curve, chosen so that the derived part below stays
// non-decreasing and smooth (second differences of at most 3).
constexpr double kOuterExponent = 3.2;
constexpr double kInnerKnee = 16000.0; // G[384], where the two inner halves meet

// The table is built rather than copied: only a few of its entries are known.
// The four weights used at position i are G[i], G[255 - i], G[256 + i] and
// G[511 - i], and positions i and 255 - i use the same four, so the table is
// 128 disjoint quartets that must each sum to 32,640. The generator:
//  - G[0..23] are the known tail (-1 x16, 0 x7, 1);
//  - G[24..255] rise as 1 + 4806 t^3.2 (t from 0 to 1) to the known G[255];
//  - G[384..511] fall from the known peak G[511] along a parabola to G[384];
//  - G[257..383] take whatever their quartet needs to sum to 32,640.
// The result is non-decreasing over all 512 entries (checked by the tests).
std::array<std::int16_t, kGaussianEntries> buildTable()
{
    std::array<std::int16_t, kGaussianEntries> g{};
    for (int j = 0; j < 256; ++j) {
        if (j <= 15)
            g[j] = -1;
        else if (j <= 22)
            g[j] = 0;
        else if (j == 23)
            g[j] = 1;
        else {
            const double t = (j - 23) / 232.0;
            g[j] = static_cast<std::int16_t>(1 + std::lround((kOuterEnd - 1) * std::pow(t, kOuterExponent)));
        }
    }
    for (int i = 0; i < 128; ++i) {
        const double t = i / 127.0;
        g[511 - i] = static_cast<std::int16_t>(kPeak - std::lround((kPeak - kInnerKnee) * t * t));
    }
    g[256] = kInnerStart;
    for (int i = 1; i < 128; ++i)
        g[256 + i] = static_cast<std::int16_t>(kWeightSum - g[i] - g[255 - i] - g[511 - i]);
    return g;
}

}  // namespace

const std::array<std::int16_t, kGaussianEntries>& gaussianTable()
{
    static const std::array<std::int16_t, kGaussianEntries> table = buildTable();
    return table;
}

const InterpolationWeights& interpolationWeights()
{
    static const InterpolationWeights weights = [] {
        const auto& g = gaussianTable();
        InterpolationWeights w{};
        for (int i = 0; i < kInterpolationSteps; ++i)
            w[i] = {g[255 - i], g[511 - i], g[256 + i], g[i]};
        return w;
    }();
    return weights;
}

}  // namespace lyr
