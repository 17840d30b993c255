// The vertex transform microprogram of the VU1 integration test and benchmark:
// for the batch at TOP (ITOP vertices: V3-32 positions, then V4-32 colours) it
// transforms each position by the matrix at quadwords 0-3, converts it to 12.4
// fixed point and writes a PACKED GIF packet (RGBAQ, XYZ2 per vertex) behind
// the batch, starting with the tag template at quadword 4, then XGKICKs it.
#pragma once

#include "VuAssembler.h"

#include <cstdint>

namespace lyr::test::vu {

inline constexpr uint32_t kTransformMatrixQw = 0;
inline constexpr uint32_t kTransformTagQw = 4;
// The packet is built this many quadwords after TOP.
inline constexpr uint32_t kTransformOutputOffset = 0x40;
inline constexpr uint32_t kTransformMaxVertices = 30;

Program transformProgram();

// Pairs the program executes for a batch of n vertices.
inline constexpr uint64_t transformPairs(uint32_t n) { return 13 + 9 * uint64_t(n); }

// The benchmarks' batch in VU1 data memory: the matrix, the tag template
// (PACKED, RGBAQ and XYZ2, EOP) and `vertices` positions and colours at `top`.
inline constexpr float kTransformBenchMatrix[4][4] = {{2, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0.5f, 0}, {100, 200, 8, 1}};
void fillTransformBatch(uint8_t* data, uint32_t top, uint32_t vertices);

}  // namespace lyr::test::vu

namespace lyr::test::vu {

// Micro memory byte address of the D-stop program of the integration test.
inline constexpr uint32_t kDStopProgramAddress = 0x800;

// One pair with the D bit (VI1 = 1), then the end: stops after its first pair
// when VU1's D-bit stop is enabled.
Program dStopProgram();

}  // namespace lyr::test::vu
