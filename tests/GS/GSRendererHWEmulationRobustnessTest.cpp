// Random ALPHA, TEST, FBA, PABE, COLCLAMP, ZBUF and FBMSK words and device
// feature sets through the whole emulation set-up, under the address and
// undefined-behaviour sanitizers: every outcome is a defined configuration.
#include "Assertions.h"
#include "GSRendererHWEmulationSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

int g_assertions = 0;
AssertionChoice CountAssertion(const char*)
{
    g_assertions++;
    return AssertionChoice::Ignore;
}

TEST(GSRendererHWEmulationRobustness, RandomRegistersAndFeaturesGiveDefinedSetups)
{
    SetAssertionPrompt(CountAssertion);
    std::mt19937_64 rng(64);
    const uint32_t framePsms[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S, PSM_Z_32, 0x3F};
    const uint32_t depthPsms[] = {PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S, 0x00, 0x3F};
    // One renderer for all draws, as the draw path has: nothing of one draw's
    // set-up may leak into the next.
    EmulationRig rig;
    for (int i = 0; i < 20000; i++) {
        ConfigGuard guard;
        ActiveGSConfig.BlendingAccuracy = static_cast<uint8_t>(rng() % 7);  // 6 is past the last level
        ActiveGSConfig.DitheringLevel = static_cast<uint8_t>(rng() % 5);
        ActiveGSConfig.OrderedPixelAccess = rng() & 1;
        ActiveGSConfig.PreferOnePassAlphaFail = rng() & 1;
        rig.R().m_texture_shuffle = {};
        const uint32_t f = static_cast<uint32_t>(rng());
        GSDevice::Features& ft = rig.features();
        ft.vsExpand = f & 1, ft.primitiveId = (f >> 1) & 1, ft.textureBarrier = (f >> 2) & 1;
        ft.framebufferCopy = (f >> 3) & 1, ft.provokingVertex = (f >> 4) & 1, ft.pointExpand = (f >> 5) & 1;
        ft.lineExpand = (f >> 6) & 1, ft.framebufferFetch = (f >> 7) & 1, ft.stencilBuffer = (f >> 8) & 1;
        ft.depthTestSample = (f >> 9) & 1, ft.depthFeedback = (f >> 10) & 1, ft.coverageAlpha = (f >> 11) & 1;
        ft.rasterizerOrderedViews = (f >> 12) & 1;
        EmulationDraw d;
        d.alpha = rng();
        d.test = rng();
        d.fba = rng();
        d.pabe = rng();
        d.colclamp = rng();
        d.dimx = rng();
        d.scanmsk = rng() & 3;
        d.frame = (rng() & ~(uint64_t{0x3F} << 24)) | uint64_t{framePsms[rng() % 6]} << 24;
        d.zbuf = (rng() & ~(uint64_t{0x3F} << 24)) | uint64_t{depthPsms[rng() % 6]} << 24;
        d.prim = rng() & 0x7FF;
        d.primClass = static_cast<int32_t>(rng() % 4);
        d.srcMin = static_cast<int32_t>(rng() % 256);
        d.srcMax = d.srcMin + static_cast<int32_t>(rng() % (256 - d.srcMin));
        d.rgbMax = static_cast<int32_t>(rng() % 256);
        d.overlap = static_cast<int32_t>(rng() % 3);
        rig.Load(d);
        rig.R().vertexTrace.max.xyzf[2] = static_cast<float>(rng() % 0x100000000ull);
        rig.R().vertexTrace.equal = static_cast<uint32_t>(rng());
        if (rng() & 1)
            rig.R().m_texture_shuffle = {1, static_cast<uint32_t>(rng() & 0x1FF), bool(rng() & 1)};
        rig.cfg().ps.dither = rng() & 3;
        auto rt = std::make_unique<GSTextureCache::Target>(0, 1, FRAMERegister(d.frame).PSM, 0);
        rt->alphaMin = static_cast<int32_t>(rng() % 256);
        rt->alphaMax = rt->alphaMin + static_cast<int32_t>(rng() % (256 - rt->alphaMin));
        rt->valid = {0, 0, 64, 64};
        auto ds = std::make_unique<GSTextureCache::Target>(0x20, 1, ZBUFRegister(d.zbuf).PSM | 0x30, 1);
        // The depth target before the colour one, as the seeds were first drawn.
        GSTextureCache::Target* depth = (rng() % 3) ? ds.get() : nullptr;
        RunEmulationSetup(rig, (rng() % 4) ? rt.get() : nullptr, depth);
        ASSERT_TRUE(SetupFieldsDefined(rig.R())) << "draw " << i;
    }
    SetAssertionPrompt(nullptr);
    EXPECT_EQ(g_assertions, 0);
}

}  // namespace
