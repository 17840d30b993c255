// The recompiled guest scene through a renderer whose transfer slots drive
// the texture cache and whose draws look their texture up in it: every source
// holds what a plain decode of GS memory gives at that draw.
#include "GSSceneRun.h"
#include "GSStateTestSupport.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Draws only count what they find, and the test judges the totals after the run. The two transfer
// overrides keep the cache in step with GS memory between draws.
class CacheRenderer final : public GSRenderer {
public:
    CacheRenderer()
    {
        SetInUse(this);
        GSSetCurrentDevice(std::make_unique<RecordingDevice>());
        cache = std::make_unique<GSTextureCache>(mem);
        g_texture_cache = cache.get();
    }
    ~CacheRenderer() override
    {
        // The cache goes before the device, because its sources hold textures that the device
        // made.
        cache.reset();
        GSSetCurrentDevice(nullptr);
        SetInUse(nullptr);
    }

    void DrawPrimitives() override
    {
        const PRIMRegister prim(*primAttributes);
        if (!prim.TME)
            return;
        const TEX0Register tex0(context->TEX0);
        const TEXARegister texa(activeEnv->TEXA);
        // Loaded before the lookup and the plain decode, so that both see the palette of this
        // draw.
        mem.clut.UpdatePalette(tex0, texa);
        TextureRange range;
        ComputeTextureRange(range, tex0.u64, context->CLAMP, false, true);
        // Half-open: x1 and y1 are one past the last texel, as the loops below rely on.
        const GSRect area = {range.rect[0], range.rect[1], range.rect[2], range.rect[3]};
        GSTextureCache::Source* s = cache->FindSourceForDraw(tex0.u64, texa.u64, context->CLAMP, area, nullptr,
                                                             context->FRAME, {.otherKind = true});
        textured++;
        // Counted as missing and left out of the comparison, so a failed lookup can't pass for a
        // match.
        if (!s || !s->texture) {
            missing++;
            return;
        }
        auto* t = static_cast<RecordingTexture*>(s->texture);
        // Packed rows that start at the area's corner, while the cached texture is addressed by
        // absolute coordinates. For an area from (8, 4) that is 16 wide, texel (10, 5) is at 1 *
        // 16 + 2 = 18.
        std::vector<uint32_t> plain(static_cast<size_t>(area.Width()) * area.Height());
        mem.ReadTexture(GSAddressHelper::Make(s->BaseBlock(), static_cast<uint32_t>(s->TEX0.TBW), s->Psm()), area,
                        reinterpret_cast<uint8_t*>(plain.data()), area.Width() * 4, texa);
        for (int32_t y = area.y0; y < area.y1; y++)
            for (int32_t x = area.x0; x < area.x1; x++)
                differing += t->Pixel32(x, y) != plain[static_cast<size_t>(y - area.y0) * area.Width() + (x - area.x0)];
        compared += static_cast<size_t>(area.Width()) * area.Height();
    }
    void OnLocalMemoryWrite(const BITBLTBUFRegister& b, const GSRect& r) override
    {
        // Uses the transfer's destination fields; a source left valid over rewritten memory would
        // show up as differing texels at a later draw.
        cache->InvalidateWrittenMemory(GSAddressHelper::Make(static_cast<uint32_t>(b.DBP), static_cast<uint32_t>(b.DBW),
                                                             static_cast<uint32_t>(b.DPSM)),
                                       r, true);
    }
    void OnLocalMemoryRead(const BITBLTBUFRegister& b, const GSRect& r, bool) override
    {
        // A read back to the guest is described by the source fields instead.
        cache->InvalidateForGuestRead(static_cast<uint32_t>(b.SBP), static_cast<uint32_t>(b.SBW),
                                      static_cast<uint32_t>(b.SPSM), r, false);
    }
    GSTexture* RenderDisplayOutput(int, float& scale, int& verticalOffset) override
    {
        scale = 1.0f;
        verticalOffset = 0;
        return nullptr;
    }
    GSTexture* FindPaletteSourceTexture(uint32_t, uint32_t, uint32_t, int32_t&, int32_t&, float&, int32_t,
                                        int32_t) override
    {
        return nullptr;
    }

    // Owned here, while g_texture_cache holds a plain pointer to it.
    std::unique_ptr<GSTextureCache> cache;
    int textured = 0, missing = 0;
    size_t compared = 0, differing = 0;
};

TEST(GSSceneTextureCache, SourcesMatchGSMemoryAtEachDraw)
{
    CacheRenderer gs;
    EXPECT_TRUE(RunGsScene([&](uint32_t path, const uint8_t* d, uint32_t n) {
        if (path == 3)
            gs.TransferGIFPath3(d, n / 16);
    }));
    // Primitives still queued when the stream ends are drawn by this flush, so it must come before
    // the counts are read.
    gs.FlushForReason(GSFlushReopen);
    // This and the check on compared keep the zero counts from passing when nothing was looked up.
    EXPECT_GT(gs.textured, 0);
    EXPECT_EQ(gs.missing, 0);
    EXPECT_GT(gs.compared, 0u);
    EXPECT_EQ(gs.differing, 0u);
}

}  // namespace
