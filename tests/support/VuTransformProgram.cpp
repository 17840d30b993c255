/*
 * Builds two VU1 microprograms pair by pair and fills the data memory that the first one reads.
 * The transform program and the batch filler share one layout: matrix and tag at fixed quadwords,
 * positions at TOP, colours right after them. Change the two together, along with the pair count
 * in transformPairs.
 */
#include "VuTransformProgram.h"

#include <cstring>

namespace lyr::test::vu {

Program transformProgram()
{
    Program p;
    const uint32_t nop = kUpperNop;
    p.pair(nop, lower("XTOP", {.ft = 2}));
    p.pair(nop, lower("XITOP", {.ft = 3}));
    p.pair(nop, lower("IADDIU", {.fs = 2, .ft = 5, .imm = int32_t(kTransformOutputOffset)}));
    for (uint32_t row = 0; row < 4; ++row)
        p.pair(nop, lower("LQ", {.dest = XYZW, .fs = 0, .ft = 1 + row, .imm = int32_t(kTransformMatrixQw + row)}));
    p.pair(nop, lower("LQ", {.dest = XYZW, .fs = 0, .ft = 5, .imm = int32_t(kTransformTagQw)}));
    p.pair(nop, lower("IADD", {.fd = 6, .fs = 2, .ft = 3}));
    // VI7 walks the output while VI5 keeps the packet start for XGKICK.
    p.pair(nop, lower("IADDIU", {.fs = 5, .ft = 7, .imm = 0}));
    p.pair(nop, lower("SQI", {.dest = XYZW, .fs = 5, .ft = 7}));

    const uint32_t loop = p.nextAddress();
    p.pair(nop, lower("LQI", {.dest = XYZW, .fs = 2, .ft = 6}));
    p.pair(upper("MULAbc", {.dest = XYZW, .fs = 1, .ft = 6, .bc = kX}), lower("LQI", {.dest = XYZW, .fs = 6, .ft = 9}));
    p.pair(upper("MADDAbc", {.dest = XYZW, .fs = 2, .ft = 6, .bc = kY}), lower("ISUBIU", {.fs = 3, .ft = 3, .imm = 1}));
    p.pair(upper("MADDAbc", {.dest = XYZW, .fs = 3, .ft = 6, .bc = kZ}), kLowerNop);
    // VF0.w is the constant 1, so the translation row is added whole and the position's own w is
    // ignored.
    p.pair(upper("MADDbc", {.dest = XYZW, .fd = 7, .fs = 4, .ft = 0, .bc = kW}), kLowerNop);
    p.pair(upper("FTOI4", {.dest = XYZW, .fs = 7, .ft = 8}), lower("SQI", {.dest = XYZW, .fs = 9, .ft = 7}));
    p.pair(nop, lower("SQI", {.dest = XYZW, .fs = 8, .ft = 7}));
    // Branch offsets count pairs from the delay slot: loop at pair 11 and IBNE at 18 give 11 - 19
    // = -8. The test follows the body, so ITOP must be at least 1.
    const int32_t back = int32_t(loop / 8) - int32_t(p.nextAddress() / 8 + 1);
    p.pair(nop, lower("IBNE", {.fs = 3, .ft = 0, .imm = back}));
    p.pair(nop, kLowerNop);
    p.pair(nop, lower("XGKICK", {.fs = 5}), kE);
    p.pair(nop, kLowerNop);
    return p;
}

}  // namespace lyr::test::vu

namespace lyr::test::vu {

Program dStopProgram()
{
    Program p;
    // VI1 = 1 shows that this pair ran.
    p.pair(kUpperNop, lower("IADDIU", {.ft = 1, .imm = 1}), kD);
    p.pair(kUpperNop, kLowerNop, kE);
    p.pair(kUpperNop, kLowerNop);
    return p;
}

}  // namespace lyr::test::vu

namespace lyr::test::vu {

void fillTransformBatch(uint8_t* data, uint32_t top, uint32_t vertices)
{
    std::memcpy(data + kTransformMatrixQw * 16, kTransformBenchMatrix, sizeof(kTransformBenchMatrix));
    // Three vertices give the low word 0x8003: NLOOP 3 plus EOP.
    const uint64_t tag = vertices | (1ull << 15) | (1ull << 46) | (3ull << 47) | (2ull << 60);
    const uint32_t tagWords[4] = {uint32_t(tag), uint32_t(tag >> 32), 0x51, 0};
    std::memcpy(data + kTransformTagQw * 16, tagWords, 16);
    for (uint32_t v = 0; v < vertices; ++v) {
        const float pos[4] = {float(v), float(v) * 0.5f, float(v) * 0.25f, 0};
        const uint32_t colour[4] = {v, 255 - v, 7, 0x80};
        std::memcpy(data + (top + v) * 16, pos, 16);
        std::memcpy(data + (top + vertices + v) * 16, colour, 16);
    }
}

}  // namespace lyr::test::vu
