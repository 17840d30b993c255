// The texture cache's questions about the current draw, answered by the
// hardware renderer itself: the rules of source creation that depend on the
// draw, run through the real renderer and its own cache.
#include "GSActiveConfig.h"
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;

constexpr uint32_t kFrameBase = 0x200, kDepthBase = 0x400, kOtherBase = 0x800;

// A C_32 draw into FBP 0x10 (block 0x200) with depth at block 0x400, the
// colour written (fbmsk 0) or fully masked.
void CaptureDraw(GSRendererHW& r, uint32_t tbp, uint32_t tpsm, uint32_t fbmsk, bool depthTest)
{
    FRAMERegister frame{};
    frame.FBP = kFrameBase / 32;
    frame.FBW = 4;
    frame.PSM = PSM_C_32;
    frame.FBMSK = fbmsk;
    ZBUFRegister zbuf{};
    zbuf.ZBP = kDepthBase / 32;
    zbuf.PSM = PSM_Z_32;
    TESTRegister test{};
    test.ZTE = depthTest;
    test.ZTST = depthTest ? 2 : 1;
    TEX0Register tex0{};
    tex0.TBP0 = tbp;
    tex0.TBW = 4;
    tex0.PSM = tpsm;
    r.context->FRAME = frame.u64;
    r.context->ZBUF = zbuf.u64;
    r.context->TEST = test.u64;
    r.context->TEX0 = tex0.u64;
    r.drawnEnv.PRIM = 6 | (1u << 4);
    r.CaptureDrawContext();
}

bool IsTemporary(GSTextureCache& tc, const Source* s) { return s && tc.TemporarySource() == s; }

// A C_32 source made from GS memory at a listed target's base: the target,
// with its dirty area, is spared when it is the draw's frame or depth buffer
// and dropped otherwise; the source is temporary only where the draw writes
// the colour it samples.
TEST(RendererAnswersTheCache, SourceFromMemoryAtTheDrawsBuffers)
{
    struct Case {
        const char* name;
        uint32_t tbp, fbmsk;
        bool targetKept, temporary;
    };
    for (const Case c : {Case{"frame, colour written", kFrameBase, 0, true, true},
                         Case{"frame, colour masked", kFrameBase, 0xFFFFFFFF, true, false},
                         Case{"depth buffer", kDepthBase, 0, true, false},
                         Case{"elsewhere", kOtherBase, 0, false, false}}) {
        ConfigGuard guard;
        HWRendererRig rig;
        GSTextureCache& tc = rig.cache();
        CaptureDraw(*rig.renderer, c.tbp, PSM_C_32, c.fbmsk, false);
        Target* t = AddTestTarget(tc, *rig.device, c.tbp, 4, PSM_C_32, 0, 256, 64);
        t->AddDirtyArea({0, 0, 64, 32}, PSM_C_32, 4, 15, 0);
        Source* s = tc.CreateSource(MakeTex0(c.tbp, 4, PSM_C_32, 6, 6), 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
                                    {}, false);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(tc.FindTargetCovering(c.tbp, 4, 0, c.tbp) != nullptr, c.targetKept) << c.name;
        EXPECT_EQ(IsTemporary(tc, s), c.temporary) << c.name;
    }
}

// A source sharing a target's texture (at its base, and at an offset inside
// it) is temporary when that target is what the draw changes.
TEST(RendererAnswersTheCache, SourceSharingTheDrawsFrameIsTemporary)
{
    struct Case {
        const char* name;
        uint32_t targetBase, fbmsk;
        int32_t x;
        bool temporary;
    };
    for (const Case c : {Case{"the frame", kFrameBase, 0, 0, true}, Case{"inside the frame", kFrameBase, 0, 64, true},
                         Case{"the frame, masked", kFrameBase, 0xFFFFFFFF, 0, false},
                         Case{"another target", kOtherBase, 0, 0, false}}) {
        ConfigGuard guard;
        HWRendererRig rig;
        GSTextureCache& tc = rig.cache();
        const uint32_t tbp = c.targetBase + (c.x ? 2 : 0);
        CaptureDraw(*rig.renderer, tbp, PSM_C_32, c.fbmsk, false);
        Target* t = AddTestTarget(tc, *rig.device, c.targetBase, 4, PSM_C_32, 0, 256, 64);
        Source* s = tc.CreateSource(MakeTex0(tbp, 4, PSM_C_32, 6, 6), 0, 0, t, c.x, 0, nullptr, nullptr, nullptr, {},
                                    false);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->texture, t->texture) << c.name;
        EXPECT_EQ(IsTemporary(tc, s), c.temporary) << c.name;
    }
}

// A depth texture read from the depth target the draw tests and writes is
// temporary; a draw that writes neither depth nor colour leaves it in the
// source map.
TEST(RendererAnswersTheCache, DepthSourceFromTheDrawsDepthBuffer)
{
    for (const bool depthWritten : {true, false}) {
        ConfigGuard guard;
        HWRendererRig rig;
        GSTextureCache& tc = rig.cache();
        CaptureDraw(*rig.renderer, kDepthBase, PSM_Z_32, depthWritten ? 0 : 0xFFFFFFFF, true);
        if (!depthWritten) {
            ZBUFRegister z(rig.renderer->m_draw_ctx.ZBUF);
            z.ZMSK = 1;
            rig.renderer->m_draw_ctx.ZBUF = z.u64;
        }
        Target* d = AddTestTarget(tc, *rig.device, kDepthBase, 4, PSM_Z_32, 1, 256, 64,
                                  GSTexture::PixelFormat::DepthStencil);
        d->used = 1;
        Source* s = tc.FindDepthSourceForDraw(MakeTex0(kDepthBase, 4, PSM_Z_32, 6, 6), 0, 0, {0, 0, 64, 64},
                                              rig.renderer->m_draw_ctx.FRAME, {});
        ASSERT_NE(s, nullptr) << depthWritten;
        EXPECT_EQ(s->target, d);
        EXPECT_EQ(IsTemporary(tc, s), depthWritten);
    }
}

// Before the renderer has captured any draw nothing is the draw's target.
TEST(RendererAnswersTheCache, NoDrawBeforeTheFirstCapture)
{
    HWRendererRig rig;
    GSTextureCacheRenderer& asked = *rig.renderer;
    EXPECT_FALSE(asked.TextureIsDrawTarget(0, false));
    EXPECT_EQ(asked.DrawFrameBase(), ~0u);
    EXPECT_EQ(asked.DrawDepthBase(), ~0u);
    EXPECT_EQ(asked.DrawFrameWidth(), 0u);
    CaptureDraw(*rig.renderer, kFrameBase, PSM_C_32, 0x12345678, false);
    EXPECT_EQ(asked.DrawFrameBase(), kFrameBase);
    EXPECT_EQ(asked.DrawDepthBase(), kDepthBase);
    EXPECT_EQ(asked.DrawFrameMask(), 0x12345678u);
    EXPECT_EQ(asked.DrawFrameWidth(), 4u);
}

// A target a source is taken from carries the nudged upscale factor, not the
// multiplier: the vertex bias of later draws into it is built from it.
TEST(RendererAnswersTheCache, TargetCarriesTheNudgedFactor)
{
    struct Case {
        uint8_t halfPixelMode;
        float upscale, carried;
    };
    for (const Case c : {Case{1, 2.0f, 2.2f}, Case{1, 3.0f, 3.1f}, Case{1, 5.0f, 5.3f}, Case{0, 2.0f, 0.0f},
                         Case{1, 1.0f, 0.0f}}) {
        ConfigGuard guard;
        ActiveGSConfig.HalfPixelMode = c.halfPixelMode;
        ActiveGSConfig.UpscaleFactor = c.upscale;
        HWRendererRig rig;
        GSTextureCache& tc = rig.cache();
        CaptureDraw(*rig.renderer, kOtherBase, PSM_C_32, 0, false);
        Target* t = AddTestTarget(tc, *rig.device, kOtherBase, 4, PSM_C_32, 0, 256, 64);
        ASSERT_NE(tc.CreateSource(MakeTex0(kOtherBase, 4, PSM_C_32, 6, 6), 0, 0, t, 0, 0, nullptr, nullptr, nullptr, {},
                                  false),
                  nullptr);
        EXPECT_FLOAT_EQ(t->carriedValue, c.carried) << int(c.halfPixelMode) << " x" << c.upscale;
    }
}

// Blocks uploaded from GS memory are counted once, in texels.
TEST(RendererAnswersTheCache, UploadedTexelsAreCounted)
{
    ConfigGuard guard;
    ActiveGSConfig.TexturePreloading = 0;
    HWRendererRig rig;
    GSTextureCache& tc = rig.cache();
    CaptureDraw(*rig.renderer, kOtherBase, PSM_C_32, 0, false);
    Source* s = tc.CreateSource(MakeTex0(kOtherBase, 1, PSM_C_32, 6, 5), 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
                                {}, false);
    ASSERT_NE(s, nullptr);
    const double before = rig.renderer->perf.Get(GSPerfCounters::Unswizzle);
    s->UploadArea({0, 0, 64, 32}, 0);
    EXPECT_EQ(rig.renderer->perf.Get(GSPerfCounters::Unswizzle) - before, 64.0 * 32.0);
    s->UploadArea({0, 0, 64, 32}, 0);
    EXPECT_EQ(rig.renderer->perf.Get(GSPerfCounters::Unswizzle) - before, 64.0 * 32.0);
}

}  // namespace
