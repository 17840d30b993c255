// Display targets on the recording device: lookup, creation from upload
// evidence, growth to the displayed size, and failed allocations counted.
#include "GSActiveConfig.h"
#include "GSDrawTypes.h"
#include "GSPsm.h"
#include "GSRendererHWTestSupport.h"
#include "GSState.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Target = GSTextureCache::Target;

// These tests drive the texture cache's FindDisplayTarget, GrowTargetForDisplay and NewTarget on a
// recording device and check the resulting target's size, valid area, dirty areas and byte count.
// Evidence reaches the cache in two ways: transfer records pushed onto the rig's renderer, or
// targets added straight to the cache. Each test builds its own rig, but GSState::drawSerial is
// static, so records are dated relative to it and not by fixed numbers.
uint64_t Layout(uint32_t bp, uint32_t bw, uint32_t psm) { return MakeTex0(bp, bw, psm, 0, 0); }

// Value-initialising the record leaves the fields not set here at zero. The tests pass kind 0 for
// an upload and kind 3 for a fill by the renderer.
GSTransferRecord Upload(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, uint32_t kind, int64_t draw)
{
    GSTransferRecord rec{};
    rec.bitbltbuf.DBP = bp;
    rec.bitbltbuf.DBW = bw;
    rec.bitbltbuf.DPSM = psm;
    rec.rect = r;
    rec.kind = kind;
    rec.drawSerial = draw;
    return rec;
}

// Recounts the bytes from the textures themselves, over the lists of both kinds, as a check on the
// cache's running targetBytes. Index 0 ends a list.
uint64_t SumOfTargetBytes(GSTextureCache& tc)
{
    uint64_t sum = 0;
    for (auto& list : tc.targets)
        for (uint16_t i = list.First(); i; i = list.Next(i))
            sum += GSTextureCache::TextureBytes(list[i]->texture);
    return sum;
}

// Looks for one area equal to r; several areas that together cover r do not count.
bool HasDirty(const Target* t, const GSRect& r)
{
    for (const GSDirtyArea& a : t->dirty)
        if (a.rect == r)
            return true;
    return false;
}

TEST(DisplayTarget, NothingHeldAndNoUploadShowsNothingButFeedbackCreates)
{
    TextureCacheRig rig;
    const int32_t size[2] = {640, 448};
    // This query has to come first: the next call creates a target, which this one would then
    // find.
    EXPECT_EQ(rig.cache->FindDisplayTarget(Layout(0, 10, PSM_C_32), size, 1.0f, false), nullptr);
    Target* t = rig.cache->FindDisplayTarget(Layout(0, 10, PSM_C_32), size, 1.0f, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->unscaledSize[0], 640);
    EXPECT_EQ(t->unscaledSize[1], 448);
    EXPECT_EQ(t->kind, 0);
}

TEST(DisplayTarget, RendererFillOfTheNewestDrawShowsNothing)
{
    TextureCacheRig rig;
    const int32_t size[2] = {640, 448};
    // The older upload alone covers the whole display, so the null result shows that the newer
    // fill overrides it.
    rig.renderer.transfers.push_back(Upload(0, 10, PSM_C_32, {0, 0, 640, 448}, 0, GSState::drawSerial - 2));
    rig.renderer.transfers.push_back(Upload(0, 10, PSM_C_32, {0, 0, 640, 448}, 3, GSState::drawSerial));
    EXPECT_EQ(rig.cache->FindDisplayTarget(Layout(0, 10, PSM_C_32), size, 1.0f, false), nullptr);
}

TEST(DisplayTarget, UploadOfExactlyTheDisplayedRangeIsConsumed)
{
    TextureCacheRig rig;
    const int32_t size[2] = {640, 448};
    rig.renderer.transfers.push_back(Upload(0, 10, PSM_C_24, {0, 0, 640, 448}, 0, GSState::drawSerial));
    Target* t = rig.cache->FindDisplayTarget(Layout(0, 10, PSM_C_24), size, 1.0f, false);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(rig.renderer.transfers.empty());
    EXPECT_EQ(t->colorValid, 1);
    // C_24 carries no alpha, so the upload is evidence for colour only. The OR is zero only when
    // both alpha flags are clear.
    EXPECT_EQ(t->alphaLowValid | t->alphaHighValid, 0);
}

TEST(DisplayTarget, SameBaseTargetIsFoundAndGrownToTheDisplay)
{
    TextureCacheRig rig;
    Target* held = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    const int32_t size[2] = {640, 512};
    Target* t = rig.cache->FindDisplayTarget(Layout(0, 10, PSM_C_32), size, 1.0f, false);
    ASSERT_EQ(t, held);
    // These are lower bounds, so growth beyond 512 rows also passes.
    EXPECT_GE(t->unscaledSize[1], 512);
    EXPECT_GE(t->texture->height, 512);
    EXPECT_GE(t->valid.y1, 512);
}

TEST(DisplayTarget, GrowthMarksTheStripBelowDirty)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    const uint64_t layout = Layout(0, 10, PSM_C_32);
    rig.cache->GrowTargetForDisplay(t, &layout, 640, 512);
    EXPECT_EQ(t->texture->width, 640);
    EXPECT_EQ(t->texture->height, 512);
    // Rows 0 to 447 keep their texels; only the 64 new rows, at full width, must be loaded from GS
    // memory.
    EXPECT_TRUE(HasDirty(t, {0, 448, 640, 512}));
    EXPECT_EQ(t->valid, (GSRect{0, 0, 640, 512}));
    // Growth has to take the old texture's bytes off the counter as well as add those of the
    // larger one.
    EXPECT_EQ(SumOfTargetBytes(*rig.cache), rig.cache->targetBytes);
}

TEST(DisplayTarget, NarrowerAndShorterTargetValidAreaTakesBothBands)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 512, 448);
    const uint64_t layout = Layout(0, 10, PSM_C_32);
    rig.cache->GrowTargetForDisplay(t, &layout, 640, 512);
    EXPECT_EQ(t->texture->width, 640);
    EXPECT_EQ(t->texture->height, 512);
    // The new area is L-shaped: 128 columns on the right and 64 rows below. How it is split into
    // dirty areas is left open.
    ASSERT_FALSE(t->dirty.empty());
    EXPECT_EQ(t->valid, (GSRect{0, 0, 640, 512}));
    // endBlock is derived from the valid area, so it must be updated whenever that area grows.
    EXPECT_EQ(t->endBlock, GSLocalMemory::LastBlockOfRect(0, 10, PSM_C_32, t->valid));
}

TEST(DisplayTarget, TargetAlreadyLargeEnoughIsLeftAlone)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 512);
    GSTexture* before = t->texture;
    const uint64_t layout = Layout(0, 10, PSM_C_32);
    // The request is 64 rows shorter than the target: growth must neither shrink it nor replace
    // its texture.
    rig.cache->GrowTargetForDisplay(t, &layout, 640, 448);
    EXPECT_EQ(t->texture, before);
    EXPECT_TRUE(t->dirty.empty());
}

TEST(DisplayTarget, SecondOfTwoStackedFramesNeedsTheRowsBelowTheBase)
{
    TextureCacheRig rig;
    Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    // 448 rows of 10 pages of 32 rows: page 140, block 0x1180.
    const uint64_t layout = Layout(0x1180, 10, PSM_C_32);
    // The size is counted from the target's own base: 448 rows down to the second frame plus its
    // 448 displayed rows gives 896.
    rig.cache->GrowTargetForDisplay(t, &layout, 640, 448);
    EXPECT_EQ(t->unscaledSize[1], 896);
}

TEST(DisplayTarget, FailedGrowthLeavesTheTarget)
{
    HWRendererRig rig;
    GSTextureCache& cache = rig.cache();
    Target* t = AddTestTarget(cache, *rig.device, 0, 10, PSM_C_32, 0, 640, 448);
    // Lowered only after the target exists, as its width of 640 is already over this limit.
    rig.device->features.maxTextureSize = 480;
    const uint64_t layout = Layout(0, 10, PSM_C_32);
    cache.GrowTargetForDisplay(t, &layout, 640, 512);
    EXPECT_EQ(t->unscaledSize[1], 448);
    // A strip marked in spite of the failure would lie below the texture's 448 rows.
    EXPECT_TRUE(t->dirty.empty());
    // Creation under the same limit reports the failure as null, so callers have to check for it.
    EXPECT_EQ(cache.NewTarget(Layout(0x2000, 10, PSM_C_32), 640, 512, 1.0f, 0, true), nullptr);
}

}  // namespace
