/*
 * Checks how a GIF tag is decoded and how much data it announces. Tags are assembled bit by bit,
 * then read back either from the low 64 bits or from 16 bytes in memory.
 */
#include "common/GifTag.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t tagLow(uint64_t nloop, bool eop, uint64_t flg, uint64_t nreg, bool pre = false,
                          uint64_t prim = 0)
{
    // The values are not masked, so an NLOOP above 0x7FFF would spill into the EOP bit.
    return nloop | (uint64_t(eop) << 15) | (uint64_t(pre) << 46) | (prim << 47) | (flg << 58) | (nreg << 60);
}

struct TagCase {
    const char* what;
    uint64_t lo;
    // The decoded values expected, so nreg is 16 where the tag holds 0.
    uint32_t nloop, flg, nreg;
    bool eop;
    uint64_t dataQwords;
};

// PACKED needs NLOOP * NREG quadwords. REGLIST packs two registers into each and rounds up: 3 * 3
// = 9 registers take 5. IMAGE needs NLOOP and ignores NREG.
const TagCase kCases[] = {
    {"PACKED, four A+D pairs", tagLow(4, true, 0, 1), 4, 0, 1, true, 4},
    {"PACKED, NREG 0 is sixteen", tagLow(2, false, 0, 0), 2, 0, 16, false, 32},
    {"PACKED, three registers", tagLow(5, false, 0, 3), 5, 0, 3, false, 15},
    {"REGLIST, even count", tagLow(3, false, 1, 2), 3, 1, 2, false, 3},
    {"REGLIST, odd count pads", tagLow(3, true, 1, 3), 3, 1, 3, true, 5},
    {"REGLIST, one register", tagLow(1, false, 1, 1), 1, 1, 1, false, 1},
    {"IMAGE", tagLow(0x7FFF, true, 2, 5), 0x7FFF, 2, 5, true, 0x7FFF},
    {"FLG 3 sized as IMAGE", tagLow(7, false, 3, 0), 7, 3, 16, false, 7},
    {"NLOOP 0 carries no data", tagLow(0, true, 0, 4), 0, 0, 4, true, 0},
};

TEST(GifTag, DecodesFieldsAndDataSize)
{
    for (const TagCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const GifTag tag = GifTag::fromLow(c.lo);
        EXPECT_EQ(tag.nloop(), c.nloop);
        EXPECT_EQ(tag.flg(), c.flg);
        EXPECT_EQ(tag.nreg(), c.nreg);
        EXPECT_EQ(tag.eop(), c.eop);
        EXPECT_EQ(tag.dataQwords(), c.dataQwords);
        EXPECT_EQ(tag.dataBytes(), c.dataQwords * 16);
        EXPECT_EQ(tag.isImage(), c.flg >= kGifFlgImage);
    }
}

TEST(GifTag, ReadsPrimAndRegisterListFromBytes)
{
    const uint64_t lo = tagLow(1, false, 0, 3, true, 0x5AB);
    // Each four-bit descriptor holds its own index, lowest first, so a wrong shift or order shows
    // up at once.
    const uint64_t hi = 0xFEDCBA9876543210ull;
    uint8_t bytes[GifTag::kBytes];
    // The low half comes first in memory, each half with its lowest byte first.
    for (int i = 0; i < 8; ++i) {
        bytes[i] = uint8_t(lo >> (8 * i));
        bytes[8 + i] = uint8_t(hi >> (8 * i));
    }
    const GifTag tag = GifTag::read(bytes);
    EXPECT_EQ(tag.lo, lo);
    EXPECT_TRUE(tag.pre());
    EXPECT_EQ(tag.prim(), 0x5ABu);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(tag.reg(i), i) << "register " << i;
    // Stray bits beside the fields stay out of them.
    EXPECT_EQ(GifTag::fromLow(~0ull).nloop(), 0x7FFFu);
    // PRIM is 11 bits wide, so the set bits above it, up to FLG at bit 58, must be masked off.
    EXPECT_EQ(GifTag::fromLow(~0ull).prim(), 0x7FFu);
}

}  // namespace
