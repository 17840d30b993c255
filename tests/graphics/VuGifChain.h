// GIF tag chains laid into VU1 data memory for the XGKICK tests.
#pragma once

#include "GifPacketBuilder.h"
#include "VuTestRig.h"

#include <cstdint>
#include <vector>

namespace lyr::test {

inline constexpr uint32_t kGifPacked = 0, kGifReglist = 1, kGifImage = 2, kGifDisabled = 3;

// Appends a tag and `dataQuadwords` quadwords of recognisable data.
inline void appendGifPacket(std::vector<uint32_t>& words, uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg,
                            uint32_t dataQuadwords)
{
    const uint64_t tag = giftest::gifTagLow(nloop, flg, nreg, eop);
    words.push_back(uint32_t(tag));
    words.push_back(uint32_t(tag >> 32));
    words.push_back(0x0000000E);  // REGS: A+D
    words.push_back(0);
    for (uint32_t q = 0; q < dataQuadwords; ++q)
        for (uint32_t k = 0; k < 4; ++k)
            words.push_back(0xA0000000u | uint32_t(words.size()));
}

// PACKED 1 x 1, REGLIST 1 x 2 (one quadword), IMAGE 2 with EOP: 112 bytes.
inline std::vector<uint32_t> threePacketChain()
{
    std::vector<uint32_t> words;
    appendGifPacket(words, 1, false, kGifPacked, 1, 1);
    appendGifPacket(words, 1, false, kGifReglist, 2, 1);
    appendGifPacket(words, 2, true, kGifImage, 0, 2);
    return words;
}

inline void putWords(VuTestRig& rig, uint32_t quadword, const std::vector<uint32_t>& words)
{
    std::memcpy(&rig.data[quadword * 16], words.data(), words.size() * 4);
}

// IADDIU VI1 = quadword; XGKICK VI1.
inline void kickFrom(VuTestRig& rig, uint32_t quadword)
{
    rig.program.pair(vu::kUpperNop, vu::lower("IADDIU", {.ft = 1, .imm = int32_t(quadword)}));
    rig.program.pair(vu::kUpperNop, vu::lower("XGKICK", {.fs = 1}));
}

}  // namespace lyr::test
