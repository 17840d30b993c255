/*
 * Builds ADPCM units by trying each filter and shift pair and keeping the one whose decoded
 * samples have the least squared error. The unit encoder runs the decoder's arithmetic as it goes,
 * so the history it hands back is the state after the unit it chose. Units must therefore be
 * encoded in playing order with one history passed along. The loop encoder repeats the whole run
 * and feeds the final history back in as the first.
 */
#include "AdpcmEncoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr::test {

namespace {

// Weights of the last two decoded samples, in 64ths: {115, -52} predicts (115 * h1 - 52 * h2 + 32)
// >> 6.
constexpr std::int32_t kCoefficients[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

}  // namespace

std::vector<std::uint8_t> encodeAdpcmUnit(const std::int16_t* samples, std::uint8_t flags, AdpcmHistory& history)
{
    std::vector<std::uint8_t> best;
    double bestError = std::numeric_limits<double>::max();
    AdpcmHistory bestHistory;
    for (int filter = 0; filter < 5; ++filter) {
        for (int shift = 0; shift <= 12; ++shift) {
            std::vector<std::uint8_t> unit(16, 0);
            unit[0] = static_cast<std::uint8_t>(filter << 4 | shift);
            unit[1] = flags;
            AdpcmHistory h = history;
            double error = 0;
            // Shift 0 quantises in steps of 4096, shift 12 in steps of 1.
            const std::int32_t step = 1 << (12 - shift);
            for (int k = 0; k < 28; ++k) {
                const std::int32_t predicted = (h.h1 * kCoefficients[filter][0] + h.h2 * kCoefficients[filter][1] + 32) >> 6;
                const double residual = samples[k] - predicted;
                const std::int32_t nibble = std::clamp(static_cast<std::int32_t>(std::lround(residual / step)), -8, 7);
                // The history takes this decoded value, not the input, so quantising errors do not
                // pile up over the units.
                const std::int32_t decoded = std::clamp(nibble * step + predicted, -0x8000, 0x7FFF);
                error += (decoded - samples[k]) * static_cast<double>(decoded - samples[k]);
                h.h2 = h.h1;
                h.h1 = decoded;
                unit[2 + k / 2] |= static_cast<std::uint8_t>((nibble & 0xF) << ((k & 1) * 4));
            }
            // Strictly less, so a tie keeps the earlier pair: silence after a zero history gets
            // filter 0, shift 0.
            if (error < bestError) {
                bestError = error;
                best = unit;
                bestHistory = h;
            }
        }
    }
    history = bestHistory;
    return best;
}

std::vector<std::uint8_t> encodeAdpcm(const std::vector<std::int16_t>& samples, AdpcmHistory& history)
{
    std::vector<std::uint8_t> bytes;
    // Up to 27 samples left over at the end are dropped.
    for (std::size_t at = 0; at + 28 <= samples.size(); at += 28) {
        const auto unit = encodeAdpcmUnit(samples.data() + at, 0, history);
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    }
    return bytes;
}

std::vector<std::uint8_t> encodeAdpcmLoop(const std::vector<std::int16_t>& samples)
{
    const std::size_t units = samples.size() / 28;
    std::vector<std::uint8_t> bytes;
    AdpcmHistory start;
    // A few passes let the state at the loop's end settle on the one assumed at its start.
    for (int pass = 0; pass < 4; ++pass) {
        AdpcmHistory h = start;
        bytes.clear();
        for (std::size_t u = 0; u < units; ++u) {
            const std::uint8_t flags = u == 0 ? 0x04 : (u + 1 == units ? 0x03 : 0x00);
            const auto unit = encodeAdpcmUnit(samples.data() + 28 * u, flags, h);
            bytes.insert(bytes.end(), unit.begin(), unit.end());
        }
        start = h;
    }
    return bytes;
}

}  // namespace lyr::test
