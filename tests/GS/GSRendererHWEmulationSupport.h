// The hardware renderer set up for one draw of the emulation helpers: its
// registers, the vertex trace's alpha range and the device's features, and a
// CPU model of what a GPU computes from the filled HWDrawSetup.
#pragma once

#include "GSActiveConfig.h"
#include "GSPixelPipelineReference.h"
#include "GSRendererHWTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

struct EmulationDraw {
    uint64_t alpha = 0x44;  // (Cs - Cd) x As + Cd
    uint64_t test = 0;
    uint64_t frame = 0;     // C_32 at block 0, nothing masked
    uint64_t zbuf = 0x0000000001000020ull;  // ZBP 0x20, Z_24... overwritten as needed
    uint64_t prim = 0x46;   // sprite, ABE
    uint64_t colclamp = 1, pabe = 0, fba = 0, scanmsk = 0, dimx = 0;
    int32_t primClass = GS_SPRITE_CLASS;
    int32_t srcMin = 0, srcMax = 255;
    int32_t rgbMax = 255;
    int32_t overlap = 1;  // 2: the primitives do not overlap
    uint8_t colormask = 0xF;
};

struct EmulationRig : HWRendererRig {
    EmulationRig()
    {
        GSRendererHW& r = *renderer;
        r.primAttributes = &r.drawnEnv.PRIM;
        r.activeEnv = &r.drawnEnv;
        device->features = GSDevice::Features{};
        device->features.maxTextureSize = 8192;
    }
    GSRendererHW& R() { return *renderer; }
    HWDrawSetup& cfg() { return renderer->m_draw_setup; }
    GSDevice::Features& features() { return device->features; }

    // Loads the draw's registers and trace and clears the configuration.
    void Load(const EmulationDraw& d)
    {
        LoadRegisters(d);
        GSRendererHW& r = *renderer;
        r.drawLists.clear();
        r.m_draw_setup.Clear();
        r.m_draw_setup.colormask = d.colormask;
        r.m_alpha_test_mode = 0;
        // As the draw latches it once the vertex alpha has resolved the test.
        r.m_line_coverage_walk = r.LineDrawnWithCoverage();
    }
    // The registers and the trace alone, taken as the working copy.
    void LoadRegisters(const EmulationDraw& d)
    {
        GSRendererHW& r = *renderer;
        GSDrawContext& c = r.drawnEnv.ctxt[0];
        c.ALPHA = d.alpha;
        c.TEST = d.test;
        c.FRAME = d.frame;
        c.ZBUF = d.zbuf;
        c.FBA = d.fba;
        r.drawnEnv.PRIM = d.prim;
        r.drawnEnv.COLCLAMP = d.colclamp;
        r.drawnEnv.PABE = d.pabe;
        r.drawnEnv.SCANMSK = d.scanmsk;
        r.drawnEnv.DIMX = d.dimx;
        r.vertexTrace.primClass = d.primClass;
        r.vertexTrace.alphaMin = r.vertexTrace.alphaMinFull = d.srcMin;
        r.vertexTrace.alphaMax = r.vertexTrace.alphaMaxFull = d.srcMax;
        r.vertexTrace.alphaValid = 1;
        for (int i = 0; i < 3; i++)
            r.vertexTrace.max.rgba[i] = d.rgbMax;
        r.vertexTrace.max.rgba[3] = d.srcMax;
        r.vertexTrace.min.rgba[3] = d.srcMin;
        r.primitiveOverlap = d.overlap;
        r.CaptureDrawContext();
    }
};

// ALPHA with the four selectors and FIX.
inline uint64_t AlphaWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix = 0)
{
    return a | b << 2 | c << 4 | d << 6 | uint64_t{fix} << 32;
}
inline uint64_t TestWord(bool ate, uint32_t atst, uint32_t aref, uint32_t afail, bool date = false, uint32_t datm = 0,
                         bool zte = false, uint32_t ztst = 1)
{
    return uint64_t{ate} | uint64_t{atst} << 1 | uint64_t{aref} << 4 | uint64_t{afail} << 12 | uint64_t{date} << 14 |
           uint64_t{datm} << 15 | uint64_t{zte} << 16 | uint64_t{ztst} << 17;
}
inline uint64_t FrameWord(uint32_t psm, uint32_t fbmsk) { return uint64_t{psm} << 24 | uint64_t{fbmsk} << 32; }
inline uint64_t ZbufWord(uint32_t zbp, uint32_t psm, bool zmsk) { return zbp | uint64_t{psm & 0xF} << 24 | uint64_t{zmsk} << 32; }

// What the GPU computes for one colour channel from the configuration,
// following the OpenGL pixel shader (shaders/opengl/tfx_fs.glsl): its blend
// formula and second output, then the blend unit on a UNORM target (or the
// 16-bit colour-clip target) and the clip resolve. Stored alpha is in the
// corrected form (Ad = stored / 128) when `corrected`.
struct GpuPixel {
    int cs, cd, as, ad;
};

namespace gpumodel {

inline double Pick(uint32_t s, double cs, double cd) { return s == 0 ? cs : s == 1 ? cd : 0.0; }

// The shader's colour (GS units) and its second output.
inline void Shader(const HWDrawSetup& c, const GpuPixel& p, double& colour, double& second)
{
    const HWPixelShaderKey& k = c.ps;
    const double As = p.as / 128.0, Ad = p.ad / 128.0, Af = c.cb_ps.TA_MaxDepth_Af[3];
    second = (k.blend_c == 1 && k.a_masked) ? Ad : As;
    colour = p.cs;
    const bool sw = k.blend_a || k.blend_b || k.blend_d;
    if (sw) {
        const double C = k.blend_c == 0 ? As : k.blend_c == 1 ? Ad : Af;
        if (k.pabe && As < 1.0) {
            second = 0.0;
        } else {
            if (k.pabe)
                second = 1.0;
            const double Cp = (k.blend_hw == 1 || k.blend_hw == 2) ? C : std::min(C, 1.0);
            const double A = Pick(k.blend_a, p.cs, p.cd), B = Pick(k.blend_b, p.cs, p.cd), D = Pick(k.blend_d, p.cs, p.cd);
            if (k.blend_a == k.blend_b)
                colour = D;
            else if (k.blend_mix == 1)
                colour = (A - B) * Cp + D - 124.0 / 256.0;
            else if (k.blend_mix == 2)
                colour = (A - B) * Cp + D + 124.0 / 256.0;
            else
                colour = std::floor((A - B) * C + D);
            if (k.blend_hw == 1)
                second = C - std::max(1.0, colour / 255.0);
            else if (k.blend_hw == 2)
                colour = colour / (1.0 + C);
            else if (k.blend_hw == 3)
                second = Cp - std::max(0.0, (colour - 255.0) / 255.0);
        }
        if (!k.colclip && !k.colclip_hw)
            colour = std::clamp(colour, 0.0, 255.0);
        else
            colour = static_cast<double>(static_cast<int64_t>(colour) & 0xFF);
    } else {
        const double F = k.blend_c == 2 ? Af : As;
        switch (k.blend_hw) {
        case 1: colour = 255.0; break;
        case 2: colour = std::max(F - 1.0, 0.0) * 255.0; break;
        case 3:
            if (!k.rta_correction)
                colour = colour * 255.0 / std::max(128.0, colour);
            break;
        case 4:
            second = F * 128.0 / 255.0;
            colour = 127.5;
            break;
        case 5:
            second = F * 128.0 / 255.0 - 0.5;
            colour *= F * 128.0 / 255.0;
            break;
        case 6:
            second = F * 128.0 / 255.0;
            colour *= F * 128.0 / 255.0 - 0.5;
            break;
        default: break;
        }
    }
}

inline double Factor(uint8_t code, double sh, double second, double cd, double cf, double shAlpha, double dstAlpha)
{
    switch (code) {
    case BlendSelector::SrcColor: return sh;
    case BlendSelector::InvSrcColor: return 1.0 - sh;
    case BlendSelector::DstColor: return cd;
    case BlendSelector::InvDstColor: return 1.0 - cd;
    case BlendSelector::Src1Color:
    case BlendSelector::Src1Alpha: return second;
    case BlendSelector::InvSrc1Color:
    case BlendSelector::InvSrc1Alpha: return 1.0 - second;
    case BlendSelector::SrcAlpha: return shAlpha;
    case BlendSelector::InvSrcAlpha: return 1.0 - shAlpha;
    case BlendSelector::DstAlpha: return dstAlpha;
    case BlendSelector::InvDstAlpha: return 1.0 - dstAlpha;
    case BlendSelector::ConstColor: return cf;
    case BlendSelector::InvConstColor: return 1.0 - cf;
    case BlendSelector::One: return 1.0;
    default: return 0.0;
    }
}

// The stored colour channel, or -1 when the model does not cover the
// configuration (second blend passes).
inline int Channel(const HWDrawSetup& c, const GpuPixel& p, bool corrected = true)
{
    if (!(c.colormask & 1))
        return p.cd;
    if (c.blend_multi_pass.enable)
        return -1;
    double sh, second;
    Shader(c, p, sh, second);
    const bool hdr = c.ps.colclip_hw;
    // The target's scale: 255 per 1.0, or 65535 for the colour-clip target.
    const double top = hdr ? 65535.0 : 255.0;
    // Outputs reach the unit clamped to the target's range.
    const double shTarget = std::clamp(sh, 0.0, top) / top;
    const double cdTarget = p.cd / top;
    double out = shTarget;
    if (c.blend.enable) {
        const double cf = std::min(c.blend.constant / 128.0, 1.0);
        const double clampedSecond = std::clamp(second, 0.0, 1.0);
        const double shAlpha = std::min(p.as / 255.0, 1.0);
        const double dstAlpha = corrected ? std::min(p.ad / 128.0, 1.0) : p.ad / 255.0;
        const double s = shTarget * Factor(c.blend.src_factor, shTarget, clampedSecond, cdTarget, cf, shAlpha, dstAlpha);
        const double d = cdTarget * Factor(c.blend.dst_factor, shTarget, clampedSecond, cdTarget, cf, shAlpha, dstAlpha);
        out = c.blend.op == BlendSelector::OpAdd ? s + d : c.blend.op == BlendSelector::OpSubtract ? s - d : d - s;
    }
    const double value = std::clamp(out, 0.0, 1.0) * top;
    const int stored = static_cast<int>(std::floor(value + 1e-6));
    return hdr ? (stored & 0xFF) : std::clamp(stored, 0, 255);
}

}  // namespace gpumodel

// The emulation steps of one draw in the draw path's order, over the
// registers the rig holds.
inline void RunEmulationSetup(EmulationRig& rig, GSTextureCache::Target* rt, GSTextureCache::Target* ds)
{
    GSRendererHW& r = rig.R();
    r.SelectChannelVariant(rt, nullptr);
    r.SetupDepth(ds);
    r.SetupAA1();
    int32_t rtMin = 0, rtMax = 255, writtenMin = 0, writtenMax = 255;
    r.ComputeAlphaRanges(rt, ds, rtMin, rtMax, writtenMin, writtenMax);
    bool allowed = false, corrected = false;
    r.DecideRtaCorrection(rt, nullptr, false, writtenMax, allowed, corrected);
    DateEmulationPlan plan;
    plan.enabled = TESTRegister(r.m_draw_ctx.TEST).DATE && rt;
    if (r.DateFromTargetAlpha(plan, rt))
        return;
    r.ChooseDateMode(plan, rt, rtMin, rtMax);
    r.SetupAlphaTest(plan);
    if (rt && (r.m_draw_setup.colormask & 7))
        r.SetupBlend(rtMin, rtMax, plan, rt, allowed, corrected);
    GSTexture* held = nullptr;
    r.SetupStencilDestinationAlpha(plan, corrected, held);
    r.SetupDither();
    r.ChooseOrderedPixelAccess(rt, ds);
    r.EnsureTargetUsage(rt, ds);
    r.FinalizeBarriers(rt);
    r.EmulateAlphaTestSecondPass();
    if (held)
        rig.device->ReturnToPool(held);
}

// Every selector field of the configuration within the values it has names for.
inline bool SetupFieldsDefined(const GSRendererHW& r)
{
    const HWDrawSetup& c = r.m_draw_setup;
    auto key = [](const HWPixelShaderKey& k) {
        return k.atst <= 4 && k.afail <= 5 && k.date != 4 && k.date <= 6 && k.blend_a <= 2 && k.blend_b <= 2 &&
               k.blend_c <= 2 && k.blend_d <= 2 && k.blend_hw <= 6 && k.blend_mix <= 2 && k.dst_fmt <= 3 &&
               k.rov_depth <= 2 && k.ztst <= 3;
    };
    return key(c.ps) && key(c.alpha_second_pass.ps) && c.blend.op <= 2 && c.blend_multi_pass.blend.op <= 2 &&
           c.destination_alpha <= HWDrawSetup::DAFull && c.datm <= HWDrawSetup::DATM1_RTA_CORRECTION &&
           c.colclip_mode <= HWDrawSetup::EarlyResolve && c.tex_hazard <= HWDrawSetup::HazardDepth &&
           c.topology <= HWDrawSetup::Triangle && r.m_alpha_test_mode >= 0 &&
           r.m_alpha_test_mode <= kAlphaTestNothingDrawn;
}
