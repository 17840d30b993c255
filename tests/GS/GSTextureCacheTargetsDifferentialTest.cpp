// Targets against GS memory through the recording device's CPU conversions:
// an upload read back gives GS memory byte for byte, and a rearranged
// texture's pages equal GS memory read in the new layout.
#include "GSActiveConfig.h"
#include "GSTextureCacheTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Target = GSTextureCache::Target;

// One buffer layout for both tests. The width bw counts 64-pixel columns, so 10 stands for 640
// pixels, and kind is 0 for a colour target or 1 for a depth target.
struct Layout {
    uint32_t psm;
    uint32_t bw;
    int kind;
};

class TargetDifferential : public testing::TestWithParam<Layout> {};

// Makes a target at block 0x400 and fills it from GS memory through one dirty area over its whole
// size, in its own format and width. It returns null only when NewTarget does. A failed upload is
// reported here, but the target is still returned.
Target* UploadedTarget(TextureCacheRig& rig, const Layout& c, int32_t w, int32_t h)
{
    Target* t = rig.cache->NewTarget(MakeTex0(0x400, c.bw, c.psm, 0, 0), w, h, 1.0f, c.kind, true);
    if (!t)
        return nullptr;
    t->ReplaceValidRect({0, 0, w, h});
    // Every channel the format stores is held, as after a draw.
    t->colorValid = t->alphaHighValid = t->alphaLowValid = 1;
    t->AddDirtyArea({0, 0, w, h}, c.psm, c.bw, GSPsmChannelBits(c.psm), 0);
    EXPECT_TRUE(t->UploadDirtyAreas(true));
    return t;
}

// The texel a target holds as the 32-bit value the GS layout's reader gives.
uint32_t TexelValue(GSTexture* tex, int32_t x, int32_t y, int kind)
{
    // The cast holds only for textures made by the recording device. A depth texel is stored as
    // float bits, so it is copied into a float and turned back into the integer that the layout's
    // reader gives.
    const uint32_t v = static_cast<RecordingTexture*>(tex)->Pixel32(x, y);
    if (kind == 0)
        return v;
    float d;
    std::memcpy(&d, &v, 4);
    return RecordingDepthToU32(d);
}

TEST_P(TargetDifferential, AnUploadReadBackGivesGSMemory)
{
    const Layout c = GetParam();
    TextureCacheRig rig;
    FillMemory(rig.memory, 0x61 + c.psm);
    const int32_t w = static_cast<int32_t>(c.bw) * 64, h = 128;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(c.psm);
    std::vector<uint32_t> expected;
    // The expected values must be taken before memory is inverted below. The mask removes the bits
    // that this format does not store in a frame.
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            expected.push_back(f.ReadPixel(rig.memory, x, y, 0x400, c.bw) & f.frameBitMask);
    Target* t = UploadedTarget(rig, c, w, h);
    ASSERT_NE(t, nullptr);
    // Scribble over GS memory, then read the target back over it.
    for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
        rig.memory.Words()[i] = ~rig.memory.Words()[i];
    // Every word of memory is inverted by now, so a pixel that the read-back skips cannot match
    // its expected value by luck.
    rig.cache->ReadTargetToMemory(t, {0, 0, w, h});
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            ASSERT_EQ(f.ReadPixel(rig.memory, x, y, 0x400, c.bw) & f.frameBitMask,
                      expected[static_cast<size_t>(y) * w + x])
                << GSPsmName(c.psm) << " at " << x << "," << y;
}

TEST_P(TargetDifferential, ARearrangedTextureHoldsGSMemoryInTheNewLayout)
{
    const Layout c = GetParam();
    ConfigGuard guard;
    ActiveGSConfig.TargetRearrange = true;
    TextureCacheRig rig;
    FillMemory(rig.memory, 0x62 + c.psm);
    const int32_t w = static_cast<int32_t>(c.bw) * 64, h = 128;
    Target* t = UploadedTarget(rig, c, w, h);
    ASSERT_NE(t, nullptr);
    const uint32_t nbw = c.bw == 10 ? 5 : 10;
    rig.cache->RearrangeTarget(t, nbw, true);
    ASSERT_EQ(t->TEX0.TBW, nbw);
    const GSRect r = {0, 0, t->unscaledSize[0], t->unscaledSize[1]};
    std::vector<uint32_t> expected(static_cast<size_t>(r.Width()) * r.Height());
    TEXARegister texa;
    texa.TA1 = 0x80;
    rig.memory.ReadTexture(GSAddressHelper::Make(0x400, nbw, c.psm == PSM_C_24 ? PSM_C_32 : c.psm), r,
                           reinterpret_cast<uint8_t*>(expected.data()), r.Width() * 4, texa);
    // Depth texels are compared only in the bits their format stores, colour texels in all 32.
    const uint32_t mask = c.kind == 1 ? GSLocalMemory::Format(c.psm).frameBitMask : 0xFFFFFFFF;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(c.psm);
    const int32_t pages = (w / f.pageSize[0]) * (h / f.pageSize[1]);
    for (int32_t p = 0; p < pages; p++) {
        // Pages keep their order in memory and only their place in the picture changes. With 64x32
        // pages and a new width of 5, page 7 lands in column 2 of row 1, at pixel 128,32.
        const int32_t px = (p % static_cast<int32_t>(nbw)) * f.pageSize[0], py = (p / static_cast<int32_t>(nbw)) * f.pageSize[1];
        for (int32_t y = py; y < py + f.pageSize[1]; y++)
            for (int32_t x = px; x < px + f.pageSize[0]; x++)
                ASSERT_EQ(TexelValue(t->texture, x, y, c.kind) & mask,
                          expected[static_cast<size_t>(y) * r.Width() + x] & mask)
                    << GSPsmName(c.psm) << " page " << p << " at " << x << "," << y;
    }
}

// Widths 10 and 5 are each rearranged into the other, so both widening and narrowing run. The
// width in the test name keeps the names of one format apart.
INSTANTIATE_TEST_SUITE_P(Layouts, TargetDifferential,
                         testing::Values(Layout{PSM_C_32, 10, 0}, Layout{PSM_C_32, 5, 0}, Layout{PSM_C_16, 10, 0},
                                         Layout{PSM_C_16, 5, 0}, Layout{PSM_Z_24, 10, 1}, Layout{PSM_Z_24, 5, 1}),
                         [](const testing::TestParamInfo<Layout>& i) {
                             return std::string(GSPsmName(i.param.psm)) + "_w" + std::to_string(i.param.bw);
                         });

}  // namespace
