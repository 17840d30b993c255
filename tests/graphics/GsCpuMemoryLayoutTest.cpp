// The CPU back end's GS memory layout: its pixel writers against the GS renderer's
// local memory for every format and start block, and the addressing cases that
// matter (block carry, nibbles, the 24-bit top byte, the wrap, the page cache).
#include "graphics/GSCpuMemoryLayout.h"
#include "graphics/GSRasterBackend.h"

#include "GSLocalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct PsmCase {
    uint32_t psm;
    uint32_t pageW, pageH;
    uint32_t unitMask;  // units in 4 MiB - 1
    bool depth;
};

const PsmCase kPsms[] = {
    {kPsmC32, 64, 32, 0xFFFFF, false},   {kPsmC24, 64, 32, 0xFFFFF, false},  {kPsmC16, 64, 64, 0x1FFFFF, false},
    {kPsmC16S, 64, 64, 0x1FFFFF, false}, {kPsmT8, 128, 64, 0x3FFFFF, false}, {kPsmT4, 128, 128, 0x7FFFFF, false},
    {kPsmT8H, 64, 32, 0xFFFFF, false},   {kPsmT4HL, 64, 32, 0xFFFFF, false}, {kPsmT4HH, 64, 32, 0xFFFFF, false},
    {kPsmZ32, 64, 32, 0xFFFFF, true},    {kPsmZ24, 64, 32, 0xFFFFF, true},   {kPsmZ16, 64, 64, 0x1FFFFF, true},
    {kPsmZ16S, 64, 64, 0x1FFFFF, true},
};

uint32_t referenceIndex(uint32_t psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t mask)
{
    return GSLocalMemory::Format(psm).PixelIndex(int(x), int(y), bp, bw) & mask;
}

// The bits of the 4 MiB that a format's unit of the given index occupies.
struct UnitPlace {
    uint32_t byte;   // first byte of the little-endian value holding the unit
    uint32_t bytes;  // 1, 2 or 4
    uint32_t shift, mask;
};

UnitPlace unitPlace(uint32_t psm, uint32_t index)
{
    switch (psm) {
    case kPsmC16: case kPsmC16S: case kPsmZ16: case kPsmZ16S: return {index * 2, 2, 0, 0xFFFF};
    case kPsmT8: return {index, 1, 0, 0xFF};
    case kPsmT4: return {index / 2, 1, (index & 1) * 4, 0xF};
    case kPsmT8H: return {index * 4, 4, 24, 0xFF};
    case kPsmT4HL: return {index * 4, 4, 24, 0xF};
    case kPsmT4HH: return {index * 4, 4, 28, 0xF};
    case kPsmC24: case kPsmZ24: return {index * 4, 4, 0, 0xFFFFFF};
    default: return {index * 4, 4, 0, 0xFFFFFFFF};
    }
}

class GsCpuMemoryLayout : public ::testing::Test {
protected:
    void SetUp() override { buildGsSwizzleTables(); }

    // The unit of the given index holds the whole of a pixel that the format's
    // writer put at (x, y); the pixel is cleared again afterwards.
    bool writesUnit(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t index)
    {
        const UnitPlace place = unitPlace(psm, index);
        gsPixelWriter(psm)(image.data(), base, width, x, y, 0xFFFFFFFFu);
        uint32_t value = 0;
        std::memcpy(&value, image.data() + place.byte, place.bytes);
        gsPixelWriter(psm)(image.data(), base, width, x, y, 0);
        return ((value >> place.shift) & place.mask) == place.mask;
    }

    std::vector<uint8_t> image = std::vector<uint8_t>(kGSMemorySize);
};

// The depth formats agree at page-aligned bases only: the back end adds the
// start block to its Z block table, the renderer applies its Z XOR after the
// addition. ZBUF counts whole pages, so depth buffers never start elsewhere.
TEST_F(GsCpuMemoryLayout, EveryFormatAndStartBlockMatchesTheRenderersLayout)
{
    GSLocalMemory::FillFormatTable();
    for (const PsmCase& c : kPsms) {
        for (uint32_t s = 0; s < (c.depth ? 1u : 32u); ++s) {
            const uint32_t bp = 32 * 7 + s;
            for (uint32_t y = 0; y < c.pageH; ++y)
                for (uint32_t x = 0; x < c.pageW; ++x)
                    ASSERT_TRUE(writesUnit(c.psm, bp, 10, x, y, referenceIndex(c.psm, bp, 10, x, y, c.unitMask)))
                        << "psm " << c.psm << " bp " << bp << " at " << x << "," << y;
        }
        std::mt19937 rng(c.psm);
        for (int i = 0; i < 20000; ++i) {
            const uint32_t bp = rng() & (c.depth ? 0x3FE0 : 0x3FFF), bw = 2 * (1 + rng() % 31);
            const uint32_t x = rng() & 2047, y = rng() & 2047;
            ASSERT_TRUE(writesUnit(c.psm, bp, bw, x, y, referenceIndex(c.psm, bp, bw, x, y, c.unitMask)))
                << "psm " << c.psm << " bp " << bp << " bw " << bw << " at " << x << "," << y;
        }
    }
}

TEST_F(GsCpuMemoryLayout, Ct32AddressesBlockCarryAndWrap)
{
    struct Case {
        uint32_t bp, bw, x, y, word;
    } cases[] = {
        {0, 10, 0, 0, 0},       {0, 10, 8, 0, 64},     {0, 10, 0, 8, 128},  {0, 10, 64, 0, 2048},
        {1, 10, 0, 0, 64},      {1, 10, 56, 24, 2048},  // block 31 + 1 is block 0 of the next page
        {16383, 10, 8, 0, 0},   // block 16383 + block 1 wraps to block 0
    };
    for (const Case& c : cases)
        EXPECT_TRUE(writesUnit(kPsmC32, c.bp, c.bw, c.x, c.y, c.word)) << c.bp << " " << c.x << "," << c.y;

    // A pixel past the end of the 4 MiB lands at the start.
    gsPixelWriter(kPsmC32)(image.data(), 16383, 10, 8, 0, 0xA1B2C3D4);
    EXPECT_EQ(image[0], 0xD4);
    EXPECT_EQ(gsPixelReader(kPsmC32)(image.data(), 0, 10, 0, 0), 0xA1B2C3D4u);
}

TEST_F(GsCpuMemoryLayout, PartialFormatsKeepTheirNeighbours)
{
    gsPixelWriter(kPsmT8H)(image.data(), 0, 1, 3, 5, 0x5A);
    gsPixelWriter(kPsmC24)(image.data(), 0, 1, 3, 5, 0xFF123456);
    EXPECT_EQ(gsPixelReader(kPsmC32)(image.data(), 0, 1, 3, 5), 0x5A123456u);
    EXPECT_EQ(gsPixelReader(kPsmC24)(image.data(), 0, 1, 3, 5), 0x123456u);
    gsPixelWriter(kPsmT4HH)(image.data(), 0, 1, 3, 5, 0x7);
    EXPECT_EQ(gsPixelReader(kPsmT4HL)(image.data(), 0, 1, 3, 5), 0xAu);
    EXPECT_EQ(gsPixelReader(kPsmT8H)(image.data(), 0, 1, 3, 5), 0x7Au);

    // PSMT4 (0, 0) is the low nibble of byte 0, (0, 2) the high nibble of byte 32.
    gsPixelWriter(kPsmT4)(image.data(), 0, 2, 0, 0, 0x3);
    gsPixelWriter(kPsmT4)(image.data(), 0, 2, 0, 2, 0xC);
    EXPECT_EQ(image[0] & 0x0F, 0x3);
    EXPECT_EQ(image[32] >> 4, 0xC);
    // (4, 0) is the other nibble of byte 32; rewriting one nibble keeps the other.
    gsPixelWriter(kPsmT4)(image.data(), 0, 2, 4, 0, 0x5);
    gsPixelWriter(kPsmT4)(image.data(), 0, 2, 0, 0, 0x9);
    EXPECT_EQ(image[32], 0xC5);
    EXPECT_EQ(image[0], 0x09);
}

TEST_F(GsCpuMemoryLayout, UnsupportedFormatsReadZeroAndWriteNothing)
{
    std::fill(image.begin(), image.end(), 0xEE);
    gsPixelWriter(0x03)(image.data(), 0, 1, 0, 0, 0);
    EXPECT_EQ(gsPixelReader(0x03)(image.data(), 0, 1, 0, 0), 0u);
    EXPECT_EQ(image[0], 0xEE);
    GsPageCache cache;
    EXPECT_EQ(readPixelThroughPageCache(cache, image.data(), 0x3B, 0, 1, 0, 0), 0u);
}

TEST_F(GsCpuMemoryLayout, PageCacheReadsLikeTheRoutinesAndStaysStaleUntilEmptied)
{
    std::mt19937 rng(7);
    for (auto& b : image)
        b = uint8_t(rng());
    GsPageCache cache;
    for (const PsmCase& c : kPsms)
        for (int i = 0; i < 2000; ++i) {
            const uint32_t bp = rng() & 0x3FFF, bw = 1 + rng() % 16, x = rng() & 511, y = rng() & 511;
            ASSERT_EQ(readPixelThroughPageCache(cache, image.data(), c.psm, bp, bw, x, y),
                      gsPixelReader(c.psm)(image.data(), bp, bw, x, y))
                << "psm " << c.psm;
        }
    const uint32_t before = readPixelThroughPageCache(cache, image.data(), kPsmC32, 0, 1, 0, 0);
    gsPixelWriter(kPsmC32)(image.data(), 0, 1, 0, 0, ~before);
    EXPECT_EQ(readPixelThroughPageCache(cache, image.data(), kPsmC32, 0, 1, 1, 0), gsPixelReader(kPsmC32)(image.data(), 0, 1, 1, 0));
    EXPECT_EQ(readPixelThroughPageCache(cache, image.data(), kPsmC32, 0, 1, 0, 0), before);
    cache.offset = kGsPageCacheEmpty;
    EXPECT_EQ(readPixelThroughPageCache(cache, image.data(), kPsmC32, 0, 1, 0, 0), ~before);
}

}  // namespace
