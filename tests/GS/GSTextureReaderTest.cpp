// Texture and block readers against per-texel reads.
#include "GSTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace gstest;

namespace {

// Checks the block and rectangle readers by filling local memory, reading it through them, and
// comparing the output with ReadTexel or ReadPixel at the same coordinates; the last two tests
// compare with values worked out by hand. The tests share one GSLocalMemory, so each writes the
// memory it depends on before reading. Output lands in a buffer of known alignment, because
// ReadTexture prints a message when the block-aligned part of a rectangle starts off a 16-byte
// boundary in the destination.
struct AlignedBuffer {
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 1000
    // gives 1063 & ~63 = 1024.
    explicit AlignedBuffer(size_t n) : data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) & ~size_t(63))))
    {
        // A texel the reader skips stays 0xCDCDCDCD and shows up as a mismatch, where zeroed
        // memory could pass for black.
        std::memset(data, 0xCD, n);
    }
    ~AlignedBuffer() { std::free(data); }
    uint8_t* data;
};

void RandomPalette(GSLocalMemory& mem, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < 256; i++)
        mem.clut.Palette32()[i] = rng();
}

TEXARegister Texa(uint32_t ta0, uint32_t aem, uint32_t ta1)
{
    TEXARegister t;
    t.TA0 = ta0;
    t.AEM = aem;
    t.TA1 = ta1;
    return t;
}

TEX0Register Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm)
{
    TEX0Register t;
    t.TBP0 = tbp;
    t.TBW = tbw;
    t.PSM = psm;
    return t;
}

// The pitch is in bytes, and x and y count from the corner of the output, not of the texture.
uint32_t TexelAt(const uint8_t* dst, int pitch, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, dst + static_cast<ptrdiff_t>(y) * pitch + 4 * x, 4);
    return v;
}

}  // namespace

TEST(GSTextureReader, ReadTextureMatchesPerTexelReads)
{
    GSLocalMemory& mem = Memory();
    std::mt19937 rng(21);
    FillRandom(mem, 4242);
    RandomPalette(mem, 17);
    for (uint32_t psm : kValidPsms) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        const int bw = d.blockSize[0], bh = d.blockSize[1];
        for (int trial = 0; trial < 24; trial++) {
            // Declarators are evaluated left to right, so tbp is drawn before tbw for a given
            // seed. The width is even, from 2 to 12.
            const uint32_t tbp = rng() % 16384, tbw = 2 + 2 * (rng() % 6);
            // The fields from the last to the first, as the seeds were first drawn.
            const uint32_t ta1 = rng() & 0xFF, aem = rng() & 1, ta0 = rng() & 0xFF;
            const TEXARegister texa = Texa(ta0, aem, ta1);
            GSRect r;
            // One trial in three takes whole blocks only: with bw 8 and draws 2 and 3, x runs from
            // 16 to 48. The others start and end anywhere, so partial blocks at the edges are read
            // too.
            if (trial % 3 == 0) {
                r.x0 = bw * static_cast<int>(rng() % 6);
                r.y0 = bh * static_cast<int>(rng() % 6);
                r.x1 = r.x0 + bw * static_cast<int>(1 + rng() % 6);
                r.y1 = r.y0 + bh * static_cast<int>(1 + rng() % 4);
            } else {
                r.x0 = static_cast<int>(rng() % 100);
                r.y0 = static_cast<int>(rng() % 100);
                r.x1 = r.x0 + 1 + static_cast<int>(rng() % 120);
                r.y1 = r.y0 + 1 + static_cast<int>(rng() % 60);
            }
            // A pitch that is a multiple of 16 gives each row the alignment of the first. Width 5
            // needs 20 bytes and gets 32, plus 0, 16 or 32 bytes of padding that the reader must
            // step over.
            const int pitch = ((r.Width() * 4 + 15) & ~15) + 16 * static_cast<int>(rng() % 3);
            // Start the rectangle where its block-aligned part is 16-byte aligned
            // in the destination, so the block readers take the middle.
            const int lead = (((r.x0 + bw - 1) & ~(bw - 1)) - r.x0) * 4;
            // With x0 = 6 and bw = 8 the first whole block is 2 texels in, so lead is 8 and offset
            // 8, which puts that block at byte 16. The offset is at most 12, well inside the 64
            // spare bytes allocated below.
            const int offset = (16 - (lead & 15)) & 15;
            AlignedBuffer buffer(static_cast<size_t>(pitch) * r.Height() + 64);
            uint8_t* dst = buffer.data + offset;
            const GSAddressHelper h = GSAddressHelper::Make(tbp, tbw, psm);
            testing::internal::CaptureStdout();
            mem.ReadTexture(h, r, dst, pitch, texa);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            const TEX0Register tex0 = Tex0(tbp, tbw, psm);
            for (int y = r.y0; y < r.y1; y++)
                for (int x = r.x0; x < r.x1; x++)
                    ASSERT_EQ(TexelAt(dst, pitch, x - r.x0, y - r.y0), d.ReadTexel(mem, x, y, tex0, texa))
                        << GSPsmName(psm) << " trial " << trial << " texel " << x << "," << y;
        }
    }
}

TEST(GSTextureReader, UnalignedInnerStartIsReportedAndStillRead)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 5);
    const GSAddressHelper h = GSAddressHelper::Make(64, 2, PSM_C_32);
    const TEXARegister texa;
    AlignedBuffer buffer(128 * 32);

    testing::internal::CaptureStdout();
    // Texel 0 is already on a block boundary and lands on the aligned buffer start, so nothing is
    // printed although 7 by 7 texels hold no whole block.
    mem.ReadTexture(h, GSRect{0, 0, 7, 7}, buffer.data, 32, texa);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    // No whole block fits here either, since 1 rounds up to 8 and 8 rounds down to 8, yet the
    // message is expected: texel (8, 8) would land at 7 * 32 + 7 * 4 = 252, which is 12 past a
    // 16-byte boundary.
    mem.ReadTexture(h, GSRect{1, 1, 8, 8}, buffer.data, 32, texa);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unaligned memory pointer passed to ReadTexture\n");

    // First inner texel 8 bytes past a 16-byte boundary: reported once, all texels read.
    const GSRect r{6, 3, 30, 20};
    testing::internal::CaptureStdout();
    mem.ReadTexture(h, r, buffer.data, 128, texa);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unaligned memory pointer passed to ReadTexture\n");
    const TEX0Register tex0 = Tex0(64, 2, PSM_C_32);
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++)
            ASSERT_EQ(TexelAt(buffer.data, 128, x - r.x0, y - r.y0),
                      GSLocalMemory::Format(PSM_C_32).ReadTexel(mem, x, y, tex0, texa));
}

TEST(GSTextureReader, IndexedReadersGiveThePixelValues)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 66);
    for (uint32_t psm : {PSM_P_8, PSM_P_4, PSM_P_8H, PSM_P_4HL, PSM_P_4HH}) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        // The rectangle starts one block in, so a reader that placed its output by texture x
        // instead of by r.x0 would fail.
        const GSRect r{d.blockSize[0], 0, d.blockSize[0] * 5, d.blockSize[1] * 3};
        const int pitch = 256;
        AlignedBuffer buffer(static_cast<size_t>(pitch) * r.Height());
        // The result is the raw index, one byte per texel, so no palette is loaded for this test.
        d.UnswizzleTextureIndexed(mem, GSAddressHelper::Make(96, 4, psm), r, buffer.data, pitch, TEXARegister());
        for (int y = r.y0; y < r.y1; y++)
            for (int x = r.x0; x < r.x1; x++)
                ASSERT_EQ(buffer.data[(y - r.y0) * pitch + (x - r.x0)], d.ReadPixel(mem, x, y, 96, 4))
                    << GSPsmName(psm) << " " << x << "," << y;
    }
}

TEST(GSTextureReader, BlockReadersMatchTexelAndPixelReads)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 123);
    RandomPalette(mem, 9);
    const TEXARegister texa = Texa(0x33, 1, 0xC4);
    for (uint32_t psm : kValidPsms) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        // A page is 32 blocks, so this is the first block of page 77. P_8 and P_4 pages are 128
        // texels across, which takes a buffer width of 2 units of 64.
        const uint32_t page = 32 * 77, tbw = psm == PSM_P_8 || psm == PSM_P_4 ? 2 : 1;
        const int bw = d.blockSize[0], bh = d.blockSize[1];
        for (int by = 0; by < d.pageSize[1] / bh; by++)
            for (int bx = 0; bx < d.pageSize[0] / bw; bx++) {
                // The block number is built from the table here, and the XOR applies to the sum,
                // not to the table entry alone.
                const uint32_t bp = (page + d.blockTable[by][bx]) ^ d.blockXor;
                // Index output is one byte per texel for the palette formats, colour otherwise.
                const int indexPitch = d.paletteSize ? 32 : 128;
                // 16 rows of 128 bytes hold the largest block, 32 by 16 texels, at four bytes a
                // texel.
                AlignedBuffer colour(16 * 128), index(16 * 128);
                // bp is taken modulo the memory's 16384 blocks.
                d.UnswizzleTextureBlock(mem, bp + 16384, colour.data, 128, &texa);
                d.UnswizzleTextureBlockIndexed(mem, bp, index.data, indexPitch, &texa);
                const TEX0Register tex0 = Tex0(page, tbw, psm);
                for (int y = 0; y < bh; y++)
                    for (int x = 0; x < bw; x++) {
                        const int px = bx * bw + x, py = by * bh + y;
                        const uint32_t texel = d.ReadTexel(mem, px, py, tex0, texa);
                        ASSERT_EQ(TexelAt(colour.data, 128, x, y), texel) << GSPsmName(psm);
                        // Without a palette there is no index to return, so the indexed reader
                        // must give the same colours as the plain one.
                        if (d.paletteSize)
                            ASSERT_EQ(index.data[y * indexPitch + x], d.ReadPixel(mem, px, py, page, tbw))
                                << GSPsmName(psm);
                        else
                            ASSERT_EQ(TexelAt(index.data, indexPitch, x, y), texel) << GSPsmName(psm);
                    }
            }
    }
}

TEST(GSTextureReader, Block32OrderAndNullTexa)
{
    GSLocalMemory& mem = Memory();
    // Each word holds its own number, so an output texel tells which word of the block it came
    // from.
    for (uint32_t i = 0; i < 64; i++)
        mem.Words()[i] = i;
    AlignedBuffer out(32 * 8);
    GSLocalMemory::Format(PSM_C_32).UnswizzleTextureBlock(mem, 0, out.data, 32, nullptr);
    const uint32_t row0[] = {0, 1, 4, 5, 8, 9, 12, 13}, row1[] = {2, 3, 6, 7, 10, 11, 14, 15};
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(TexelAt(out.data, 32, x, 0), row0[x]);
        EXPECT_EQ(TexelAt(out.data, 32, x, 1), row1[x]);
    }
    EXPECT_EQ(TexelAt(out.data, 32, 0, 2), 16u);
    EXPECT_EQ(TexelAt(out.data, 32, 1, 2), 17u);
    // Rows 2 and 3 repeat the pattern of the first two rows 16 words on: 4 at x = 2 becomes 20.
    EXPECT_EQ(TexelAt(out.data, 32, 2, 2), 20u);

    // P_4 indices: texel (1, 0) is the low nibble of block byte 4.
    mem.memoryBase[4] = 0xB7;
    AlignedBuffer indices(32 * 16);
    GSLocalMemory::Format(PSM_P_4).UnswizzleTextureBlockIndexed(mem, 0, indices.data, 32, nullptr);
    // The high nibble 0xB belongs to another texel and must not leak into this one.
    EXPECT_EQ(indices.data[1], 0x7);
    // This also proves that the 32 by 16 output is fully written, since a leftover 0xCD is not
    // below 16.
    for (int i = 0; i < 512; i++)
        ASSERT_LT(indices.data[i], 16);
}

TEST(GSTextureReader, Ps24WidensPackedTexels)
{
    GSLocalMemory& mem = Memory();
    // Clears one 8 KB page, so the texels past the three halfwords read as zero.
    std::memset(mem.memoryBase, 0, 8192);
    const GSPixelFormatDesc& c16 = GSLocalMemory::Format(PSM_C_16);
    // Row 0 of the texture: halfwords 0x2211, 0x4433, 0x6655 make texels 0x332211 and 0x665544.
    c16.WritePixel(mem, 0, 0, 0x2211, 0, 1);
    c16.WritePixel(mem, 1, 0, 0x4433, 0, 1);
    c16.WritePixel(mem, 2, 0, 0x6655, 0, 1);
    AlignedBuffer out(64 * 8);
    GSLocalMemory::Format(PSM_PS24).UnswizzleTexture(mem, GSAddressHelper::Make(0, 1, PSM_PS24), GSRect{0, 0, 16, 8},
                                                     out.data, 64, TEXARegister());
    // The halfwords lie in memory as bytes 11 22 33 44 55 66, and each texel takes three of them,
    // low byte first, with a zero top byte.
    EXPECT_EQ(TexelAt(out.data, 64, 0, 0), 0x332211u);
    EXPECT_EQ(TexelAt(out.data, 64, 1, 0), 0x665544u);
    EXPECT_EQ(TexelAt(out.data, 64, 15, 0), 0u);
}
