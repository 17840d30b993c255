// A small encoder of the sound processor's ADPCM for test signals: each unit
// takes the filter and shift whose decoding comes closest to the input.
#pragma once

#include <cstdint>
#include <vector>

namespace lyr::test {

struct AdpcmHistory {
    std::int32_t h1 = 0;
    std::int32_t h2 = 0;
};

// Encodes 28 samples into one 16-byte unit with the given flag byte; `history`
// is the decoder's predictor state before the unit and is updated past it.
std::vector<std::uint8_t> encodeAdpcmUnit(const std::int16_t* samples, std::uint8_t flags, AdpcmHistory& history);

// Encodes whole units of `samples` (a multiple of 28) with flag byte 0.
std::vector<std::uint8_t> encodeAdpcm(const std::vector<std::int16_t>& samples, AdpcmHistory& history);

// A loop of whole units: loop start on the first, loop end with repeat on the
// last, encoded so the predictor state at the loop's end leads into its start.
std::vector<std::uint8_t> encodeAdpcmLoop(const std::vector<std::int16_t>& samples);

}  // namespace lyr::test
