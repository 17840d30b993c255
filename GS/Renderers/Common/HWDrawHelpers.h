// What the hardware draws of both devices ask of a draw: rectangles in the
// forms the copies take, which targets the pixel stage reads back, and the
// selector fields behind the shader macros.
#pragma once

#include "GSLog.h"
#include "GSRect.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/Common/GSTexture.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace HWDrawHelpers {

inline bool SameSize(const GSTexture* a, const GSTexture* b) { return a->width == b->width && a->height == b->height; }

// A rectangle of pixels as texture coordinates of t (an empty t counts as one
// pixel, so the coordinates stay finite).
inline GSRectF Normalised(const GSRect& r, const GSTexture* t)
{
    const float w = static_cast<float>(std::max(t->width, 1)), h = static_cast<float>(std::max(t->height, 1));
    return {static_cast<float>(r.x0) / w, static_cast<float>(r.y0) / h, static_cast<float>(r.x1) / w,
            static_cast<float>(r.y1) / h};
}

inline GSRectF Pixels(const GSRect& r)
{
    return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1)};
}

inline uint32_t Area(const GSRect& r) { return static_cast<uint32_t>(r.Width()) * static_cast<uint32_t>(r.Height()); }

// The areas a one-barrier draw copies from its targets before it samples
// them, each fitted into full: the draw area, and when the source is one of
// the targets (any hazard: the depth copy is sampled as well as the colour
// one) also the sample area, as their union or, when that copies more, the
// two apart.
template <typename Copy>
inline void ForEachOneBarrierCopyArea(const HWDrawSetup& setup, const GSRect& full, Copy&& copy)
{
    const GSRect& d = setup.drawarea;
    if (setup.tex_hazard == HWDrawSetup::HazardNone) {
        copy(GSDevice::FitSubRect(full, d));
        return;
    }
    const GSRect& s = setup.samplearea;
    const GSRect both = {std::min(d.x0, s.x0), std::min(d.y0, s.y0), std::max(d.x1, s.x1), std::max(d.y1, s.y1)};
    if (Area(both) > Area(d) + Area(s)) {
        copy(GSDevice::FitSubRect(full, d));
        copy(GSDevice::FitSubRect(full, s));
    } else {
        copy(GSDevice::FitSubRect(full, both));
    }
}

// What a full-barrier draw copies before piece i: the piece's bounds (the
// whole draw area when the list has none for it) limited to the draw area.
inline GSRect PieceCopyArea(const HWDrawSetup& setup, size_t i)
{
    const GSRect& area = setup.drawarea;
    const GSRect r = setup.drawlist_bbox && i < setup.drawlist_bbox->size() ? (*setup.drawlist_bbox)[i] : area;
    // An inverted draw area gives an empty piece, not a clamp over a
    // reversed range.
    const int32_t x1 = std::max(area.x0, area.x1), y1 = std::max(area.y0, area.y1);
    return {std::clamp(r.x0, area.x0, x1), std::clamp(r.y0, area.y0, y1), std::clamp(r.x1, area.x0, x1),
            std::clamp(r.y1, area.y0, y1)};
}

// The pixel shader of the second blend pass over the pixels the first
// drew: the draw's with the pass's blend fields. The first wrote their
// Z_32 words, which a GREATER test would now fail, so it tests GEQUAL
// without writing.
inline HWPixelShaderKey SecondBlendPassShader(const HWDrawSetup& setup)
{
    HWPixelShaderKey ps = setup.ps;
    ps.blend_hw = setup.blend_multi_pass.blend_hw;
    ps.no_color1 = setup.blend_multi_pass.no_color1;
    ps.dither = setup.blend_multi_pass.dither;
    if (ps.zint_write) {
        ps.zint_write = 0;
        if (ps.zint == 3)
            ps.zint = 2;
    }
    return ps;
}

// The device lets a draw sample the targets it draws to: after a texture
// barrier or through copies.
inline bool ReadsBackTargets(const GSDevice::Features& f) { return f.textureBarrier || f.framebufferCopy; }

// The draw reads its own targets back: every one-barrier draw, and a
// full-barrier draw on a device that reads back.
inline bool DrawReadsTargets(const HWDrawSetup& setup, const GSDevice::Features& f)
{
    return setup.require_one_barrier || (setup.require_full_barrier && ReadsBackTargets(f));
}

// Destination alpha by stencil marks the pixels that pass before the
// draw; a one-write mark on a draw that reads its targets is made by the
// draw itself, over a stencil cleared to one (ClearsStencilToOne).
inline bool MarksStencilBeforeDraw(const HWDrawSetup& setup, bool readsTargets)
{
    return setup.destination_alpha == HWDrawSetup::DAStencil ||
           (setup.destination_alpha == HWDrawSetup::DAStencilOne && !readsTargets);
}

inline bool ClearsStencilToOne(const HWDrawSetup& setup, bool readsTargets)
{
    return setup.destination_alpha == HWDrawSetup::DAStencilOne && readsTargets;
}

// The depth-stencil state of a draw's first pass. A blend second pass
// draws the same pixels again, so it must find the depth and stencil the
// draw found: only the last pass writes them (a GREATER test would fail
// against the first pass's own depth, a one-write stencil mark would stop
// the second pass).
inline DepthStencilSelector FirstPassDepth(const HWDrawSetup& setup)
{
    DepthStencilSelector d = setup.depth;
    if (setup.blend_multi_pass.enable)
        d.zwe = d.date_one = 0;
    return d;
}

// Destination alpha by primitive ids: each draw call hands the pixel stage
// its first primitive's number, as the ids are compared over the whole draw.
inline bool TracksPrimitiveIds(const HWDrawSetup& setup)
{
    return setup.destination_alpha == HWDrawSetup::DAPrimIDTracking ||
           setup.destination_alpha == HWDrawSetup::DAFull;
}

// A draw's two alpha-test passes go piece by piece, the second right after
// the first over each piece: the GS tests and writes primitive by
// primitive, so a failing pixel meets only what the primitives before its
// own wrote (the first pass over every piece would put later primitives'
// depth under it). Through copies both passes of a piece read the same
// copies, and a draw of one copy interleaves too, else the second would
// meet the first pass's own writes (a destination alpha test its alpha).
inline bool InterleavesAlphaPass(const HWDrawSetup& setup, bool copies, bool secondOneBarrier)
{
    const HWDrawSetup::AlphaSecondPass& pass = setup.alpha_second_pass;
    return pass.enable && !setup.blend_multi_pass.enable && pass.require_full_barrier == setup.require_full_barrier &&
           (setup.require_full_barrier || (copies && setup.require_one_barrier && secondOneBarrier));
}

// The pixel constants of the alpha-test pass: the draw's, with its own
// alpha reference.
inline HWPixelConstants AlphaPassConstants(const HWDrawSetup& setup)
{
    HWPixelConstants c = setup.cb_ps;
    c.FogColor_AREF[3] = setup.alpha_second_pass.ps_aref;
    return c;
}

// The pixel stage reads the depth target.
inline bool DepthFeedback(const HWPixelShaderKey& ps)
{
    return ps.ztst >= 2 || ps.afail == 1 || ps.afail == 5 || ps.aa1 == 3;
}

// The pixel stage reads the colour target.
inline bool ColorFeedback(const HWPixelShaderKey& ps)
{
    const auto odd = [](uint32_t v) { return (v & 1) != 0; };
    const bool blendReadsTarget = (ps.blend_a || ps.blend_b || ps.blend_d) &&
                                  (odd(ps.blend_a) || odd(ps.blend_b) || odd(ps.blend_c) || odd(ps.blend_d));
    return ps.fbmask || ps.tex_is_fb || ps.date > 4 || ps.afail == 2 || ps.afail == 3 || ps.afail == 5 ||
           blendReadsTarget || (odd(ps.blend_c) && ps.a_masked);
}

// What an OpenGL program takes of a pixel-shader field.
enum class OpenGLUse : uint8_t {
    Field,
    Zero,  // the ordered views: in the key, but OpenGL has no such views
    None,  // the shader's own point sampling honours it on Direct3D 11 only
};

// One pixel-shader macro: the selector word, first bit and width of its
// field.
struct PixelMacro {
    const char* name;
    uint8_t word;
    uint8_t shift;
    uint8_t width;
    OpenGLUse openGL = OpenGLUse::Field;
};

// The pixel macros of both devices, in the order they are sent. The order is
// part of both shader caches' keys (the texts they digest): a change to it
// builds every cached shader once more.
inline constexpr PixelMacro kPixelMacros[] = {
    {"PS_FST", 0, 23, 1},
    {"PS_WMS", 0, 28, 2},
    {"PS_WMT", 0, 30, 2},
    {"PS_ADJS", 1, 0, 1},
    {"PS_ADJT", 1, 1, 1},
    {"PS_AEM_FMT", 0, 0, 2},
    {"PS_AEM", 0, 8, 1},
    {"PS_TFX", 0, 24, 3},
    {"PS_TCC", 0, 27, 1},
    {"PS_DATE", 0, 12, 3},
    {"PS_ATST", 0, 15, 3},
    {"PS_AFAIL", 0, 18, 3},
    {"PS_FOG", 0, 10, 1},
    {"PS_IIP", 0, 11, 1},
    {"PS_BLEND_HW", 1, 22, 3},
    {"PS_A_MASKED", 1, 25, 1},
    {"PS_FBA", 0, 9, 1},
    {"PS_FBMASK", 1, 12, 1},
    {"PS_LTF", 1, 2, 1},
    {"PS_TCOFFSETHACK", 2, 12, 1},
    {"PS_POINT_SAMPLER", 2, 18, 1, OpenGLUse::None},
    {"PS_REGION_RECT", 2, 19, 1},
    {"PS_SHUFFLE", 1, 3, 1},
    {"PS_SHUFFLE_SAME", 1, 4, 1},
    {"PS_PROCESS_BA", 1, 6, 2},
    {"PS_PROCESS_RG", 1, 8, 2},
    {"PS_SHUFFLE_ACROSS", 1, 10, 1},
    {"PS_READ16_SRC", 1, 5, 1},
    {"PS_WRITE_RG", 1, 11, 1},
    {"PS_CHANNEL_FETCH", 2, 4, 3},
    {"PS_TALES_OF_ABYSS_HLE", 2, 14, 1},
    {"PS_URBAN_CHAOS_HLE", 2, 13, 1},
    {"PS_DST_FMT", 0, 4, 2},
    {"PS_DEPTH_FMT", 0, 6, 2},
    {"PS_PAL_FMT", 0, 2, 2},
    {"PS_COLCLIP_HW", 1, 26, 1},
    {"PS_RTA_CORRECTION", 1, 27, 1},
    {"PS_RTA_SRC_CORRECTION", 1, 28, 1},
    {"PS_COLCLIP", 1, 29, 1},
    {"PS_BLEND_A", 1, 13, 2},
    {"PS_BLEND_B", 1, 15, 2},
    {"PS_BLEND_C", 1, 17, 2},
    {"PS_BLEND_D", 1, 19, 2},
    {"PS_BLEND_MIX", 1, 30, 2},
    {"PS_ROUND_INV", 2, 0, 1},
    {"PS_FIXED_ONE_A", 1, 21, 1},
    {"PS_PABE", 2, 1, 1},
    {"PS_DITHER", 2, 7, 2},
    {"PS_DITHER_ADJUST", 2, 9, 1},
    {"PS_ZCLAMP", 2, 10, 1},
    {"PS_ZFLOOR", 2, 11, 1},
    {"PS_SCANMSK", 2, 20, 2},
    {"PS_AUTOMATIC_LOD", 2, 16, 1},
    {"PS_MANUAL_LOD", 2, 17, 1},
    {"PS_TEX_IS_FB", 2, 15, 1},
    {"PS_NO_COLOR", 2, 2, 1},
    {"PS_NO_COLOR1", 2, 3, 1},
    {"PS_ZTST", 0, 21, 2},
    {"PS_AA1", 2, 22, 2},
    {"PS_ABE", 2, 24, 1},
    {"PS_ANISOTROPIC_FILTERING", 2, 25, 5},
    {"PS_ROV_COLOR", 2, 30, 1, OpenGLUse::Zero},
    {"PS_ROV_DEPTH", 3, 0, 2, OpenGLUse::Zero},
    {"PS_ZEXACT", 3, 2, 1},
    {"PS_ZINT", 3, 3, 2},
    {"PS_ZINT_WRITE", 3, 5, 1},
    {"PS_LINE_WALK", 3, 6, 1},
    {"PS_SPRITE_ROWS", 3, 7, 2},
    {"PS_SPAN_START", 3, 9, 1},
};
static_assert(std::size(kPixelMacros) == 69);

inline uint32_t FieldValue(const HWPixelShaderKey& k, const PixelMacro& m)
{
    return (k.w[m.word] >> m.shift) & ((1u << m.width) - 1);
}

// The object a selector map holds for key, made on first use. A failed
// build is kept too: one bad selector costs one attempt while the device
// lives.
template <typename Map, typename Make>
typename Map::mapped_type& FindOrAdd(Map& map, const typename Map::key_type& key, Make&& make)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.emplace(key, make()).first;
    return it->second;
}

// The colour-clip texture's area copied back into target, its colours
// clipped.
inline void ResolveColourClipInto(GSDevice& d, GSTexture* clip, const GSRect& area, GSTexture* target)
{
    d.ConvertRect(clip, Normalised(area, clip), target, Pixels(area), MakeConvertCopyWord(ShaderConvert::COLCLIP_RESOLVE),
                  false);
}

// The textures a draw takes from the pool for itself (the target copies,
// the primitive-id image), given back when the draw ends, however it ends.
struct DrawTemporaries {
    explicit DrawTemporaries(GSDevice& device) : d(device) {}
    DrawTemporaries(const DrawTemporaries&) = delete;
    DrawTemporaries& operator=(const DrawTemporaries&) = delete;
    ~DrawTemporaries()
    {
        for (GSTexture* t : {colourCopy, depthCopy, primId}) {
            if (t)
                d.ReturnToPool(t);
        }
    }

    GSDevice& d;
    GSTexture* colourCopy = nullptr;
    GSTexture* depthCopy = nullptr;
    GSTexture* primId = nullptr;
};

// The held colour-clip texture's area copied back into the colour target
// (when the draw has one), then given up.
inline void ReleaseColourClip(GSDevice& d, const GSRect& area, GSTexture* rt)
{
    // Normalised over the held texture itself; when the devices resolve it,
    // it is the colour target's size.
    if (rt)
        ResolveColourClipInto(d, d.colclipTarget, area, rt);
    d.ReturnToPool(d.colclipTarget);
    d.colclipTarget = nullptr;
}

// The colour-clip target before a draw: EarlyResolve copies the held one
// back first; a draw that uses it (the held one always) gets one made of
// the draw size and filled from the colour target. False, after the
// device's warning, when it cannot be made: the draw ends.
inline bool PrepareColourClip(GSDevice& d, HWDrawSetup& setup, int32_t width, int32_t height, bool rgba16,
                              const char* failure)
{
    GSTexture* const rt = setup.rt;
    if (d.colclipTarget) {
        if (setup.colclip_mode == HWDrawSetup::EarlyResolve) {
            ReleaseColourClip(d, setup.colclip_update_area, rt);
        } else {
            setup.ps.colclip_hw = 1;
        }
    }
    if (!setup.ps.colclip_hw || d.colclipTarget)
        return true;
    setup.colclip_update_area = setup.drawarea;
    d.colclipTarget = d.AcquireRenderTargetAux(
        width, height, rgba16 ? GSTexture::PixelFormat::ColorClip : GSTexture::PixelFormat::ColorHDR, false, false);
    if (!d.colclipTarget) {
        GSWarningPrintf("%s", failure);
        return false;
    }
    if (rt) {
        const GSRect area =
            setup.colclip_mode == HWDrawSetup::ConvertOnly ? GSRect{0, 0, rt->width, rt->height} : setup.drawarea;
        d.ConvertRect(rt, Normalised(area, rt), d.colclipTarget, Pixels(area),
                      MakeConvertCopyWord(ShaderConvert::COLCLIP_INIT), false);
    }
    return true;
}

// After a draw into the colour-clip target: its area grows by the draw's,
// and ResolveOnly or ConvertAndResolve copy it back and give it up.
inline void FinishColourClip(GSDevice& d, HWDrawSetup& setup, const GSTexture* colourTarget)
{
    if (!d.colclipTarget || colourTarget != d.colclipTarget)
        return;
    GSRect& area = setup.colclip_update_area;
    area = {std::min(area.x0, setup.drawarea.x0), std::min(area.y0, setup.drawarea.y0),
            std::max(area.x1, setup.drawarea.x1), std::max(area.y1, setup.drawarea.y1)};
    if (setup.colclip_mode != HWDrawSetup::ResolveOnly && setup.colclip_mode != HWDrawSetup::ConvertAndResolve)
        return;
    ReleaseColourClip(d, area, setup.rt);
}

} // namespace HWDrawHelpers
