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
        r.drawLists.clear();
        r.CaptureDrawContext();
        r.m_draw_setup.Clear();
        r.m_draw_setup.colormask = d.colormask;
        r.m_alpha_test_mode = 0;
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

// What the GPU computes for one colour channel from the configuration: the
// pixel shader's blend formula (with its second output), the blend unit and
// the colour clip. Stored alpha is in the corrected form when `corrected`.
struct GpuPixel {
    int cs, cd, as, ad;
};

namespace gpumodel {

inline double Pick(uint32_t s, double cs, double cd) { return s == 0 ? cs : s == 1 ? cd : 0.0; }

// The shader's colour and its second output for the key.
inline void Shader(const HWDrawSetup& c, const GpuPixel& p, double& colour, double& second, bool clampColour)
{
    const HWPixelShaderKey& k = c.ps;
    const double fix = c.cb_ps.TA_MaxDepth_Af[3] * 128.0;
    const double factor = k.blend_c == 0 ? p.as : k.blend_c == 1 ? p.ad : fix;
    double v;
    const double f = factor / 128.0;
    const double product = (Pick(k.blend_a, p.cs, p.cd) - Pick(k.blend_b, p.cs, p.cd)) * factor / 128.0;
    // round_inv: the unit subtracts what the shader rounded, so it rounds up.
    v = Pick(k.blend_d, p.cs, p.cd) + (k.round_inv ? std::ceil(product) : std::floor(product));
    if (k.pabe && p.as < 128)
        v = p.cs;
    second = std::clamp(f, 0.0, 1.0);
    if (k.blend_mix) {
        if (k.blend_hw == 1)
            second = std::clamp(f - 1.0, 0.0, 1.0);
    } else {
        switch (k.blend_hw) {
        case 1: v = 255.0; break;
        case 2:
            v = std::min(f, 1.0) * 255.0;
            second = std::clamp(f - 1.0, 0.0, 1.0);
            break;
        case 3: v = 2.0 * p.cs; break;
        default: break;
        }
    }
    if (k.pabe && c.blend.enable && c.blend.dst_factor == BlendSelector::Src1Color)
        second = p.as < 128 ? 0.0 : 1.0;
    if (k.colclip && !clampColour)
        v = static_cast<double>(static_cast<int>(std::floor(v)) & 0xFF);
    // A colour-clip target holds values past 0..255 until it is resolved.
    colour = k.colclip_hw ? v : std::clamp(v, 0.0, 255.0);
}

inline double Factor(uint8_t code, double sh, double second, const GpuPixel& p, double cf, double shAlpha)
{
    switch (code) {
    case BlendSelector::SrcColor: return sh / 255.0;
    case BlendSelector::InvSrcColor: return 1.0 - sh / 255.0;
    case BlendSelector::DstColor: return p.cd / 255.0;
    case BlendSelector::InvDstColor: return 1.0 - p.cd / 255.0;
    case BlendSelector::Src1Color:
    case BlendSelector::Src1Alpha: return second;
    case BlendSelector::InvSrc1Color:
    case BlendSelector::InvSrc1Alpha: return 1.0 - second;
    case BlendSelector::SrcAlpha: return shAlpha;
    case BlendSelector::InvSrcAlpha: return 1.0 - shAlpha;
    case BlendSelector::DstAlpha: return std::min(p.ad / 128.0, 1.0);
    case BlendSelector::InvDstAlpha: return 1.0 - std::min(p.ad / 128.0, 1.0);
    case BlendSelector::ConstColor: return cf;
    case BlendSelector::InvConstColor: return 1.0 - cf;
    case BlendSelector::One: return 1.0;
    default: return 0.0;
    }
}

// The stored colour channel, or -1 when the model does not cover the
// configuration (second passes).
inline int Channel(const HWDrawSetup& c, const GpuPixel& p, bool colclamp)
{
    if (!(c.colormask & 1))
        return p.cd;
    if (c.blend_multi_pass.enable)
        return -1;
    double sh, second;
    Shader(c, p, sh, second, colclamp);
    double out = sh;
    if (c.blend.enable) {
        const double cf = std::min(c.blend.constant / 128.0, 1.0);
        const double shAlpha = std::min(p.as / 128.0, 1.0);
        const double s = sh * Factor(c.blend.src_factor, sh, second, p, cf, shAlpha);
        const double d = p.cd * Factor(c.blend.dst_factor, sh, second, p, cf, shAlpha);
        out = c.blend.op == BlendSelector::OpAdd ? s + d : c.blend.op == BlendSelector::OpSubtract ? s - d : d - s;
    }
    const int rounded = static_cast<int>(std::floor(out + 1e-6));
    if (!colclamp && (c.ps.colclip_hw || c.ps.colclip))
        return rounded & 0xFF;
    return std::clamp(rounded, 0, 255);
}

}  // namespace gpumodel
