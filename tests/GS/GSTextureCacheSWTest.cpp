// The software texture cache: identity of lookups, block maps, invalidation
// by format, aging, block-wise updates and the copies against GS memory's
// own texel readers.
#include "GSRendererSWSupport.h"
#include "GSTestSupport.h"

#include <gtest/gtest.h>

#include <bit>

using namespace swtest;

namespace {

// Exercises the software texture cache through the renderer's own instance and compares its copies
// with GS memory's readers. Lookup picks or makes an entry from TEX0, TEXA and a pitch shift;
// Update then copies texels in whole blocks and sets their bits in m_valid, which has one 32-bit
// word per GS page. InvalidatePages clears those bits again, and IncAge drops entries left unused.
// The cache owns the textures, so a pointer from Lookup must not be used once its entry has been
// aged out.
class TextureCacheSWTest : public SoftwareRendererTest {
protected:
    GSTextureCacheSW& Cache() { return *r->m_tc; }
    // One bit stands for one block, so the sum is the number of blocks copied so far.
    static uint32_t ValidBits(const GSTextureCacheSW::Texture& t)
    {
        uint32_t n = 0;
        for (uint32_t w : t.m_valid)
            n += static_cast<uint32_t>(std::popcount(w));
        return n;
    }
};

TEST_F(TextureCacheSWTest, TexaAndPitchDecideIdentity)
{
    const uint64_t texaA = 0x80, texaB = uint64_t{0x40} << 32;
    const uint64_t ct32 = Tex0(0x1000, 1, PSM_C_32, 5, 5), ct16 = Tex0(0x1000, 1, PSM_C_16, 5, 5);
    // C_32 texels hold their own alpha, so TEXA cannot change the copy. C_16 texels take theirs
    // from TA0 or TA1, so each TEXA needs its own copy.
    EXPECT_EQ(Cache().Lookup(ct32, texaA, 0), Cache().Lookup(ct32, texaB, 0));
    EXPECT_NE(Cache().Lookup(ct16, texaA, 0), Cache().Lookup(ct16, texaB, 0));

    const uint64_t t = Tex0(0x2000, 1, PSM_C_32, 3, 3);
    GSTextureCacheSW::Texture* six = Cache().Lookup(t, 0, 6);
    EXPECT_EQ(six->m_pitchShift, 6);
    // A pitch shift of 0 accepts whatever pitch the cached entry has.
    EXPECT_EQ(Cache().Lookup(t, 0, 0), six);
    EXPECT_EQ(Cache().Lookup(t, 0, 6), six);
    const uint64_t u = Tex0(0x3000, 1, PSM_C_32, 3, 3);
    GSTextureCacheSW::Texture* own = Cache().Lookup(u, 0, 0);
    // With nothing cached and no pitch requested, the shift comes from TW: 3, or 8 texels a row.
    // That entry cannot serve the later request for 6.
    EXPECT_EQ(own->m_pitchShift, 3);
    EXPECT_NE(Cache().Lookup(u, 0, 6), own);
}

TEST_F(TextureCacheSWTest, BlockMapOfWideT8)
{
    EXPECT_TRUE(Cache().Lookup(Tex0(0x1000, 1, PSM_P_8, 8, 6), 0, 0)->m_useBlockMap);
    // A P_8 page is 128 by 64 texels, so this 64 by 64 texture fits in one, while the 256-texel
    // width above does not.
    EXPECT_FALSE(Cache().Lookup(Tex0(0x1000, 1, PSM_P_8, 6, 6), 0, 0)->m_useBlockMap);
    // Guest sizes past 1024 are copied as 1024: no gigabyte buffers.
    GSTextureCacheSW::Texture* huge = Cache().Lookup(Tex0(0, 0, PSM_C_32, 15, 15), 0, 0);
    EXPECT_EQ(huge->Width(), 1024u);
    // 1024 x 1024 texels of 4 bytes are 4 MiB, well under the bound; the 32768 a side that TEX0
    // asks for would take 4 GiB.
    EXPECT_LE(huge->BufferBytes(), size_t{16} << 20);
    EXPECT_TRUE(huge->Update(GSRect{0, 0, 32768, 32768}));
}

TEST_F(TextureCacheSWTest, InvalidationFollowsTheCompatibilityMatrix)
{
    // A PSMT8H texture keeps its alpha byte; a C_24 write leaves it alone.
    ASSERT_FALSE(GSPsmBitClear(PSM_C_24, GSPsmCompatRow(PSM_P_8H)));
    GSTextureCacheSW::Texture* t = Cache().Lookup(Tex0(0x1000, 1, PSM_P_8H, 6, 6), 0, 0);
    ASSERT_TRUE(t->Update(GSRect{0, 0, 64, 64}));
    ASSERT_TRUE(t->m_complete);
    // A page is 32 blocks, so block 0x1000 is page 128.
    const uint32_t page = 0x1000 >> 5;
    // 64 by 32 pixels of C_24 are exactly one page, the first of the two that the texture covers.
    const GSPageRanges pages = GSAddressHelper::Make(0x1000, 1, PSM_C_24).PageRangesForRect(GSRect{0, 0, 64, 32});
    // The harmless write goes first; after the C_32 write no valid bits would be left to show that
    // it spared them.
    Cache().InvalidatePages(pages, PSM_C_24);
    EXPECT_TRUE(t->m_complete);
    EXPECT_EQ(t->m_valid[page], 0xFFFFFFFFu);
    Cache().InvalidatePages(pages, PSM_C_32);
    EXPECT_FALSE(t->m_complete);
    EXPECT_EQ(t->m_valid[page], 0u);
}

TEST_F(TextureCacheSWTest, AgeTenKeptElevenRemoved)
{
    Cache().Lookup(Tex0(0x1000, 1, PSM_C_32, 4, 4), 0, 0);
    // No lookup comes between the steps, so the entry's age simply counts the calls: 10 is still
    // kept, 11 is not.
    for (int i = 0; i < 10; i++)
        Cache().IncAge();
    EXPECT_EQ(Cache().Count(), 1u);
    Cache().IncAge();
    EXPECT_EQ(Cache().Count(), 0u);
    // Removal must also unlink the entry from its page lists, or a later invalidation would follow
    // a dangling pointer.
    EXPECT_TRUE(Cache().PageList(0x1000 >> 5).empty());
}

TEST_F(TextureCacheSWTest, UpdateWorksOnWholeBlocks)
{
    GSTextureCacheSW::Texture* t = Cache().Lookup(Tex0(0x1000, 1, PSM_C_32, 5, 5), 0, 0);
    ASSERT_TRUE(t->Update(GSRect{3, 5, 20, 9}));
    // (0, 0, 24, 16): block columns 0 to 2 of block rows 0 and 1.
    EXPECT_EQ(ValidBits(*t), 6u);
    EXPECT_FALSE(t->m_complete);
    // Rectangles outside the texture are clipped, never read past it.
    ASSERT_TRUE(t->Update(GSRect{-100, -100, 5000, 5000}));
    EXPECT_TRUE(t->m_complete);
    // 32 by 32 texels in blocks of 8 by 8 make 16; the six blocks copied earlier are not counted
    // twice.
    EXPECT_EQ(ValidBits(*t), 16u);
}

TEST_F(TextureCacheSWTest, PageListGrowsFromFourToEight)
{
    // Widths of 4, 8, 16 and 32 texels give four separate entries that all lie in the same page.
    for (uint32_t i = 0; i < 4; i++)
        Cache().Lookup(Tex0(0x1000, 1, PSM_C_32, 2 + i, 2), 0, 0);
    EXPECT_EQ(Cache().PageList(0x1000 >> 5).size(), 4u);
    // Capacity is already 8 with four entries held: the list grows by the time the fourth is in,
    // not when a fifth arrives.
    EXPECT_EQ(Cache().PageList(0x1000 >> 5).capacity(), 8u);
}

TEST_F(TextureCacheSWTest, CopiesEqualTheTexelReaders)
{
    gstest::FillRandom(r->mem, 7);
    // TA0 is 0x80 and TA1 is 0xC0; as they differ, a 16-bit texel expanded with the wrong one is
    // caught.
    const TEXARegister texa(0x80 | uint64_t{0xC0} << 32);
    const uint32_t psms[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S, PSM_P_8, PSM_P_4, PSM_P_8H,
                             PSM_P_4HL, PSM_P_4HH, PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S};
    for (uint32_t psm : psms) {
        SCOPED_TRACE(GSPsmName(psm));
        const TEX0Register tex0(Tex0(0x800, 2, psm, 7, 6, 1));
        GSTextureCacheSW::Texture* t = Cache().Lookup(tex0.u64, texa.u64, 0);
        ASSERT_TRUE(t->Update(GSRect{0, 0, 128, 64}));
        const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
        const GSAddressHelper h = GSAddressHelper::Make(0x800, 2, psm);
        for (int y = 0; y < 64; y += 3) {
            for (int x = 0; x < 128; x += 5) {
                if (t->IsPalette()) {
                    std::vector<uint8_t> index(128 * 64);
                    f.UnswizzleTextureIndexed(r->mem, h, GSRect{0, 0, 128, 64}, index.data(), 128, texa);
                    // The two buffers have different row lengths: 1 << m_pitchShift entries in the
                    // cache, 128 in the reference.
                    ASSERT_EQ(t->m_buffer[(static_cast<size_t>(y) << t->m_pitchShift) + x], index[y * 128 + x]);
                    // Each check decodes the whole texture again, so columns are thinned out: with
                    // the loop's own 5, x takes 0, 45 and 90.
                    x += 40;
                } else {
                    uint32_t texel;
                    // Other formats are stored expanded to 4 bytes a texel, so the texel offset is
                    // scaled by 4.
                    std::memcpy(&texel, t->m_buffer + ((static_cast<size_t>(y) << t->m_pitchShift) + x) * 4, 4);
                    ASSERT_EQ(texel, f.ReadTexel(r->mem, x, y, tex0, texa)) << x << "," << y;
                }
            }
        }
    }
}

} // namespace
