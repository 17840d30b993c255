// FillRect: block fills inside the rectangle, pixels on its rim, write masks,
// and every format equal to the local memory's own per-pixel writers.
#include "GSScanlineTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace gstest;

namespace {

// Folds a format's class to the two bits the pipeline key holds: 1 and 2 pass through, and any
// other class becomes 0, so a class the key has no room for can't spill into the neighbouring
// field.
uint32_t PixelClass(uint32_t psm)
{
    const uint32_t fc = GSLocalMemory::Format(psm).formatClass;
    return fc == 1 ? 1 : fc == 2 ? 2 : 0;
}

struct FillRig {
    ScanlineRig rig;
    isa_native::GSDrawScanline drawer;

    // The frame class goes into key bits 0-1 and the depth class into bits 2-3. A set mask bit
    // keeps the bit already in memory, so all ones in each of the four lanes turns that buffer's
    // writes off.
    FillRig(uint32_t frame, uint32_t depth, bool fillFrame, bool fillDepth)
        : rig(Key(0x4000 | PixelClass(frame) | PixelClass(depth) << 2, 3u << 15), frame, depth)
    {
        for (int k = 0; k < 4; k++) {
            if (!fillFrame)
                rig.p.fm[k] = 0xFFFFFFFFu;
            if (!fillDepth)
                rig.p.zm[k] = 0xFFFFFFFFu;
        }
        rig.Begin();
    }
    // The right and bottom edges are exclusive: a fill to (64, 32) reaches pixel (63, 31) but not
    // (64, 31).
    isa_native::GSFillCounts Fill(int l, int t, int r, int b, const GSVertexSW& v)
    {
        const int32_t rect[4] = {l, t, r, b};
        return drawer.FillRect(rect, v, rig.local);
    }
};

// Colour channels carry seven fraction bits, so 128.0 is one step and 32640 is 255. Depth is
// stored as a raw integer in the fourth texture lane, not as a float.
GSVertexSW Colour(float r, float g, float b, float a, uint32_t depth = 0)
{
    GSVertexSW v = Vertex();
    v.c.f[0] = r, v.c.f[1] = g, v.c.f[2] = b, v.c.f[3] = a;
    v.t.u[3] = depth;
    return v;
}

TEST(GSFillRect, CoveredBlocksAreFilledWholeAndTheRimPixelByPixel)
{
    FillRig f(PSM_C_32, PSM_Z_32, true, false);
    // 64 by 32 pixels is 2048, or 32 blocks of 8 by 8, with nothing left for the pixel path. The
    // channels divided by 128 give 1, 2, 3 and 4, red in the lowest byte.
    const auto blocks = f.Fill(0, 0, 64, 32, Colour(128, 256, 384, 512));
    EXPECT_EQ(blocks.blocks, 32u);
    EXPECT_EQ(blocks.pixels, 0u);
    EXPECT_EQ(f.rig.Frame(63, 31), 0x04030201u);
    EXPECT_EQ(f.rig.Frame(64, 31), 0u);
    // Columns 3 and 4 over eight rows make 16 pixels and cover no whole block. Column 5 must still
    // hold the first fill's colour.
    const auto rim = f.Fill(3, 0, 5, 8, Colour(0, 0, 0, 0));
    EXPECT_EQ(rim.blocks, 0u);
    EXPECT_EQ(rim.pixels, 16u);
    EXPECT_EQ(f.rig.Frame(3, 0), 0u);
    EXPECT_EQ(f.rig.Frame(5, 0), 0x04030201u);
}

TEST(GSFillRect, AllOnesMasksLeaveBothBuffersUntouched)
{
    FillRig f(PSM_C_32, PSM_Z_32, false, false);
    std::vector<uint8_t> before(f.rig.mem.memoryBase, f.rig.mem.memoryBase + kGSMemorySize);
    const auto counts = f.Fill(0, 0, 640, 448, Colour(32640, 32640, 32640, 32640, 0x123456));
    EXPECT_EQ(counts.blocks + counts.pixels, 0u);
    EXPECT_EQ(0, std::memcmp(before.data(), f.rig.mem.memoryBase, kGSMemorySize));
}

TEST(GSFillRect, SixteenBitFramesPackFiveBitsAndTheAlphaBit)
{
    for (const bool fba : {false, true}) {
        FillRig f(PSM_C_16, PSM_Z_32, true, false);
        f.rig.p.fm[0] = 0;  // the rig keeps the upper half, as the set-up does
        f.rig.p.key.fba = fba;
        // Each colour channel becomes 255 and packs to 31, giving 0x7FFF. Source alpha is zero, so
        // bit 15 can only come from fba.
        f.Fill(0, 0, 32, 8, Colour(32640, 32640, 32640, 0));
        EXPECT_EQ(f.rig.Frame(7, 7), fba ? 0xFFFFu : 0x7FFFu);
    }
}

TEST(GSFillRect, TwentyFourBitDepthKeepsItsTopByte)
{
    FillRig f(PSM_C_32, PSM_Z_24, false, true);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            f.rig.SetWord(ScanlineRig::kDepth, x, y, 0xAB000000u | static_cast<uint32_t>(x));
    f.Fill(0, 0, 16, 16, Colour(0, 0, 0, 0, 0xCC123456));
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(f.rig.Word(ScanlineRig::kDepth, x, y), 0xAB123456u) << x << "," << y;
}

// Random rectangles, masks and values in every frame and depth format land
// exactly where the format's WritePixel puts each pixel.
TEST(GSFillRect, EqualsPerPixelWritesInEveryFormat)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(206);
    const uint32_t frames[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S};
    const uint32_t depths[] = {PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S};
    for (int round = 0; round < 16; round++) {
        const bool depth = round & 1;
        // Odd rounds test depth and even ones the frame; halving the round number steps through
        // the four formats, so each is met twice.
        const uint32_t psm = depth ? depths[(round / 2) % 4] : frames[(round / 2) % 4];
        FillRig f(depth ? PSM_C_32 : psm, depth ? psm : PSM_Z_32, !depth, depth);
        GSLocalMemory& mem = f.rig.mem;
        for (size_t i = 0; i < kGSMemorySize; i += 4) {
            const uint32_t w = rng();
            std::memcpy(mem.memoryBase + i, &w, 4);
        }
        uint32_t& mask = depth ? f.rig.p.zm[0] : f.rig.p.fm[0];
        // OR only adds kept bits, so those the rig already set for a narrow format stay set.
        mask |= (round % 3 == 0) ? 0 : rng() & 0x00FF0F0Fu;
        const int l = static_cast<int>(rng() % 600), t = static_cast<int>(rng() % 400);
        // Width or height can be zero; the loops below then write nothing, and the fill must leave
        // memory unchanged too. The largest right and bottom are 638 and 446.
        const int r = l + static_cast<int>(rng() % 40), b = t + static_cast<int>(rng() % 48);
        const uint8_t rgba[4] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                 static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
        // The added 5 and 127 stay below one colour step, so the fill must truncate: 200 * 128 +
        // 127 still gives 200, not 201.
        const GSVertexSW v = Colour(rgba[0] * 128.0f + 5, rgba[1] * 128.0f, rgba[2] * 128.0f + 127,
                                    rgba[3] * 128.0f, rng());

        // This is the image before the fill. It is put back afterwards so that the per-pixel
        // writers start from the same bytes.
        std::vector<uint8_t> expected(mem.memoryBase, mem.memoryBase + kGSMemorySize);
        f.Fill(l, t, r, b, v);
        std::vector<uint8_t> filled(mem.memoryBase, mem.memoryBase + kGSMemorySize);
        std::memcpy(mem.memoryBase, expected.data(), kGSMemorySize);

        const GSPixelFormatDesc& fmt = GSLocalMemory::Format(psm);
        const uint32_t bp = depth ? ScanlineRig::kDepthPage * 32 : ScanlineRig::kFramePage * 32;
        const bool wide = fmt.formatClass != 2;
        uint32_t value = depth ? v.t.u[3] : rgba[0] | rgba[1] << 8 | rgba[2] << 16 | uint32_t{rgba[3]} << 24;
        // Five bits per colour and one of alpha: 255, 128, 8, 128 packs to 31, 16, 1, 1, which is
        // 0x861F.
        if (!wide && !depth)
            value = rgba[0] >> 3 | (rgba[1] >> 3) << 5 | (rgba[2] >> 3) << 10 | (rgba[3] >> 7) << 15;
        const uint32_t m = wide ? mask : mask & 0xFFFF;
        for (int y = t; y < b; y++)
            for (int x = l; x < r; x++) {
                const uint32_t old = fmt.ReadPixel(mem, x, y, bp, ScanlineRig::kWidth);
                fmt.WritePixel(mem, x, y, (old & m) | (value & ~m), bp, ScanlineRig::kWidth);
            }
        // Comparing all of memory also catches a write outside the rectangle.
        EXPECT_EQ(0, std::memcmp(filled.data(), mem.memoryBase, kGSMemorySize)) << "round " << round;
    }
}

} // namespace
