// The GS alpha test with its fail modes and the destination-alpha test on a
// GPU: shader test codes, a second pass of the same geometry, stencil or
// primitive-ID methods and the barriers they need.
#include "GSRendererHW.h"

#include "Assertions.h"
#include "GSActiveConfig.h"
#include "GSLog.h"

#include <algorithm>

namespace {

using namespace GSTestCode;

constexpr uint32_t kAlphaBit = 0x80000000u;
// Alpha references sit just below the value so LESS and LEQUAL both compare
// with LEQUAL in the shader.
constexpr float kRefBias = 1.0f / 32768.0f;

bool ShaderTestsDepth(const HWPixelShaderKey& ps)
{
    return ps.ztst == 2 || ps.ztst == 3 || ps.afail == 1 || ps.afail == 5 || ps.aa1 == 3;
}

void SetKeyAlphaTest(HWPixelShaderKey& ps, float& aref, uint32_t atst, uint8_t ref, bool invert)
{
    int32_t code = 0;
    float reference = aref;
    GSRendererHW::MapAlphaTest(atst, ref, invert, code, reference);
    ps.atst = static_cast<uint32_t>(code);
    if (code != 0)
        aref = reference;
}

}  // namespace

bool GSRendererHW::DeviceCanReadFramebuffer() const
{
    const GSDevice* device = GSGetCurrentDevice();
    return device && (device->features.textureBarrier || device->features.framebufferCopy);
}

bool GSRendererHW::DepthReallyWritten() const
{
    const TESTRegister test(m_draw_ctx.TEST);
    return test.ZTE && test.ZTST != ZNever && !(test.ATE && test.ATST == Never && test.AFAIL != ZbOnly) &&
           !ZBUFRegister(m_draw_ctx.ZBUF).ZMSK;
}

void GSRendererHW::EnsureSourceAlphaRange()
{
    if (!vertexTrace.alphaValid)
        ComputeAlphaRange();
}

namespace {

// With nothing of the frame written, an unblended AA1 draw's coverage still
// matters to a test that reads it: the GS tests the coverage per pixel, and
// the pixels it draws as fringe keep their depth. The test is decided for the
// whole draw (and the coverage of no use) when coverage from 0 to 128 passes
// or fails it everywhere.
bool CoverageDecidesAlphaTest(const TESTRegister& test, bool abe)
{
    if (!test.ATE || abe || test.AFAIL == ZbOnly)
        return false;
    const uint32_t r = static_cast<uint32_t>(test.AREF);
    switch (static_cast<uint32_t>(test.ATST)) {
    case Less:
    case Gequal: return r > 0 && r <= 128;
    case Lequal:
    case Greater: return r < 128;
    case Equal:
    case Notequal: return r <= 128;
    default: return false;
    }
}

}  // namespace

bool GSRendererHW::IsCoverageAlphaSupported()
{
    if (!IsAA1LineOrTriangle())
        return false;
    const TESTRegister test(m_draw_ctx.TEST);
    if (test.ATE && test.ATST == Never && test.AFAIL == ZbOnly)
        return false;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t written =
        ~static_cast<uint32_t>(frame.FBMSK) & GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask;
    if (written <= 0xFFFFFF) {
        if (written == 0 && !CoverageDecidesAlphaTest(test, Prim().ABE))
            return false;
        const ALPHARegister alpha(context->ALPHA);
        const uint32_t c = alpha.C == 3 ? static_cast<uint32_t>(kBlendFix) : static_cast<uint32_t>(alpha.C);
        // Each of these blends gives back Cd, but PABE leaves the fringe's
        // coverage (below 128) unblended, and there the fringe writes Cs.
        if (Prim().ABE && alpha.D == kBlendCd && !(drawnEnv.PABE & 1)) {
            if (alpha.A == alpha.B || (c == kBlendFix && alpha.FIX == 0))
                return false;
            // The range itself asks this question; the nested answer does
            // not change the maximum of a blended draw.
            if (c == kBlendAs && !m_coverage_query_active) {
                m_coverage_query_active = true;
                EnsureSourceAlphaRange();
                m_coverage_query_active = false;
                if (vertexTrace.alphaMax == 0)
                    return false;
            }
        }
    }
    const GSDevice* device = GSGetCurrentDevice();
    return device && device->features.coverageAlpha;
}

void GSRendererHW::MapAlphaTest(uint32_t atst, uint8_t aref, bool invert, int32_t& code, float& reference)
{
    static constexpr uint32_t kInverse[8] = {Always, Never, Gequal, Greater, Notequal, Less, Lequal, Equal};
    atst &= 7;
    if (invert)
        atst = kInverse[atst];
    const float ref = static_cast<float>(aref);
    switch (atst) {
    case Less: code = 1; reference = ref - kRefBias; break;
    case Lequal: code = 1; reference = ref - kRefBias + 1.0f; break;
    case Equal: code = 3; reference = ref; break;
    case Gequal: code = 2; reference = ref - kRefBias; break;
    case Greater: code = 2; reference = ref - kRefBias + 1.0f; break;
    case Notequal: code = 4; reference = ref; break;
    default: code = 0; break;
    }
}

void GSRendererHW::SetupAlphaTest(DateEmulationPlan& plan)
{
    HWDrawSetup& cfg = m_draw_setup;
    HWPixelShaderKey& ps = cfg.ps;
    TESTRegister test(m_draw_ctx.TEST);
    if (!test.ATE) {
        m_alpha_test_mode = kAlphaTestOff;
        return;
    }
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    const bool fbRead = f.textureBarrier || f.framebufferCopy;
    const uint32_t psm = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM);
    const bool alphaWritten = cfg.colormask & 8, colourWritten = cfg.colormask & 0xF, rgbWritten = cfg.colormask & 7;
    const bool depthWrites = DepthReallyWritten();
    const uint32_t atst = static_cast<uint32_t>(test.ATST);
    const uint8_t aref = static_cast<uint8_t>(test.AREF);

    // 2. RGB_ONLY only differs from FB_ONLY where a 32-bit frame keeps alpha.
    uint32_t g = static_cast<uint32_t>(test.AFAIL);
    if (g == RgbOnly && ((psm & 0xF) != 0 || !alphaWritten))
        g = FbOnly;

    // 3. The test and fail mode that give the same writes.
    uint32_t l = Always, h = colourWritten ? FbOnly : Keep;
    if (g == FbOnly && !depthWrites) {
    } else if (g == ZbOnly) {
        l = colourWritten ? atst : Always;
        h = depthWrites ? ZbOnly : Keep;
    } else if (g == RgbOnly) {
        l = (depthWrites || alphaWritten) ? atst : Always;
        h = rgbWritten ? RgbOnly : Keep;
    } else {
        l = (depthWrites || colourWritten) ? atst : Never;
        if (g == Keep)
            h = Keep;
    }
    test.ATST = l;
    test.AFAIL = h;

    // 4-5.
    if (l == Never) {
        m_draw_ctx.TEST = test.u64;
        m_alpha_test_mode = kAlphaTestNeverPasses;
        return;
    }
    if (l == Always) {
        test.ATE = 0;
        m_draw_ctx.TEST = test.u64;
        m_alpha_test_mode = kAlphaTestOff;
        return;
    }
    m_draw_ctx.TEST = test.u64;
    float& shaderRef = cfg.cb_ps.FogColor_AREF[3];
    if (h == Keep) {
        SetKeyAlphaTest(ps, shaderRef, l, aref, false);
        m_alpha_test_mode = kAlphaTestDiscard;
        return;
    }

    // 6. One pass or two.
    const bool disjoint = DrawIsDisjoint();
    const bool separable = !depthWrites || test.ZTST == ZAlways ||
                           (test.ZTST == ZGequal && (vertexTrace.equal & VertexTrace::kEqualZ)) || disjoint;
    const ALPHARegister alpha(context->ALPHA);
    // Ad only moves the blend of a draw that blends.
    const bool adStable = alpha.C != kBlendAd || !alphaWritten || disjoint || !DrawBlends();
    const bool rgbTwoPass = h == RgbOnly && separable && adStable;
    // ZB_ONLY in two passes writes the failing pixels' depth after every
    // passing one: over overlapping primitives of unequal depth a device that
    // reads its target keeps the draw's order in one pass instead, each
    // overlap batch reading the colour the ones before it left.
    const bool depthOrderLost =
        h == ZbOnly && fbRead && !disjoint && !(vertexTrace.equal & VertexTrace::kEqualZ);
    const bool twoPass = rgbTwoPass || (h == ZbOnly && separable && !depthOrderLost);
    const bool fbTwoPass = h == FbOnly && separable;
    // The failing pixels' colour in a pass after every passing pixel puts an
    // earlier primitive's failing colour over a later one's passing colour:
    // over overlapping primitives a device that reads its target keeps the
    // draw's order in one pass.
    const bool anyTwoPass = fbTwoPass || twoPass;
    const bool colourOrderLost = (h == RgbOnly || h == FbOnly) && !anyTwoPass && fbRead;
    const bool k = h == RgbOnly ? depthWrites : (h == FbOnly && depthWrites);
    bool shaderOnePass = false;
    if ((cfg.require_one_barrier && anyTwoPass) || cfg.require_full_barrier)
        shaderOnePass = fbRead && (!k || ShaderTestsDepth(ps));
    const bool fetchOnePass = f.framebufferFetch && !k;
    const bool twoPasses = !shaderOnePass && !fetchOnePass && !depthOrderLost && !colourOrderLost &&
                           (!ActiveGSConfig.PreferOnePassAlphaFail || fbTwoPass || twoPass || (k && !fbRead));

    // 7.
    if (twoPasses) {
        if (fbTwoPass) {
            // One stencil write per pixel would spend the pixel on the
            // colour pass and leave the depth pass none.
            if (plan.enabled && f.primitiveId && !plan.full) {
                plan.primIdTracking = true;
                plan.stencilOne = false;
            }
            m_alpha_test_mode = kAlphaTestDepthSecondPass;
            return;
        }
        SetKeyAlphaTest(ps, shaderRef, l, aref, false);
        if (rgbTwoPass) {
            ps.afail = 4;
            ps.no_color1 = 0;
            if (plan.enabled && f.primitiveId && !plan.full) {
                plan.primIdTracking = true;
                plan.stencilOne = false;
            }
            m_alpha_test_mode = kAlphaTestDualSourceSecondPass;
        } else {
            m_alpha_test_mode = kAlphaTestInvertedSecondPass;
        }
        return;
    }

    // 8. One pass: the shader applies the fail mode.
    m_alpha_test_mode = kAlphaTestOnePass;
    SetKeyAlphaTest(ps, shaderRef, l, aref, false);
    ps.afail = h;
    if ((k || h == ZbOnly || h == RgbOnly) && fbRead) {
        // A failing pixel keeps what the target holds, which an earlier
        // primitive of the draw may have written: over overlapping ones each
        // batch reads after the ones before it.
        const bool once = anyTwoPass && disjoint;
        cfg.require_one_barrier |= once;
        cfg.require_full_barrier |= !once;
    }
    if (h == RgbOnly && k)
        ps.afail = 5;
    if (ShaderTestsDepth(ps)) {
        if (fbRead) {
            cfg.require_one_barrier |= disjoint;
            cfg.require_full_barrier |= !disjoint;
        }
        if (test.ZTE && (test.ZTST == ZGequal || test.ZTST == ZGreater)) {
            ps.ztst = static_cast<uint32_t>(test.ZTST);
            cfg.depth.ztst = DepthStencilSelector::Always;
        }
    }
}

void GSRendererHW::EmulateAlphaTestSecondPass()
{
    if (m_alpha_test_mode < kAlphaTestDepthSecondPass || m_alpha_test_mode > kAlphaTestNeverPasses)
        return;
    HWDrawSetup& cfg = m_draw_setup;
    HWDrawSetup::AlphaSecondPass& sp = cfg.alpha_second_pass;
    const TESTRegister test(m_draw_ctx.TEST);
    sp.ps = cfg.ps;
    sp.colormask = cfg.colormask;
    sp.dss = cfg.depth;
    sp.ps_aref = cfg.cb_ps.FogColor_AREF[3];

    if (m_alpha_test_mode == kAlphaTestDepthSecondPass || m_alpha_test_mode == kAlphaTestDualSourceSecondPass) {
        cfg.depth.zwe = 0;
        sp.colormask &= 0xF0;
        if (sp.dss.zwe) {
            SetKeyAlphaTest(sp.ps, sp.ps_aref, static_cast<uint32_t>(test.ATST), static_cast<uint8_t>(test.AREF),
                            false);
            sp.ps.afail = 0;
            sp.enable = 1;
        }
        if (m_alpha_test_mode == kAlphaTestDualSourceSecondPass) {
            // Failing pixels keep their alpha: the shader picks it per pixel.
            if (!cfg.blend.enable) {
                cfg.blend = BlendSelector();
                cfg.blend.enable = 1;
                cfg.blend.op = BlendSelector::OpAdd;
                cfg.blend.src_factor = BlendSelector::One;
                cfg.blend.dst_factor = BlendSelector::Zero;
                cfg.blend.src_factor_alpha = BlendSelector::Src1Alpha;
                cfg.blend.dst_factor_alpha = BlendSelector::InvSrc1Alpha;
            } else if (cfg.blend_multi_pass.enable) {
                cfg.blend_multi_pass.blend.src_factor_alpha = BlendSelector::Src1Alpha;
                cfg.blend_multi_pass.blend.dst_factor_alpha = BlendSelector::InvSrc1Alpha;
            } else {
                cfg.blend.src_factor_alpha = BlendSelector::Src1Alpha;
                cfg.blend.dst_factor_alpha = BlendSelector::InvSrc1Alpha;
            }
        }
    } else {
        switch (test.AFAIL) {
        case FbOnly: sp.dss.zwe = 0; break;
        case ZbOnly: sp.colormask &= 0xF0; break;
        case RgbOnly:
            sp.dss.zwe = 0;
            sp.colormask &= ~8u;
            break;
        default:
            // KEEP only reaches here with a NEVER test: failing pixels write nothing.
            sp.dss.zwe = 0;
            sp.colormask &= 0xF0;
            break;
        }
        // No pixel passes a NEVER test: only the second pass writes.
        if (m_alpha_test_mode == kAlphaTestNeverPasses) {
            cfg.colormask &= 0xF0;
            cfg.depth.zwe = 0;
        }
        if ((sp.colormask & 0xF) || sp.dss.zwe) {
            sp.ps.atst = 0;
            SetKeyAlphaTest(sp.ps, sp.ps_aref, static_cast<uint32_t>(test.ATST), static_cast<uint8_t>(test.AREF),
                            true);
            sp.enable = 1;
        }
    }

    if (sp.enable && !(sp.colormask & 0xF) && !sp.dss.zwe)
        ReportAssertionFailure("GS/Renderers/HW/GSRendererHW", __LINE__, "GSRendererHW::EmulateAlphaTestSecondPass",
                               "Alpha second pass has no color/depth write.");

    // Without depth writes the shader's depth paths only read.
    auto dropDepthWrites = [](HWPixelShaderKey& k) {
        if (k.afail == 5)
            k.afail = 3;
        if (k.aa1 == 3)
            k.aa1 = 2;
        if (k.rov_depth == 1)
            k.rov_depth = 2;
        k.zint_write = 0;
    };
    if (!cfg.depth.zwe)
        dropDepthWrites(cfg.ps);
    if (!sp.dss.zwe)
        dropDepthWrites(sp.ps);
    if (!(sp.colormask & 0xF)) {
        sp.ps.fbmask = 0;
        sp.ps.blend_a = sp.ps.blend_b = sp.ps.blend_c = sp.ps.blend_d = 0;
        sp.ps.tex_is_fb = 0;
        sp.ps.no_color = 1;
        sp.ps.no_color1 = 1;
    }

    // With framebuffer fetch the depth pass would read the frame in place,
    // after the colour pass wrote its alpha over every pixel the depth pass
    // keeps: it tests primitive ids taken from the frame before the draw
    // instead (the colour pass keeps its exact test).
    const GSDevice* device = GSGetCurrentDevice();
    if (device && device->features.framebufferFetch && device->features.primitiveId &&
        cfg.destination_alpha == HWDrawSetup::DAFull && sp.enable && !(sp.colormask & 0xF) &&
        (cfg.colormask & 8) && (sp.ps.date == 5 || sp.ps.date == 6))
        sp.ps.date = 3;

    const HWPixelShaderKey& k = sp.ps;
    const bool readsCd = (k.blend_a == kBlendCd || k.blend_b == kBlendCd || k.blend_d == kBlendCd);
    const bool readsFramebuffer = k.fbmask || k.tex_is_fb || readsCd || k.date == 5 || k.date == 6 ||
                                  cfg.tex_hazard != HWDrawSetup::HazardNone || k.afail == 1 || k.afail == 2 ||
                                  k.afail == 3 || k.afail == 5 || (k.blend_c == kBlendAd && k.a_masked) ||
                                  k.ztst == 2 || k.ztst == 3 || k.aa1 == 3 || k.zint;
    if (readsFramebuffer) {
        sp.require_one_barrier = cfg.require_one_barrier;
        sp.require_full_barrier = cfg.require_full_barrier;
    }

    // 7. A first pass that writes nothing gives way to the second.
    if (!(cfg.colormask & 0xF) && !cfg.depth.zwe) {
        cfg.ps = sp.ps;
        cfg.colormask = sp.colormask;
        cfg.depth = sp.dss;
        cfg.cb_ps.FogColor_AREF[3] = sp.ps_aref;
        const bool writes = sp.enable && ((sp.colormask & 0xF) || sp.dss.zwe);
        sp.flags = 0;
        if (!writes)
            m_alpha_test_mode = kAlphaTestNothingDrawn;
    }
}

bool GSRendererHW::DateFromTargetAlpha(DateEmulationPlan& plan, const GSTextureCache::Target* rt)
{
    if (!plan.enabled || !rt)
        return false;
    EnsureSourceAlphaRange();
    const TESTRegister test(m_draw_ctx.TEST);
    const bool fba = context->FBA & 1;
    const bool alphaMayChange = !(FRAMERegister(m_draw_ctx.FRAME).FBMSK & kAlphaBit) && !DrawIsDisjoint();
    if (test.DATM) {
        if (rt->alphaMin < kAlphaOne || !alphaMayChange) {
            plan.enabled = rt->alphaMin < kAlphaOne;
            return rt->alphaMax < kAlphaOne;
        }
        plan.enabled = vertexTrace.alphaMin < kAlphaOne && !fba ? !IsDrawNeedingAA1() : false;
        return false;
    }
    if (rt->alphaMax < kAlphaOne && alphaMayChange) {
        if (!(vertexTrace.alphaMax >= kAlphaOne || fba))
            plan.enabled = IsDrawNeedingAA1();
    } else {
        plan.enabled = rt->alphaMax >= kAlphaOne;
    }
    if (!plan.enabled)
        return false;
    return rt->alphaMin >= kAlphaOne;
}

uint64_t GSRendererHW::OverlapListSize(float scale)
{
    if (drawLists.empty()) {
        const GSDevice* device = GSGetCurrentDevice();
        const bool copies = device && device->features.framebufferCopy && !device->features.textureBarrier;
        FindOverlappingPrimitives(true, copies, scale, nullptr);
    }
    return drawLists.size();
}

void GSRendererHW::ChooseDateMode(DateEmulationPlan& plan, const GSTextureCache::Target* rt, int32_t& rtAlphaMin,
                                  int32_t& rtAlphaMax)
{
    if (!plan.enabled)
        return;
    HWDrawSetup& cfg = m_draw_setup;
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    const TESTRegister test(m_draw_ctx.TEST);
    const bool disjoint = DrawIsDisjoint();
    const bool testMayFail = test.ATE && test.AFAIL != Keep && test.ATST != Never && test.ATST != Always && !disjoint;
    const bool alphaWritten = cfg.colormask & 8;

    // 2. The blend sees only pixels that pass.
    if (test.DATM) {
        rtAlphaMin = std::max(rtAlphaMin, kAlphaOne);
        rtAlphaMax = std::max(rtAlphaMax, kAlphaOne);
    } else {
        rtAlphaMin = std::min(rtAlphaMin, kAlphaOne - 1);
        rtAlphaMax = std::min(rtAlphaMax, kAlphaOne - 1);
    }
    auto full = [&] {
        plan.full = true;
        cfg.require_full_barrier = true;
    };
    if (f.framebufferFetch) {
        full();
        return;
    }
    bool barrier = false;
    if (f.textureBarrier || f.framebufferCopy) {
        if (IsCoverageAlphaSupported() || (f.textureBarrier && disjoint) || m_texture_shuffle.kind != 0 ||
            (alphaWritten && testMayFail)) {
            full();
            return;
        }
        barrier = f.textureBarrier;
    }
    const bool fbRead = f.textureBarrier || f.framebufferCopy;
    const bool fba = context->FBA & 1;
    // Every pixel written sets the alpha's top bit, which the test reads
    // (unless FBMSK keeps it): each pixel passes once at most.
    const bool topBitWritten = !(FRAMERegister(m_draw_ctx.FRAME).FBMSK & kAlphaBit);
    if (alphaWritten && topBitWritten && !testMayFail && f.stencilBuffer && (fba || IsDrawNeedingAA1())) {
        plan.stencilOne = !test.DATM;
        return;
    }
    if (!alphaWritten || testMayFail || !topBitWritten) {
        if (barrier && !alphaWritten) {
            cfg.require_one_barrier = true;
            plan.full = true;
        }
        return;
    }
    EnsureSourceAlphaRange();
    if (f.stencilBuffer &&
        ((test.DATM && vertexTrace.alphaMax < kAlphaOne) || (!test.DATM && vertexTrace.alphaMin >= kAlphaOne))) {
        plan.stencilOne = true;
        return;
    }
    const bool fewBatches = [&] {
        return vertexTrace.primClass == GS_SPRITE_CLASS && OverlapListSize(rt ? rt->scale : 1.0f) <= 9;
    }();
    if (!barrier || (!fewBatches && indexQueue->count > 29)) {
        if (!fbRead) {
            if (f.primitiveId)
                plan.primIdTracking = true;
            else if (f.stencilBuffer)
                plan.stencilOne = true;
            return;
        }
        if (f.primitiveId && !cfg.require_full_barrier) {
            plan.primIdTracking = true;
            return;
        }
    }
    full();
}

void GSRendererHW::SetupStencilDestinationAlpha(DateEmulationPlan& plan, bool rtAlphaCorrected, GSTexture*& heldDepth)
{
    HWDrawSetup& cfg = m_draw_setup;
    if (!plan.enabled) {
        cfg.destination_alpha = HWDrawSetup::DAOff;
        return;
    }
    GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    const bool fbRead = f.textureBarrier || f.framebufferCopy;
    const TESTRegister test(m_draw_ctx.TEST);
    const uint32_t datm = static_cast<uint32_t>(test.DATM);
    if ((!(cfg.colormask & 8) && cfg.require_one_barrier) || (fbRead && cfg.require_full_barrier))
        plan.full = true;
    const bool scanMask = cfg.ps.scanmsk & 2;
    if (scanMask)
        plan.primIdTracking = false;

    auto method = [&] {
        if (plan.stencilOne)
            return HWDrawSetup::DAStencilOne;
        if (plan.primIdTracking)
            return HWDrawSetup::DAPrimIDTracking;
        if (plan.full)
            return HWDrawSetup::DAFull;
        return f.stencilBuffer ? HWDrawSetup::DAStencil : HWDrawSetup::DAOff;
    };
    cfg.destination_alpha = method();
    cfg.datm = static_cast<HWDrawSetup::Datm>(datm + (rtAlphaCorrected ? 2 : 0));

    // 5. The stencil methods need a depth-stencil texture.
    if (!cfg.ds && (cfg.destination_alpha == HWDrawSetup::DAStencil || cfg.destination_alpha == HWDrawSetup::DAStencilOne)) {
        GSTexture* t = (device && cfg.rt) ? device->AcquireDepthStencil(cfg.rt->width, cfg.rt->height, false) : nullptr;
        if (t) {
            if (heldDepth)
                device->ReturnToPool(heldDepth);
            heldDepth = t;
            cfg.ds = t;
        } else if (cfg.require_one_barrier || (fbRead && cfg.require_full_barrier)) {
            plan.stencilOne = false;
            plan.full = true;
            cfg.destination_alpha = HWDrawSetup::DAFull;
            GSDevWarningPrintf("HW: Depth buffer creation failed for Stencil Date. Fallback to Full.");
        } else if (!f.primitiveId || scanMask) {
            plan.enabled = false;
            cfg.destination_alpha = HWDrawSetup::DAOff;
            GSDevWarningPrintf("HW: Depth buffer creation failed for Stencil Date.");
            return;
        } else {
            plan.primIdTracking = true;
            plan.stencilOne = false;
            cfg.destination_alpha = HWDrawSetup::DAPrimIDTracking;
            GSDevWarningPrintf("HW: Depth buffer creation failed for Stencil Date. Fallback to PrimIDTracking.");
        }
    }

    // 6.
    switch (cfg.destination_alpha) {
    case HWDrawSetup::DAFull:
        cfg.ps.date = 5 + datm;
        break;
    case HWDrawSetup::DAStencilOne:
        if (cfg.require_one_barrier || f.textureBarrier || (f.framebufferCopy && cfg.require_full_barrier)) {
            cfg.require_one_barrier = true;
            cfg.ps.date = 5 + datm;
        }
        cfg.depth.date = 1;
        cfg.depth.date_one = 1;
        break;
    case HWDrawSetup::DAPrimIDTracking:
        cfg.ps.date = 1 + datm;
        break;
    case HWDrawSetup::DAStencil:
        cfg.depth.date = 1;
        break;
    default:
        break;
    }
}
