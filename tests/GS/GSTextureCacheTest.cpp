// The texture cache on the recording device: drops and byte totals, block
// numbers, layout translations, target readback, palettes, the hash cache
// and aging.
#include "GSActiveConfig.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

// ---- Drops and byte totals ----

struct DropCase {
    // The three arguments of DropAll, in call order. The fields below say what must survive the
    // call, which is not simply their inverse.
    bool sources, targets, hash;
    // Sources also go when just the targets are dropped: the case {false, true, false} expects no
    // sources left but the hash cache intact. Hash entries go by their own flag alone.
    bool keepsTargets, keepsSources, keepsHash;
};

class TextureCacheDrop : public testing::TestWithParam<DropCase> {};

// Fills each store of the cache with something countable, makes one DropAll call, then compares
// every store and byte total with the case. The checks before the call matter as much as those
// after it: a store that was empty from the start would make its check after the drop meaningless.
TEST_P(TextureCacheDrop, DropsWhatItsFlagsSay)
{
    ConfigGuard guard;
    // At level 2 the hash cache also takes direct-colour textures. At level 1 the C_32 lookup
    // further down would return null and the test would stop there.
    ActiveGSConfig.TexturePreloading = 2;
    const DropCase c = GetParam();
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    Target* rt = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    rig.AddTarget(0x1000, 10, PSM_Z_32, 1, 640, 448);
    // Each target counts 640 * 448 * 4 = 1146880 bytes, depth as well as colour, so the two make
    // 2293760.
    EXPECT_EQ(tc.targetBytes, 2u * 640 * 448 * 4);
    // The last two arguments of MakeTex0 are base-2 logarithms of the size: 8 and 8 give a 256 x
    // 256 texture, 262144 bytes at four bytes a texel.
    rig.AddSource(MakeTex0(0x2000, 4, PSM_C_32, 8, 8));
    // The 8-bit index format counts one byte a pixel.
    rig.AddSource(MakeTex0(0x2800, 4, PSM_P_8, 5, 4), nullptr, GSTexture::PixelFormat::UNorm8);
    // This source borrows the target's texture, so its 64 x 64 texels must add nothing to
    // sourceBytes; the target total already counts that memory.
    rig.AddSource(MakeTex0(0, 10, PSM_C_32, 6, 6), rt);
    uint32_t clut[256] = {1, 2, 3};
    auto palette = tc.LookupPalette(clut, 256, true);
    // Lets go of the test's own reference. The palette has to stay in the cache's map and in the
    // byte total without an outside holder.
    palette.reset();
    // 262144 for the C_32 source, 512 for the 32 x 16 index source and 1024 for the palette of 256
    // words: 263680. Palettes are counted with the sources, and the source on the target counts 0.
    EXPECT_EQ(tc.sourceBytes, 256u * 256 * 4 + 32 * 16 + 256 * 4);
    bool indexed = false;
    ASSERT_NE(tc.LookupHashCache(TEX0Register(MakeTex0(0x3000, 1, PSM_C_32, 5, 5)), TEXARegister(), indexed, nullptr,
                                 nullptr, 0),
              nullptr);
    // The hash entry is 32 x 32 texels, 4096 bytes, kept in a total of its own so that sources and
    // hash entries can be dropped apart.
    EXPECT_EQ(tc.hashCacheBytes, 32u * 32 * 4);
    // Nine different base blocks, 0 to 256 in steps of a page, make nine separate records. That
    // pushes the array past its starting capacity of 4, which the check after the drop needs to
    // see restored.
    for (uint32_t i = 0; i < 9; i++)
        tc.RecordTargetHeight(i * 32, 10, PSM_C_32, 640, 448, false);
    EXPECT_GT(tc.targetHeights.capacity(), 4u);
    // Done for its side effect: the translation leaves an entry in the memo, so there is something
    // for a drop of the targets to clear.
    tc.TranslatePages(0, 0x800, 10, PSM_C_32, {0, 0, 640, 448}, 32, PSM_C_32, 10, {0, 0, 64, 32}, false);
    EXPECT_FALSE(tc.translationMemo.empty());
    // Eight more sources on one base block land in the same page list, page 0x2000 >> 5 = 256, and
    // make its storage grow beyond 4 slots.
    for (int i = 0; i < 8; i++)
        rig.AddSource(MakeTex0(0x2000, 4, PSM_C_32, 2, 2));
    EXPECT_GT(tc.sourceMap.pageLists[0x2000 >> 5]->capacity(), 4u);
    tc.SetTemporaryTexture(rig.device->AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color));

    tc.DropAll(c.sources, c.targets, c.hash);

    // The temporary texture goes in all four cases, even when no flag is set.
    EXPECT_EQ(tc.TemporaryTexture(), nullptr);
    EXPECT_EQ(tc.sourceMap.sources.empty(), !c.keepsSources);
    // Zero exactly when the sources are gone. A palette or source freed without being subtracted
    // would leave a remainder here.
    EXPECT_EQ(tc.sourceBytes == 0, !c.keepsSources);
    EXPECT_EQ(tc.palettes256.empty(), !c.keepsSources);
    if (!c.keepsSources) {
        // A dropped list gives its grown storage back and returns to 4 slots; emptying it while
        // keeping the capacity would fail.
        EXPECT_EQ(tc.sourceMap.pageLists[0x2000 >> 5]->capacity(), 4u);
    }
    EXPECT_EQ(tc.targets[0].size() + tc.targets[1].size(), c.keepsTargets ? 2u : 0u);
    EXPECT_EQ(tc.targetBytes, c.keepsTargets ? 2u * 640 * 448 * 4 : 0u);
    // Memo entries live and die with the targets: dropping sources and hash entries alone leaves
    // them in place.
    EXPECT_EQ(tc.translationMemo.empty(), !c.keepsTargets);
    if (!c.keepsTargets) {
        EXPECT_EQ(tc.targetHeights.capacity(), 4u);
    }
    EXPECT_EQ(tc.hashCache.size(), c.keepsHash ? 1u : 0u);
    EXPECT_EQ(tc.hashCacheBytes, c.keepsHash ? 32u * 32 * 4 : 0u);
    EXPECT_EQ(tc.replacementBytes, 0u);
}

// Flags first, then what is kept, in the order targets, sources, hash. The last case drops nothing
// and checks that a call without flags leaves the three stores alone.
INSTANTIATE_TEST_SUITE_P(Flags, TextureCacheDrop,
                         testing::Values(DropCase{true, false, true, true, false, false},
                                         DropCase{false, true, false, false, false, true},
                                         DropCase{true, true, true, false, false, false},
                                         DropCase{false, false, false, true, true, true}));

// SetTemporarySource hands the Source over to the cache, so the test must not delete it.
// Destroying the cache has to return the source's texture to the device's pool.
TEST(TextureCacheRecords, DestructorDeletesHeldTemporarySource)
{
    TextureCacheRig rig;
    auto* s = new Source;
    s->texture = rig.device->AcquireTexture(16, 16, 1, GSTexture::PixelFormat::Color);
    // The source is built by hand and not through the rig's AddSource, so its bytes are added by
    // hand too; the total then matches the texture that is about to be released.
    rig.cache->sourceBytes += GSTextureCache::TextureBytes(s->texture);
    rig.cache->SetTemporarySource(s);
    // Taken after the texture was acquired, so the count is the same baseline whether that texture
    // came out of the pool or was newly made.
    const uint32_t pooled = rig.device->texturePool.size();
    rig.cache.reset();
    EXPECT_EQ(rig.device->texturePool.size(), pooled + 1);
}

// endBlock is the last block the valid rectangle reaches, counted inclusively and in whole pages
// here. A C_32 page is 64 x 32 pixels and 32 blocks, so one page from base 0 ends at block 31.
TEST(TextureCacheRecords, ValidRectExtendAndReplace)
{
    Target t(0, 10, PSM_C_32, 0);
    EXPECT_EQ(t.endBlock, 0u);
    t.ExtendValidRect({0, 0, 64, 32}, false);
    EXPECT_EQ(t.endBlock, 31u);
    t.ExtendValidRect({0, 0, 640, 64}, false);  // set and not extending: unchanged
    EXPECT_EQ(t.endBlock, 31u);
    t.ExtendValidRect({0, 0, 640, 64}, true);
    EXPECT_EQ(t.valid, (GSRect{0, 0, 640, 64}));
    // 640 x 64 at width 10 is two rows of ten pages: 20 pages of 32 blocks, the last being block
    // 639.
    EXPECT_EQ(t.endBlock, 20u * 32 - 1);
    // The replace form lets a valid rectangle shrink.
    t.ReplaceValidRect({0, 0, 128, 32});
    EXPECT_EQ(t.valid, (GSRect{0, 0, 128, 32}));
    // endBlock has to follow the rectangle down as well: two pages are left, so 2 * 32 - 1 = 63. A
    // stale 639 would keep claiming memory the target no longer covers.
    EXPECT_EQ(t.endBlock, 63u);
}

// Three flags follow a write: one for the colour bits 0-23 and one for each half of alpha, bits
// 24-27 and 28-31. A set bit in fbmsk protects that bit of memory, so a part that is fully masked
// does not become valid.
TEST(TextureCacheRecords, AlphaValidityFollowsFormatAndMask)
{
    struct Case {
        uint32_t psm, fbmsk;
        uint8_t low, high, color;
    };
    // For example, 0x0F000000 masks the low half of alpha: low stays 0, high and colour become 1.
    // C_24 stores no alpha, so both halves stay 0 even with nothing masked. For C_16 all three are
    // set whatever the mask says.
    const Case cases[] = {{PSM_C_32, 0, 1, 1, 1},          {PSM_C_32, 0xFF000000, 0, 0, 1},
                          {PSM_C_32, 0x0F000000, 0, 1, 1}, {PSM_C_32, 0x00FFFFFF, 1, 1, 0},
                          {PSM_C_24, 0, 0, 0, 1},          {PSM_C_16, 0xFFFFFFFF, 1, 1, 1}};
    for (const Case& c : cases) {
        // A new target for each case: the flags start clear, so an expected 0 means the call left
        // that flag alone.
        Target t(0, 10, c.psm, 0);
        GSTextureCache::UpdateAlphaValidity(&t, c.psm, c.fbmsk);
        EXPECT_EQ(t.alphaLowValid, c.low) << c.psm << " " << c.fbmsk;
        EXPECT_EQ(t.alphaHighValid, c.high) << c.psm << " " << c.fbmsk;
        EXPECT_EQ(t.colorValid, c.color) << c.psm << " " << c.fbmsk;
    }
}

// The first two arguments are the block range, the rest the rectangle's layout. The page at base 0
// holds blocks 0 to 31, so a range starting at 31 still meets it and one starting at 32 does not.
// In the last check 0x4010 wraps to 0x10, which brings block 0 into the range.
TEST(TextureCacheRecords, RectAgainstABlockRange)
{
    const GSRect page = {0, 0, 64, 32};
    EXPECT_TRUE(GSTextureCache::RectOverlapsBlockRange(0, 31, 0, 10, PSM_C_32, page));
    EXPECT_TRUE(GSTextureCache::RectOverlapsBlockRange(31, 40, 0, 10, PSM_C_32, page));  // rounded to the page end
    EXPECT_FALSE(GSTextureCache::RectOverlapsBlockRange(32, 63, 0, 10, PSM_C_32, page));
    EXPECT_FALSE(GSTextureCache::RectOverlapsBlockRange(32, 63, 0, 10, PSM_C_32, {0, 0, 8, 8}));
    // A range past 0x3FFF meets a rectangle at the start of memory.
    EXPECT_TRUE(GSTextureCache::RectOverlapsBlockRange(0x3FF0, 0x4010, 0, 10, PSM_C_32, {0, 0, 8, 8}));
}

// The stored size is returned, not the one passed in. With the last argument false an existing
// record wins: asking with 448 still yields 224. With true the record is overwritten, and it stays
// one record for the same base, width and format.
TEST(TextureCacheRecords, TargetHeightsRecordAndUpdate)
{
    TextureCacheRig rig;
    EXPECT_EQ(rig.cache->RecordTargetHeight(0, 10, PSM_C_32, 640, 224, false), std::make_pair(640, 224));
    EXPECT_EQ(rig.cache->RecordTargetHeight(0, 10, PSM_C_32, 640, 448, false), std::make_pair(640, 224));
    EXPECT_EQ(rig.cache->RecordTargetHeight(0, 10, PSM_C_32, 640, 448, true), std::make_pair(640, 448));
    EXPECT_EQ(rig.cache->targetHeights.size(), 1u);
}

// ---- Block numbers ----

TEST(TextureCacheBlocks, BlockNumberMatchesTheFormulaForEveryPsm)
{
    GSLocalMemory mem;
    std::mt19937 rng(5);
    for (uint32_t psm = 0; psm < 64; psm++) {
        const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
        for (int i = 0; i < 200; i++) {
            const int x = static_cast<int>(rng() % 2048), y = static_cast<int>(rng() % 2048);
            // Any base and any 6-bit width, 0 included. Bases near 0x3FFF make the sum run past
            // the end of memory, so the final wrap is covered too.
            const uint32_t bp = rng() & 0x3FFF, bw = rng() & 0x3F;
            const uint32_t lpw = f.pageShiftX, lph = f.pageShiftY;
            // The page column times 32, plus the base, plus the page row times 32 times the pages
            // in a row, plus the block inside the page. For C_32 at x = 70, y = 40, width 10: 32 +
            // 32 * 10 = 352, the start of page 11, plus the table entry at row 5, column 0. The
            // exclusive or comes after the sum, and the mask wraps the result.
            const uint32_t expected =
                ((((static_cast<uint32_t>(x) >> (lpw - 5)) & 0x3FE0) + bp +
                  (((static_cast<uint32_t>(y) >> (lph - 5)) & ~31u) * (bw >> (lpw - 6))) +
                  f.blockTable[(y >> f.blockShiftY) & 7][(x >> f.blockShiftX) & 7]) ^
                 f.blockXor) &
                0x3FFF;
            ASSERT_EQ(f.BlockNumber(x, y, bp, bw), expected) << psm;
            ASSERT_EQ(GSAddressHelper::Make(bp, bw, psm).BlockNumber(x, y), expected) << psm;
        }
    }
}

// ---- Translation ----

struct PagesCase {
    const char* what;
    // Names beginning with t describe the target (base, end block, width, format), those with s
    // the source. The rectangle in is in the source's pixels, out in the target's.
    uint32_t tbp, tend, tbw, tpsm, sbp, spsm, sbw;
    GSRect in, out;
};

TEST(TextureCacheTranslate, TranslatePagesTable)
{
    // The page distance from the target's base is split by the target's width. 40 pages at width
    // 10 is row 4, column 0, so y starts at 4 * 32 = 128. In the wrapping case 0x20 lies past the
    // end of memory: 0x4020 - 0x3F00 = 0x120 blocks, page 9, x from 576. A 16-bit page is 64 x 64
    // but fills the same 32 blocks as a 64 x 32 page of 32 bits.
    const PagesCase cases[] = {
        {"equal layouts", 0, 0x7FF, 10, PSM_C_32, 0, PSM_C_32, 10, {0, 0, 64, 32}, {0, 0, 64, 32}},
        {"one page on", 0, 0x7FF, 10, PSM_C_32, 32, PSM_C_32, 10, {0, 0, 64, 32}, {64, 0, 128, 32}},
        {"one page on, width 1", 0, 0x7FF, 1, PSM_C_32, 32, PSM_C_32, 1, {0, 0, 64, 32}, {0, 32, 64, 64}},
        {"40 pages on", 0, 0x1FFF, 10, PSM_C_32, 40 * 32, PSM_C_32, 10, {0, 0, 64, 32}, {0, 128, 64, 160}},
        {"wrapping target", 0x3F00, 0x100, 10, PSM_C_32, 0x20, PSM_C_32, 10, {0, 0, 64, 32}, {576, 0, 640, 32}},
        {"16-bit page in a 32-bit target", 0, 0x7FF, 10, PSM_C_32, 0, PSM_C_16, 10, {0, 0, 64, 64}, {0, 0, 64, 32}},
        {"empty", 0, 0x7FF, 10, PSM_C_32, 0, PSM_C_16, 10, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"past the row wraps down", 0, 0x7FF, 1, PSM_C_32, 0, PSM_C_32, 1, {64, 0, 128, 32}, {0, 32, 64, 64}},
    };
    for (const PagesCase& c : cases) {
        // A new rig, and so an empty memo, for each case: the first call has to compute its answer
        // and cannot pick up one left by an earlier row.
        TextureCacheRig rig;
        const GSRect r = rig.cache->TranslatePages(c.tbp, c.tend, c.tbw, c.tpsm, {0, 0, 640, 448}, c.sbp, c.spsm,
                                                   c.sbw, c.in, true);
        EXPECT_EQ(r, c.out) << c.what;
        // A second call answers from the memo alike.
        EXPECT_EQ(rig.cache->TranslatePages(c.tbp, c.tend, c.tbw, c.tpsm, {0, 0, 640, 448}, c.sbp, c.spsm, c.sbw,
                                            c.in, true),
                  c.out)
            << c.what;
    }
}

// CanTranslatePages is asked without a cache: the answer depends on the two layouts and the
// rectangle alone. Different pixel sizes are fine as long as the rectangle starts on a page
// corner; {8, 8, 64, 64} does not, {0, 0, 64, 64} does.
TEST(TextureCacheTranslate, CanTranslatePagesTable)
{
    struct Case {
        // The source's base, width and format, then its rectangle; the target's base, format and
        // width follow in that order.
        uint32_t bp, bw, psm;
        GSRect r;
        uint32_t tbp, tpsm, tbw;
        bool can;
    };
    const Case cases[] = {
        {0, 10, PSM_C_32, {0, 0, 64, 32}, 0, PSM_C_32, 10, true},
        {5, 4, PSM_C_32, {0, 0, 64, 32}, 0, PSM_C_32, 10, false},    // off a page, other width
        {0, 10, PSM_C_16, {8, 8, 64, 64}, 0, PSM_C_32, 10, false},   // other bpp, origin inside a page
        {0, 10, PSM_C_16, {0, 0, 64, 64}, 0, PSM_C_32, 10, true},
        {0, 0, PSM_C_32, {0, 0, 64, 32}, 0, PSM_C_32, 0, true},      // widths 0 count as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSTextureCache::CanTranslatePages(c.bp, c.bw, c.psm, c.r, c.tbp, c.tpsm, c.tbw), c.can)
            << c.bp << " " << c.psm;
}

// The key holds the source's format, base, width and rectangle, then the target's format, base,
// width and valid rectangle. Results are whole 8 x 8 blocks, so {3, 3, 60, 30} becomes {0, 0, 64,
// 32}.
TEST(TextureCacheTranslate, TranslateRectMemoisedTable)
{
    struct Case {
        const char* what;
        GSTextureCache::TranslationMemoKey key;
        bool found;
        GSRect out;
    };
    // In the second case the target starts one block after the source, so the source's last block,
    // 31, is the target's block 30. That one sits at (48, 24) in a C_32 page, which gives the end
    // (56, 32); the start is the corner (8, 8) of the valid rectangle.
    const Case cases[] = {
        {"same layout rounds out to blocks",
         {PSM_C_32, 0, 10, {3, 3, 60, 30}, PSM_C_32, 0, 10, {0, 0, 640, 448}}, true, {0, 0, 64, 32}},
        {"source before target starts at the origin, ends at the block holding its last one",
         {PSM_C_32, 0, 10, {0, 0, 64, 32}, PSM_C_32, 1, 10, {8, 8, 640, 448}}, true, {8, 8, 56, 32}},
        {"one page on", {PSM_C_32, 32, 10, {0, 0, 64, 32}, PSM_C_32, 0, 10, {0, 0, 640, 448}}, true, {64, 0, 128, 32}},
        {"negative rectangle", {PSM_C_32, 0, 10, {-8, 0, 64, 32}, PSM_C_32, 0, 10, {0, 0, 640, 448}}, false, {}},
    };
    for (const Case& c : cases) {
        TextureCacheRig rig;
        const auto v = rig.cache->TranslateRectMemoised(c.key);
        // A failed search reports found as false with an all-zero rectangle. The repeated call
        // below must return the same rectangle from the memo, for a miss as well as a hit.
        EXPECT_EQ(v.found, c.found) << c.what;
        EXPECT_EQ(v.rect, c.out) << c.what;
        EXPECT_EQ(rig.cache->TranslateRectMemoised(c.key).rect, c.out) << c.what;
    }
}

// The page translation and the block search share the memo: an entry one
// stored, found or not, must not be read by the other as its own.
TEST(TextureCacheTranslate, PageTranslationIgnoresRectangleEntries)
{
    struct Case {
        const char* what;
        GSRect tvalid;
    };
    constexpr uint32_t sbp = 5;  // the block at (24, 0) of a C_32 page
    const GSRect rect = {0, 0, 8, 8};
    // The page translation with the same layouts, rectangle and valid area as the key built below,
    // so that both functions would look up the same entry if nothing kept them apart.
    auto pages = [&](TextureCacheRig& rig, const GSRect& tvalid) {
        return rig.cache->TranslatePages(0, 0x3FFF, 1, PSM_C_32, tvalid, sbp, PSM_C_32, 1, rect, true);
    };
    // Block 5 starts at x = 24. A valid area 8 pixels wide does not contain it in the first row,
    // so the search stores a miss; the 64 x 32 area contains it, so the search stores a hit.
    for (const Case c : {Case{"a stored miss", {0, 0, 8, 104}}, Case{"a stored hit", {0, 0, 64, 32}}}) {
        const GSTextureCache::TranslationMemoKey key = {PSM_C_32, sbp, 1, rect, PSM_C_32, 0, 1, c.tvalid};
        // The block search's answer on an empty memo, used as the reference for the run in which
        // the page translation came first.
        GSTextureCache::TranslationMemoValue alone;
        {
            TextureCacheRig rig;
            // The page translation on an empty memo gives block 5's own place, {24, 0, 32, 8}, for
            // both valid areas. The same answer is demanded again once a search result is stored.
            EXPECT_EQ(pages(rig, c.tvalid), (GSRect{24, 0, 32, 8})) << c.what;
        }
        {
            TextureCacheRig rig;
            alone = rig.cache->TranslateRectMemoised(key);
        }
        {
            TextureCacheRig rig;
            // Called just to leave its result in the memo; the page translation that follows must
            // not take that result for its own.
            rig.cache->TranslateRectMemoised(key);
            EXPECT_EQ(pages(rig, c.tvalid), (GSRect{24, 0, 32, 8})) << "after " << c.what;
        }
        {
            TextureCacheRig rig;
            // The opposite order: now the page translation stores first, and the search has to
            // come out as it did on an empty memo.
            pages(rig, c.tvalid);
            const GSTextureCache::TranslationMemoValue v = rig.cache->TranslateRectMemoised(key);
            EXPECT_EQ(v.found, alone.found) << "an offset read as " << c.what;
            EXPECT_EQ(v.rect, alone.rect) << "an offset read as " << c.what;
        }
    }
}

// One query is asked three times: it succeeds on a clean target, and is refused without a target
// or once a dirty area lies inside the rectangle. Pixels under a dirty area are newer in GS memory
// than in the texture.
TEST(TextureCacheTranslate, IntoTargetRefusesPendingDirtyData)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    EXPECT_TRUE(rig.cache->TranslateRectIntoTarget(0, 10, PSM_C_32, {0, 0, 64, 32}, t).found);
    EXPECT_FALSE(rig.cache->TranslateRectIntoTarget(0, 10, PSM_C_32, {0, 0, 64, 32}, nullptr).found);
    // A 16 x 16 corner of the 64 x 32 rectangle is enough to refuse all of it. The 0xF marks all
    // four bytes of a word as written.
    t->dirty.emplace_back(GSRect{0, 0, 16, 16}, PSM_C_32, 10, 0xF, 0);
    EXPECT_FALSE(rig.cache->TranslateRectIntoTarget(0, 10, PSM_C_32, {0, 0, 64, 32}, t).found);
}

// The memo is bounded by throwing everything away, not by evicting single entries: at the limit
// the next new key empties it and is then stored alone, which leaves a size of 1.
TEST(TextureCacheTranslate, MemoIsEmptiedAtItsLimit)
{
    TextureCacheRig rig;
    // The entries are put in directly. Their keys differ in the rectangle's x0, so none collide
    // and the memo holds exactly the limit before the lookup.
    for (int32_t i = 0; i < static_cast<int32_t>(GSTextureCache::kTranslationMemoLimit); i++)
        rig.cache->translationMemo.emplace(
            GSTextureCache::TranslationMemoKey{0, 0, 0, {i, 0, 0, 0}, 0, 0, 0, {}},
            GSTextureCache::TranslationMemoValue{true, {}});
    rig.cache->TranslateRectMemoised({PSM_C_32, 0, 10, {0, 0, 64, 32}, PSM_C_32, 0, 10, {0, 0, 640, 448}});
    EXPECT_EQ(rig.cache->translationMemo.size(), 1u);
}

// One write, one mark. The mark must be in the target's own pixels, cut to its valid rectangle,
// and carry the bytes of a word that the write touches.
TEST(TextureCacheDirty, WritesMarkTheirPartOfATarget)
{
    struct Case {
        const char* what;
        uint32_t bp, psm, bw;
        GSRect write;
        GSRect area;
        // One bit for each byte of a 32-bit word: 0xF is all of it, 0x7 leaves out the top byte,
        // where alpha lies.
        uint32_t mask;
    };
    // The 16-bit write covers 10 x 16 = 160 pages and the target only 10 x 14 = 140, so all of it
    // is marked. At the base in the same layout the rectangle is kept to the pixel, {8, 8, 100,
    // 40}; 40 pages further on it grows to its whole page, row 4 of the target.
    const Case cases[] = {
        {"whole block range", 0, PSM_C_16, 10, {0, 0, 640, 1024}, {0, 0, 640, 448}, 0xF},
        {"own layout at the base", 0, PSM_C_32, 10, {8, 8, 100, 40}, {8, 8, 100, 40}, 0xF},
        {"24-bit write keeps alpha clean", 0, PSM_C_24, 10, {0, 0, 64, 32}, {0, 0, 64, 32}, 0x7},
        {"40 pages past the base", 40 * 32, PSM_C_32, 10, {3, 1, 60, 30}, {0, 128, 64, 160}, 0xF},
        {"clamped to the valid rectangle", 0, PSM_C_32, 10, {600, 400, 700, 500}, {600, 400, 640, 448}, 0xF},
    };
    for (const Case& c : cases) {
        TextureCacheRig rig;
        Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
        rig.cache->AddDirtyRectFromWrite(c.bp, c.psm, c.bw, t, c.write);
        ASSERT_EQ(t->dirty.size(), 1u) << c.what;
        EXPECT_EQ(t->dirty[0].rect, c.area) << c.what;
        EXPECT_EQ(t->dirty[0].writeMask, c.mask) << c.what;
        // The mark is kept in the target's format, also when the write came in as C_16 or C_24.
        EXPECT_EQ(t->dirty[0].psm, uint32_t{PSM_C_32}) << c.what;
    }
}

// Marks are compared with the newest one. {8, 8, 16, 16} lies inside it and adds nothing; {0, 32,
// 64, 64} has the same left and right edges and starts where it ends, so the two join to {0, 0,
// 64, 64}.
TEST(TextureCacheDirty, AreasMergeAlongAColumnAndIgnoreRepeats)
{
    Target t(0, 10, PSM_C_32, 0);
    // This target has no texture and no rig behind it, so its size and valid rectangle have to be
    // set by hand before areas are added.
    t.unscaledSize[0] = 640;
    t.unscaledSize[1] = 448;
    t.ExtendValidRect({0, 0, 640, 448}, true);
    t.AddDirtyArea({0, 0, 64, 32}, PSM_C_32, 10, 0xF, 0);
    t.AddDirtyArea({8, 8, 16, 16}, PSM_C_32, 10, 0xF, 0);  // inside the newest
    t.AddDirtyArea({0, 32, 64, 64}, PSM_C_32, 10, 0xF, 0);  // continues the column
    ASSERT_EQ(t.dirty.size(), 1u);
    EXPECT_EQ(t.dirty[0].rect, (GSRect{0, 0, 64, 64}));
    // Mask 0x8 is a part of 0xF and the area is the same, yet it becomes a second entry: the masks
    // must be equal for an area to be absorbed.
    t.AddDirtyArea({0, 0, 64, 64}, PSM_C_32, 10, 0x8, 0);  // another mask stays apart
    EXPECT_EQ(t.dirty.size(), 2u);
}

// A write at another base or width first puts back the drawn pixels of the
// box of the blocks it marks (clean pixels inside the box go back as they
// are) and leaves them as they were; whole pages leave none, but only when
// the target starts on a page.
TEST(TextureCacheDirty, WriteElsewhereWritesBackOnlyTheDrawnPixelsItMarks)
{
    struct Case {
        const char* what;
        uint32_t targetBase;
        uint32_t bp, bw;
        GSRect write;
        GSRect writtenBack;  // in the target, whole blocks; {0, 0, 0, 0}: none
        std::vector<GSRect> dirty;  // the marks, in the target's pixels
    };
    // Block 32 is the target's second page, at x = 64 since the target is two pages wide; hence
    // {0, 0, 16, 8} lands at {64, 0, 80, 8}. Inside a block the mark keeps the exact pixels, {9,
    // 9, 15, 15}, while the write-back covers the whole block. In the last case one box, {32, 0,
    // 128, 32}, encloses both marks.
    const Case cases[] = {
        {"two blocks of the next page", 0, 32, 1, {0, 0, 16, 8}, {64, 0, 80, 8}, {{64, 0, 80, 8}}},
        {"the base at another width", 0, 0, 1, {8, 8, 16, 16}, {8, 8, 16, 16}, {{8, 8, 16, 16}}},
        {"inside a block", 0, 0, 1, {9, 9, 15, 15}, {8, 8, 16, 16}, {{9, 9, 15, 15}}},
        {"a whole page", 0, 32, 1, {0, 0, 64, 32}, {0, 0, 0, 0}, {{64, 0, 128, 32}}},
        // Blocks 24-55 of the target: the bottom right quarter of its first
        // page and all but that quarter of its second, each page as its box.
        {"a whole page, the target off a page", 8, 32, 1, {0, 0, 64, 32}, {32, 0, 128, 32},
         {{32, 16, 64, 32}, {64, 0, 128, 32}}},
    };
    for (const Case& c : cases) {
        TextureCacheRig rig;
        FillMemory(rig.memory, 5);
        Target* t = rig.AddTarget(c.targetBase, 2, PSM_C_32, 0, 128, 64);
        // All channels valid and the whole target drawn: without that there would be nothing to
        // write back, and memory would rightly stay as it was.
        t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
        t->drawn = {0, 0, 128, 64};
        auto* tex = static_cast<RecordingTexture*>(t->texture);
        FillTexture(tex, 6);
        const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
        // Memory as it was before the write is reported, read through the target's layout, row
        // after row.
        std::vector<uint32_t> before;
        for (int32_t y = 0; y < 64; y++)
            for (int32_t x = 0; x < 128; x++)
                before.push_back(f.ReadPixel(rig.memory, x, y, c.targetBase, 2));
        // Reports a write but performs none, so any change of memory afterwards is the write-back
        // of drawn pixels.
        rig.cache->InvalidateWrittenMemory(GSAddressHelper::Make(c.bp, c.bw, PSM_C_32), c.write, true);
        const GSRect& m = c.writtenBack;
        for (int32_t y = 0; y < 64; y++)
            for (int32_t x = 0; x < 128; x++) {
                const bool back = x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1;
                // Inside the box memory now holds the texture's pixel. Outside it even drawn
                // pixels must not reach memory.
                const uint32_t want = back ? tex->Pixel32(x, y) : before[static_cast<size_t>(y) * 128 + x];
                ASSERT_EQ(f.ReadPixel(rig.memory, x, y, c.targetBase, 2), want) << c.what << " " << x << "," << y;
            }
        ASSERT_EQ(t->dirty.size(), c.dirty.size()) << c.what;
        for (size_t i = 0; i < c.dirty.size(); i++)
            EXPECT_EQ(t->dirty[i].rect, c.dirty[i]) << c.what;
    }
}

// Whole pages written off the grid of memory's pages (the write's base or
// the target's inside a page) land on parts of the target's pages: every
// target pixel whose bytes the write reaches is marked, and nothing in a
// page of the target the write does not reach.
// Random writes of whole pages in any layout, of the target's width or
// another, checked byte by byte.
TEST(TextureCacheDirty, WholePagesOffThePageGridMarkEveryPixelTheyWrite)
{
    // A fixed seed: the same 400 cases come up in each run, so a failing one can be repeated.
    std::mt19937 rng(1234);
    const uint32_t psms[] = {PSM_C_32, PSM_C_16, PSM_Z_32, PSM_Z_16};
    const uint32_t writePsms[] = {PSM_C_32, PSM_C_16, PSM_Z_32, PSM_Z_16, PSM_P_8,
                                  PSM_P_4,  PSM_P_8H, PSM_P_4HL, PSM_P_4HH};
    // Two maps of what the write touches, one bit a byte and one bit a block of 256 bytes. They
    // are allocated once and cleared for each case because they span the whole of GS memory.
    std::vector<bool> written(kGSMemorySize), writtenBlock(kGSMemorySize / 256);
    int unmarkedCases = 0, overMarkedCases = 0;
    for (int n = 0; n < 400; n++) {
        TextureCacheRig rig;
        const uint32_t tpsm = psms[rng() % 4], wpsm = writePsms[rng() % std::size(writePsms)];
        const uint32_t tbw = 1 + rng() % 8;
        // About half the cases use the target's own width; the others draw one from 1 to 8, which
        // may still come out equal.
        uint32_t wbw = rng() % 2 ? tbw : 1 + rng() % 8;
        const uint32_t tbase = 0x1000 + (rng() % 2 ? 0 : rng() % 32);
        // From 60 blocks before the target's page to 139 after it, so writes start before the
        // target as well as within it. The base is at least 0x1000 - 60, so the unsigned
        // subtraction cannot go below zero.
        uint32_t wbp = (tbase & ~31u) + rng() % 200 - 60;
        // With both bases on a page boundary the case would be an ordinary page write. Moving the
        // write on by 1 to 31 blocks keeps at least one of the two off the grid.
        if (((wbp | tbase) & 31) == 0)
            wbp += 1 + rng() % 31;
        const GSPixelFormatDesc& tf = GSLocalMemory::Format(tpsm);
        const GSPixelFormatDesc& wf = GSLocalMemory::Format(wpsm);
        Target* t = rig.AddTarget(tbase, tbw, tpsm, 0, static_cast<int32_t>(tbw) * 64,
                                  tf.pageSize[1] * static_cast<int32_t>(1 + rng() % 6));
        const int32_t pw = wf.pageSize[0], ph = wf.pageSize[1];
        if (pw > 64)
            wbw = (wbw + 1) & ~1u;  // a page of 8- or 4-bit pixels is two widths wide
        // Pages in a row of the write. The rounding above keeps this at 1 or more: width 1 with
        // pages 128 wide becomes 2, which is one page. Otherwise the modulo below would divide by
        // zero.
        const int32_t cols = static_cast<int32_t>(wbw) * 64 / pw;
        const int32_t x0 = static_cast<int32_t>(rng() % cols), y0 = static_cast<int32_t>(rng() % 4);
        // Whole pages only: one to four rows, and as many columns as fit to the right of x0. With
        // 4 columns and x0 = 1 that is one to three, so the rectangle never runs past the row.
        const GSRect r = {x0 * pw, y0 * ph, (x0 + 1 + static_cast<int32_t>(rng() % (cols - x0))) * pw,
                          (y0 + 1 + static_cast<int32_t>(rng() % 4)) * ph};
        std::vector<GSRect> marks;
        // Collects the marks in a list of its own; the checks below read that list and not the
        // target's dirty areas.
        rig.cache->WriteMarksOnTarget(wbp, wpsm, wbw, t, r, marks);
        std::fill(written.begin(), written.end(), false);
        std::fill(writtenBlock.begin(), writtenBlock.end(), false);
        // The bytes a pixel's bits lie in: the high byte of a word for the
        // formats kept in a 32-bit word's top bits, a nibble's byte for 4-bit.
        const auto bytesOf = [](uint32_t psm, int32_t x, int32_t y, uint32_t bp, uint32_t bw) {
            // PixelIndex counts in units of the format's storage. Index 10 is byte 43 for the
            // formats in a word's top bits, byte 5 for 4-bit pixels, bytes 20-21 for 16-bit and
            // 40-43 for 32-bit pixels.
            const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
            const uint32_t i = f.PixelIndex(x, y, bp, bw);
            if (psm == PSM_P_8H || psm == PSM_P_4HL || psm == PSM_P_4HH)
                return std::pair{i * 4 + 3, 1u};
            if (f.bpp == 4)
                return std::pair{i / 2, 1u};
            const uint32_t size = static_cast<uint32_t>(f.bpp) / 8;
            return std::pair{i * size, size};
        };
        for (int32_t y = r.y0; y < r.y1; y++)
            for (int32_t x = r.x0; x < r.x1; x++) {
                const auto [at, size] = bytesOf(wpsm, x, y, wbp, wbw);
                for (uint32_t k = 0; k < size; k++) {
                    // Addresses wrap at the end of memory, as the GS does.
                    written[(at + k) % kGSMemorySize] = true;
                    writtenBlock[(at + k) % kGSMemorySize / 256] = true;
                }
            }
        // The target's pages that hold a block the write reaches: marks stay
        // inside them.
        const int32_t tpw = tf.pageSize[0], tph = tf.pageSize[1];
        // Rounded up, so that a valid rectangle ending inside a page still counts that page.
        const int32_t pageCols = (t->valid.x1 + tpw - 1) / tpw;
        std::vector<bool> reached(static_cast<size_t>(pageCols * ((t->valid.y1 + tph - 1) / tph)));
        const auto pageOf = [&](int32_t x, int32_t y) { return static_cast<size_t>(y / tph * pageCols + x / tpw); };
        int unmarked = 0, overMarked = 0;
        const auto marked = [&](int32_t x, int32_t y) {
            return std::any_of(marks.begin(), marks.end(),
                               [&](const GSRect& m) { return x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1; });
        };
        for (int32_t y = 0; y < t->valid.y1; y++)
            for (int32_t x = 0; x < t->valid.x1; x++) {
                const auto [at, size] = bytesOf(tpsm, x, y, tbase, tbw);
                bool hit = false;
                // One written byte is enough: a 16- or 32-bit pixel that is partly overwritten has
                // to be marked like one overwritten whole.
                for (uint32_t k = 0; k < size; k++)
                    hit = hit || written[(at + k) % kGSMemorySize];
                unmarked += hit && !marked(x, y);
                // The pixel's first byte is enough here. Pixels of 2 or 4 bytes are aligned to
                // their size, so none straddles two blocks.
                if (writtenBlock[at % kGSMemorySize / 256])
                    reached[pageOf(x, y)] = true;
            }
        // A second pass, because a page is known to be reached only once all its pixels have been
        // looked at. Marks in reached pages may be larger than the write; marks in any other page
        // count as errors.
        for (int32_t y = 0; y < t->valid.y1; y++)
            for (int32_t x = 0; x < t->valid.x1; x++)
                overMarked += !reached[pageOf(x, y)] && marked(x, y);
        unmarkedCases += unmarked > 0;
        overMarkedCases += overMarked > 0;
        // Details are printed for the first three failing cases of each kind at most; the totals
        // after the loop still catch the others.
        if ((unmarked && unmarkedCases <= 3) || (overMarked && overMarkedCases <= 3))
            ADD_FAILURE() << unmarked << " pixels unmarked, " << overMarked << " marked outside: target " << tbase
                          << " " << tbw << " " << tpsm << ", write " << wbp << " " << wbw << " " << wpsm << " {"
                          << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1 << "}";
    }
    EXPECT_EQ(unmarkedCases, 0);
    EXPECT_EQ(overMarkedCases, 0);
}

// ---- Readback ----

struct ReadbackCase {
    const char* what;
    uint32_t psm;
    // 0 for a colour target, 1 for depth. With 1 the texture holds floats that are turned into
    // integers before they reach memory.
    int kind;
    GSTexture::PixelFormat format;
    uint8_t alphaLow, alphaHigh, color;
    uint32_t mask;  // bits of each word the readback writes; 0xFFFF: whole halfword
};

class TextureCacheReadback : public testing::TestWithParam<ReadbackCase> {};

// Reads back a rectangle of a target and compares all 128 x 64 pixels of memory: inside it they
// must equal the converted texel under the case's mask, outside it the old contents.
TEST_P(TextureCacheReadback, WritesTheValidChannels)
{
    const ReadbackCase c = GetParam();
    TextureCacheRig rig;
    FillMemory(rig.memory, 3);
    Target* t = rig.AddTarget(0x100, 2, c.psm, c.kind, 128, 64, c.format);
    // The three flags decide which bits of a word may be written. They are set here after
    // AddTarget so that the case's values are the ones in force.
    t->alphaLowValid = c.alphaLow;
    t->alphaHighValid = c.alphaHigh;
    t->colorValid = c.color;
    auto* tex = static_cast<RecordingTexture*>(t->texture);
    FillTexture(tex, 9);
    if (c.format == GSTexture::PixelFormat::DepthStencil) {
        for (int32_t y = 0; y < 64; y++)
            for (int32_t x = 0; x < 128; x++) {
                // Replaces the random bits, which could form NaN or values out of range, by n /
                // 2^32. The largest n is 127 * 131 + 63 * 7 = 17078, which a float holds exactly,
                // and the values differ in the low 16 bits that the Z_16 case reads.
                const float d = static_cast<float>((x * 131 + y * 7) & 0xFFFF) / 4294967296.0f;
                std::memcpy(tex->At(x, y), &d, 4);
            }
    }
    const GSPixelFormatDesc& f = GSLocalMemory::Format(c.psm);
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 128; x++)
            before.push_back(f.ReadPixel(rig.memory, x, y, 0x100, 2));
    // Crosses the page edge at x = 64 and begins and ends in the middle of blocks vertically, so
    // the readback has to spare the rest of blocks it covers in part.
    const GSRect r = {8, 4, 72, 36};
    rig.cache->ReadTargetToMemory(t, r);
    for (int32_t y = 0; y < 64; y++) {
        for (int32_t x = 0; x < 128; x++) {
            const uint32_t old = before[static_cast<size_t>(y) * 128 + x];
            const uint32_t got = f.ReadPixel(rig.memory, x, y, 0x100, 2);
            const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
            if (!inside) {
                ASSERT_EQ(got, old) << c.what << " " << x << "," << y;
                continue;
            }
            const uint32_t in = tex->Pixel32(x, y);
            uint32_t want;
            if (c.mask == 0xFFFF) {
                if (c.kind == 1) {
                    float d;
                    std::memcpy(&d, &in, 4);
                    // A 16-bit depth target keeps the low half of the converted value, not the
                    // high one.
                    want = RecordingDepthToU32(d) & 0xFFFF;
                } else {
                    // Each of the lower three bytes loses its low 3 bits and the top bit of the
                    // word becomes bit 15. The texel 0x80F81008 gives 1, 2 and 31 for the three
                    // fields and 1 for the last bit: 0xFC41.
                    want = ((in >> 3) & 0x1F) | (((in >> 11) & 0x1F) << 5) | (((in >> 19) & 0x1F) << 10) |
                           ((in >> 31) << 15);
                }
            } else {
                uint32_t value = in;
                if (c.kind == 1) {
                    float d;
                    std::memcpy(&d, &in, 4);
                    value = RecordingDepthToU32(d);
                }
                // Bits outside the mask keep what memory held. With mask 0xF0000000, old
                // 0x12345678 and texel 0xABCDEF01 the result is 0xA2345678.
                want = (old & ~c.mask) | (value & c.mask);
            }
            ASSERT_EQ(got, want) << c.what << " " << x << "," << y << std::hex << " old " << old << " in " << in;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextureCacheReadback,
    testing::Values(ReadbackCase{"C_32 all valid", PSM_C_32, 0, GSTexture::PixelFormat::Color, 1, 1, 1, 0xFFFFFFFF},
                    ReadbackCase{"C_32 alpha high only", PSM_C_32, 0, GSTexture::PixelFormat::Color, 0, 1, 0,
                                 0xF0000000},
                    ReadbackCase{"C_24 keeps the top byte", PSM_C_24, 0, GSTexture::PixelFormat::Color, 0, 0, 1,
                                 0x00FFFFFF},
                    ReadbackCase{"C_16 whole halfwords though alpha is not valid", PSM_C_16, 0,
                                 GSTexture::PixelFormat::Color, 0, 0, 1, 0xFFFF},
                    ReadbackCase{"Z_32 depth", PSM_Z_32, 1, GSTexture::PixelFormat::DepthStencil, 1, 1, 1,
                                 0xFFFFFFFF},
                    ReadbackCase{"Z_16 depth", PSM_Z_16, 1, GSTexture::PixelFormat::DepthStencil, 1, 1, 1, 0xFFFF}));

// Follows one target through the ways a readback can go. The device's call counts show how far
// each one got, and since nothing is reset between steps, the order of the steps matters.
TEST(TextureCacheReadbackPaths, DirtyMaskAndScaleDecideWhatHappens)
{
    TextureCacheRig rig;
    FillMemory(rig.memory, 1);
    Target* t = rig.AddTarget(0, 2, PSM_C_32, 0, 128, 64);
    t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;
    FillTexture(t->texture, 2);
    // Texture and memory come from different seeds, so this word would change if the first pixel
    // were written back.
    const uint32_t word = rig.memory.Words()[0];

    // A dirty area touching the rectangle: GS memory is newer, nothing moves.
    t->dirty.emplace_back(GSRect{60, 0, 64, 8}, PSM_C_32, 2, 0xF, 0);
    rig.cache->ReadTargetToMemory(t, {0, 0, 64, 64});
    EXPECT_EQ(rig.memory.Words()[0], word);
    // The dirty strip is just 4 pixels wide, yet the whole 64 x 64 read is given up, and before a
    // readback texture is even created.
    EXPECT_EQ(rig.device->CountCalls("CreateReadbackTexture"), 0u);
    t->dirty.clear();

    // Nothing valid: the mask is 0.
    t->colorValid = t->alphaLowValid = t->alphaHighValid = 0;
    rig.cache->ReadTargetToMemory(t, {0, 0, 64, 64});
    EXPECT_EQ(rig.device->CountCalls("CreateReadbackTexture"), 0u);
    t->colorValid = t->alphaLowValid = t->alphaHighValid = 1;

    // Scale 1 copies directly; scale 2 goes through a temporary target.
    rig.cache->ReadTargetToMemory(t, {0, 0, 8, 8});
    // Copied without a stretch. This read also creates the readback texture, the first call that
    // the count below sees.
    EXPECT_EQ(rig.device->stretches.size(), 0u);
    t->scale = 2.0f;
    rig.cache->ReadTargetToMemory(t, {0, 0, 8, 8});
    // At scale 2 the pixels must first be brought down to the size GS memory has, which takes one
    // stretch.
    EXPECT_EQ(rig.device->stretches.size(), 1u);
    // The buffer only grows.
    EXPECT_EQ(rig.device->CountCalls("CreateReadbackTexture"), 1u);

    // A rectangle far past the target is clipped to it.
    t->scale = 1.0f;
    rig.cache->ReadTargetToMemory(t, {0, 0, 4096, 4096});
    // 4096 is cut to the target's 128 pixels before the readback texture is sized; it grows to
    // what is needed, not to what was asked for.
    EXPECT_EQ(rig.cache->readback32->width, 128u);
}

// ---- Target upkeep ----

TEST(TextureCacheTargets, ResizeCarriesContentsAndBytes)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 64, 32);
    FillTexture(t->texture, 5);
    // The pixels were put in directly, so the state is set by hand. It tells the resize that there
    // are contents worth copying.
    t->texture->state = GSTexture::ContentState::Valid;
    const uint32_t corner = static_cast<RecordingTexture*>(t->texture)->Pixel32(63, 31);
    ASSERT_TRUE(rig.cache->ResizeTexture(t, 128, 64, true, false, {0, 0, 0, 0}, false));
    EXPECT_EQ(t->texture->width, 128);
    EXPECT_EQ(static_cast<RecordingTexture*>(t->texture)->Pixel32(63, 31), corner);
    // The new size replaces the old one in the total: 32768 bytes, without the 8192 of the first
    // texture.
    EXPECT_EQ(rig.cache->targetBytes, 128u * 64 * 4);
    // A cleared texture hands its clear over instead of copying.
    GSDevice::SetPendingClearColor(t->texture, 0x11223344);
    ASSERT_TRUE(rig.cache->ResizeTexture(t, 256, 64, true, false, {0, 0, 0, 0}, false));
    EXPECT_EQ(t->texture->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(t->texture->clearColor, 0x11223344u);
    rig.device->failAllCreates = true;
    EXPECT_FALSE(rig.cache->ResizeTexture(t, 512, 512, true, false, {0, 0, 0, 0}, false));
    // A failed creation must leave the target usable at its former size, still 256 wide after the
    // refused 512.
    EXPECT_EQ(t->unscaledSize[0], 256);
}

TEST(TextureCacheTargets, DisplayLookup)
{
    ConfigGuard guard;
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0x100, 10, PSM_C_32, 0, 640, 448);
    // Starts at -1, so that the 0 expected below proves that the lookup wrote it.
    int32_t offset[2] = {-1, -1};
    float scale = 0;
    const int32_t size[2] = {640, 448};
    // A width of 0 matches the target of width 10, whereas 8 in the call further down does not.
    EXPECT_EQ(rig.cache->FindDisplaySourceTexture(0x100, PSM_C_32, 0, offset, scale, size), t->texture);
    EXPECT_EQ(offset[0], 0);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(rig.cache->FindDisplaySourceTexture(0x100, PSM_C_32, 8, offset, scale, size), nullptr);
    // A target with used cleared is not offered for display, although its base, width and format
    // all fit.
    t->used = 0;
    EXPECT_EQ(rig.cache->FindDisplaySourceTexture(0x100, PSM_C_32, 10, offset, scale, size), nullptr);
    t->used = 1;
    // Brought to scale 1 when the display-downscale level asks.
    ActiveGSConfig.DisplayDownscaleLevel = 1;
    t->scale = 2.0f;
    GSTexture* shown = rig.cache->FindDisplaySourceTexture(0x100, PSM_C_32, 10, offset, scale, size);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 640);
    // The scale returned belongs to the texture returned: 1 after the reduction, not the 2 the
    // target had.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_TRUE(t->downscaled);
    // Still the bytes of a single 640 x 448 texture: the reduction must not count a second one
    // beside the target's.
    EXPECT_EQ(rig.cache->targetBytes, 640u * 448 * 4);
}

// ---- Palettes ----

TEST(TextureCachePalettes, DedupedByContentsAndSize)
{
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    uint32_t a[256], b[256];
    for (uint32_t i = 0; i < 256; i++)
        a[i] = b[i] = i * 0x01010101u;
    // The two tables differ in word 200 alone. A comparison that stopped after the first 16 words
    // would take them for the same palette.
    b[200] ^= 1;
    auto p16 = tc.LookupPalette(a, 16, false);
    auto p16again = tc.LookupPalette(a, 16, true);
    EXPECT_EQ(p16, p16again);
    EXPECT_NE(p16->PaletteTexture(), nullptr);
    auto p256 = tc.LookupPalette(a, 256, true);
    EXPECT_NE(p256, p16);  // the same first 16 words, another map
    auto p256b = tc.LookupPalette(b, 256, true);
    EXPECT_NE(p256b, p256);
    EXPECT_EQ(tc.LookupPalette(b, 256, false), p256b);
    // Word i has i in each of its four bytes, so alpha runs from 0 to 255 over the 256 entries.
    EXPECT_EQ(p256->alphaMin, 0);
    EXPECT_EQ(p256->alphaMax, 255);
    EXPECT_EQ(tc.palettes16.size(), 1u);
    EXPECT_EQ(tc.palettes256.size(), 2u);
    // Three palettes of 16, 256 and 256 words at four bytes each: 2112. The repeated lookups add
    // nothing.
    EXPECT_EQ(tc.sourceBytes, (16u + 256 + 256) * 4);
    tc.DropAll(true, false, false);
    // The total reaches 0 although the test still holds pointers to the three palettes: the drop
    // takes their bytes off without waiting for the last holder.
    EXPECT_EQ(tc.sourceBytes, 0u);
}

// ---- Hash cache ----

TEST(TextureCacheHash, EqualContentsShareOneEntry)
{
    ConfigGuard guard;
    ActiveGSConfig.TexturePreloading = 2;
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    FillMemory(rig.memory, 4);
    // Copy the 64 x 64 C_32 texture at block 0 to block 0x200.
    std::memcpy(rig.memory.BlockPointer(0x200), rig.memory.BlockPointer(0), 64 * 64 * 4);
    bool indexed = false;
    const TEXARegister texa;
    auto* e1 = tc.LookupHashCache(TEX0Register(MakeTex0(0, 1, PSM_C_32, 6, 6)), texa, indexed, nullptr, nullptr, 0);
    auto* e2 = tc.LookupHashCache(TEX0Register(MakeTex0(0x200, 1, PSM_C_32, 6, 6)), texa, indexed, nullptr, nullptr,
                                  0);
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1, e2);
    // Each successful lookup takes a reference. The texture itself exists once, which is why the
    // byte total below counts it once.
    EXPECT_EQ(e1->refCount, 2u);
    EXPECT_EQ(tc.hashCacheBytes, 64u * 64 * 4);
    auto* e3 = tc.LookupHashCache(TEX0Register(MakeTex0(0x400, 1, PSM_C_32, 6, 6)), texa, indexed, nullptr, nullptr,
                                  0);
    EXPECT_NE(e3, e1);
    // The texture holds the texels.
    auto* tex = static_cast<RecordingTexture*>(e1->texture);
    EXPECT_EQ(tex->Pixel32(5, 7), GSLocalMemory::Format(PSM_C_32).ReadPixel(rig.memory, 5, 7, 0, 1));

    // Level 1 of the preload keeps the hash cache for palette textures only.
    ActiveGSConfig.TexturePreloading = 1;
    // Null even though an entry for these very texels is still cached from above: the preload
    // level is decided before the contents matter.
    EXPECT_EQ(tc.LookupHashCache(TEX0Register(MakeTex0(0, 1, PSM_C_32, 6, 6)), texa, indexed, nullptr, nullptr, 0),
              nullptr);
    EXPECT_NE(tc.LookupHashCache(TEX0Register(MakeTex0(0, 1, PSM_P_8H, 6, 6)), texa, indexed, nullptr, nullptr, 0),
              nullptr);
}

// Every source format: what the cache linearises and uploads is what a
// plain re-read of GS memory gives.
TEST(TextureCacheHash, LinearisedTexelsMatchPlainReads)
{
    const uint32_t formats[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S, PSM_P_8, PSM_P_4, PSM_P_8H,
                                PSM_P_4HL, PSM_P_4HH, PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S};
    TextureCacheRig rig;
    std::mt19937 rng(11);
    for (uint32_t psm : formats) {
        for (int iter = 0; iter < 6; iter++) {
            FillMemory(rig.memory, rng());
            const uint32_t tw = 1 + rng() % 6, th = 1 + rng() % 6;
            const uint32_t bw = 1 + rng() % 8;  // before the base, as the seeds were first drawn
            const uint64_t tex0 = MakeTex0(rng() & 0x3FFF, bw, psm, tw, th);
            TEXARegister texa;
            texa.TA0 = rng() & 0xFF;
            texa.TA1 = rng() & 0xFF;
            texa.AEM = rng() & 1;
            // Formats with a palette come out as one byte a texel, the others as 32-bit colour.
            // That choice decides how data is read below.
            const bool indexed = GSLocalMemory::Format(psm).paletteSize != 0;
            GSRect area;
            uint32_t pitch = 0;
            const uint8_t* data = rig.cache->LinearizeLevel(TEX0Register(tex0), texa, 0, indexed, area, pitch);
            ASSERT_NE(data, nullptr);
            const GSAddressHelper helper = GSAddressHelper::Make(TEX0Register(tex0).TBP0, TEX0Register(tex0).TBW, psm);
            // Sized by the area the call returned, not by the texture's size, and packed without
            // padding, while data is stepped by its own pitch.
            std::vector<uint32_t> plain(static_cast<size_t>(area.Width()) * area.Height());
            if (!indexed)
                rig.memory.ReadTexture(helper, area, reinterpret_cast<uint8_t*>(plain.data()), area.Width() * 4, texa);
            const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
            for (int32_t y = 0; y < area.Height(); y++) {
                for (int32_t x = 0; x < area.Width(); x++) {
                    const uint8_t* p = data + static_cast<size_t>(y) * pitch;
                    if (indexed) {
                        // Indices are the raw texel bits the palette is looked up with.
                        const uint32_t raw = f.ReadPixel(rig.memory, x, y, helper.baseBlock,
                                                         static_cast<uint32_t>(TEX0Register(tex0).TBW));
                        // A 4-bit index also takes a full byte in the output; ReadPixel gives the
                        // bare index, without the other bits of the word it lies in.
                        ASSERT_EQ(p[x], raw & 0xFF) << psm << " " << x << "," << y;
                    } else {
                        uint32_t got;
                        std::memcpy(&got, p + x * 4, 4);
                        ASSERT_EQ(got, plain[static_cast<size_t>(y) * area.Width() + x]) << psm;
                        ASSERT_EQ(got, f.ReadTexel(rig.memory, x, y, TEX0Register(tex0), texa)) << psm;
                    }
                }
            }
        }
    }
}

TEST(TextureCacheHash, SourceLevelsUploadOnlyWhatChanged)
{
    TextureCacheRig rig;
    FillMemory(rig.memory, 8);
    Source* s = rig.AddSource(MakeTex0(0x40, 1, PSM_C_32, 6, 6));
    auto* tex = static_cast<RecordingTexture*>(s->texture);
    // With mapping refused, data has to go through an upload, so the upload count shows whether a
    // refresh moved anything.
    tex->refuseMap = true;
    s->RefreshLayer(0);
    EXPECT_EQ(tex->uploads, 1);
    s->RefreshLayer(0);
    EXPECT_EQ(tex->uploads, 1);  // same hash: nothing to do
    // A guest write, as the write invalidation reports it to the hash memo.
    rig.memory.BlockPointer(0x40)[0] ^= 1;
    // The byte was changed behind the cache's back. The pages must be reported, or the refresh
    // could go by the hash it remembers and skip the upload.
    rig.cache->NotePagesWritten(GSAddressHelper::Make(0x40, 1, PSM_C_32).PageRangesForRect({0, 0, 8, 8}));
    s->RefreshLayer(0);
    EXPECT_EQ(tex->uploads, 2);
    // Bit 0 stands for level 0.
    EXPECT_EQ(s->validLayers & 1, 1);

    // Pending rectangles, aligned or not, land where ReadTexel says.
    FillMemory(rig.memory, 9);
    tex->refuseMap = false;
    // The first rectangle starts and ends inside 8 x 8 blocks, the second lies on the block grid.
    // They take different ways into the texture but must give the same texels.
    s->pending = {{3, 5, 21, 30}, {32, 32, 64, 64}};
    s->UploadPending(2, 0);
    EXPECT_TRUE(s->pending.empty());
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    for (const GSRect& r : {GSRect{3, 5, 21, 30}, GSRect{32, 32, 64, 64}})
        for (int32_t y = r.y0; y < r.y1; y++)
            for (int32_t x = r.x0; x < r.x1; x++)
                ASSERT_EQ(tex->Pixel32(x, y), f.ReadTexel(rig.memory, x, y, s->TEX0, s->TEXA)) << x << "," << y;
    EXPECT_EQ(tex->maps, 1);  // only the aligned one went through a mapping
}

// ---- Aging ----

TEST(TextureCacheAging, SourceLimitsFollowSizeAndPreload)
{
    ConfigGuard guard;
    struct Case {
        uint8_t preload;
        uint32_t tw, th;
        int lives;
    };
    // Preload level and logarithms of the size. At level 1 a 256 x 256 source lives 30 V-syncs and
    // a 1024 x 1024 one 3; at level 0 even the small one gets 3, and at level 2 the 1024 x 256 one
    // gets 30.
    const Case cases[] = {{1, 8, 8, 30}, {1, 10, 10, 3}, {0, 8, 8, 3}, {2, 10, 8, 30}};
    for (const Case& c : cases) {
        ActiveGSConfig.TexturePreloading = c.preload;
        TextureCacheRig rig;
        Source* s = rig.AddSource(MakeTex0(0, 4, PSM_C_32, c.tw, c.th));
        int vsyncs = 0;
        // The pointer serves as a key here and is not followed, since the source may be freed
        // already. The bound of 100 turns a source that never ages out into a failed check instead
        // of an endless loop.
        while (rig.cache->sourceMap.sources.count(s) && vsyncs < 100) {
            rig.cache->AgeEntries();
            vsyncs++;
        }
        EXPECT_EQ(vsyncs, c.lives + 1) << int(c.preload) << " " << c.tw;
        EXPECT_EQ(rig.cache->sourceBytes, 0u);
    }
}

// Two rules: an unreferenced entry goes once its age passes 30, and beyond 800 entries the oldest
// go at once, whatever their age.
TEST(TextureCacheAging, HashEntriesAgeOnlyUnreferenced)
{
    ConfigGuard guard;
    ActiveGSConfig.TexturePreloading = 2;
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    GSTextureCache::HashCacheEntry held;
    held.texture = rig.device->AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
    held.refCount = 1;
    GSTextureCache::HashCacheEntry idle = held;
    idle.refCount = 0;
    // The copy above took over held's texture pointer. It gets one of its own, or freeing the idle
    // entry would release the texture of the held one.
    idle.texture = rig.device->AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
    tc.hashCache.emplace(GSTextureCache::HashCacheKey{1}, held);
    tc.hashCache.emplace(GSTextureCache::HashCacheKey{2}, idle);
    // The entries went into the map directly, so their bytes are set here: 4 * 4 * 4 = 64 each.
    tc.hashCacheBytes = 2 * 64;
    for (int i = 0; i < 30; i++)
        tc.AgeEntries();
    EXPECT_EQ(tc.hashCache.size(), 2u);
    tc.AgeEntries();  // age 31
    EXPECT_EQ(tc.hashCache.size(), 1u);
    // The referenced entry does not grow older while it is held, so its full 30 passes start only
    // when the last reference goes.
    EXPECT_EQ(tc.hashCache.begin()->second.age, 0);
    EXPECT_EQ(tc.hashCacheBytes, 64u);

    // Past 800 entries the oldest unreferenced go first.
    tc.DropAll(false, false, true);
    for (uint64_t i = 0; i < 805; i++) {
        GSTextureCache::HashCacheEntry e;
        e.texture = rig.device->AcquireTexture(1, 1, 1, GSTexture::PixelFormat::Color);
        // Five entries of age 20 among 800 of age 1. After one pass they are 21 and 2, far from
        // the age limit, so just the count of 805 can remove any, and it must pick exactly those
        // five.
        e.age = static_cast<uint16_t>(i < 5 ? 20 : 1);
        tc.hashCache.emplace(GSTextureCache::HashCacheKey{i}, e);
    }
    tc.AgeEntries();
    EXPECT_EQ(tc.hashCache.size(), 800u);
    for (uint64_t i = 0; i < 5; i++)
        EXPECT_EQ(tc.hashCache.count(GSTextureCache::HashCacheKey{i}), 0u);
}

// A target past age 60 is examined, not simply freed: with contents found nowhere else it stays,
// and its age is set back to 10.
TEST(TextureCacheAging, TargetsAndHeights)
{
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    Target* lone = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    tc.RecordTargetHeight(0, 10, PSM_C_32, 640, 448, false);
    for (int i = 0; i < 61; i++)
        tc.AgeEntries();
    // Clean and alone: it stays with age 10 and is checked again 50 V-syncs on.
    ASSERT_EQ(tc.targets[0].size(), 1u);
    // Back at 10, it needs 50 more passes to reach 60 and one more to be examined again. The dirty
    // area is added just before that pass.
    EXPECT_EQ(lone->age, 10);
    for (int i = 0; i < 50; i++)
        tc.AgeEntries();
    EXPECT_EQ(lone->age, 60);
    // Whole valid area dirty: it goes.
    lone->dirty.emplace_back(GSRect{0, 0, 640, 448}, PSM_C_32, 10, 0xF, 0);
    tc.AgeEntries();
    EXPECT_EQ(tc.targets[0].size(), 0u);
    EXPECT_EQ(tc.targetBytes, 0u);
    for (int i = 0; i < 10; i++)
        tc.AgeEntries();
    EXPECT_EQ(tc.targetHeights.size(), 0u);  // 121 V-syncs unseen
}

// Aging used to free a target while a source still shared its texture.
TEST(TextureCacheAging, AgedOutTargetTakesItsSourcesAlong)
{
    TextureCacheRig rig;
    GSTextureCache& tc = *rig.cache;
    Target* old = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    Source* s = rig.AddSource(MakeTex0(0, 10, PSM_C_32, 6, 6), old);
    // One pass short of the check, so the single AgeEntries call below brings it about.
    old->age = 60;
    // Base 0x100 is page 8, and 640 x 64 fills 20 pages, so it covers pages 8 to 27. The old
    // target covers pages 0 to 139 and contains them all.
    Target* newer = rig.AddTarget(0x100, 10, PSM_C_32, 0, 640, 64);  // overlaps old's blocks
    tc.AgeEntries();
    ASSERT_EQ(tc.targets[0].size(), 1u);
    EXPECT_EQ(tc.targets[0][tc.targets[0].First()], newer);
    EXPECT_EQ(tc.sourceMap.sources.count(s), 0u);
    // The source must be gone from the page lists too; a pointer left there would be followed by
    // the next lookup on that page. Index 0 ends a list. The freed source is only compared by
    // address.
    for (uint32_t p = 0; p < kGSPageCount; p++)
        for (uint16_t i = tc.sourceMap.pageLists[p]->First(); i; i = tc.sourceMap.pageLists[p]->Next(i))
            EXPECT_NE((*tc.sourceMap.pageLists[p])[i], s);
}

}  // namespace
