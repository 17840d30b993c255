// The renderer's own GPU draws (one textured rectangle between cached
// textures, for the cache's moves and the per-game fixes), the test of a
// texture filled by the previous draw, and handing held textures back.
#include "GSRendererHW.h"

#include "GSLog.h"
#include "GSPsm.h"
#include "GSRegisterFields.h"
#include "Renderers/Common/GSDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Shared by every HLE draw and rewritten by each; only XY and UV are set.
GSDrawVertex g_hleQuad[4];
// Vertices 0 to 3 are top left, top right, bottom left and bottom right, so the two triangles
// share the edge from 1 to 2.
const uint16_t kHleQuadIndices[6] = {0, 1, 2, 2, 1, 3};

constexpr uint8_t kColorMaskAll = 0xF;

// These factors need a second colour output from the pixel shader; EndHLEHardwareDraw switches
// that output off when neither factor asks for it.
bool UsesSecondSource(uint8_t factor)
{
    return factor == BlendSelector::Src1Color || factor == BlendSelector::InvSrc1Color ||
           factor == BlendSelector::Src1Alpha || factor == BlendSelector::InvSrc1Alpha;
}

}  // namespace

// Fills the shared m_draw_setup with defaults and returns it by reference: the caller changes what
// it needs, then calls EndHLEHardwareDraw. A second call in between would overwrite the first.
// rect is left, top, right, bottom.
HWDrawSetup& GSRendererHW::PrepareHLEHardwareDraw(GSTexture* rt, GSTexture* ds, float rtScale, GSTexture* src,
                                                  float srcScale, const int32_t rect[4])
{
    HWDrawSetup& s = m_draw_setup;
    // The colour-clip fields after the draw's own keep their values.
    std::memset(static_cast<void*>(&s), 0, offsetof(HWDrawSetup, colclip_mode));

    for (int i = 0; i < 4; i++) {
        GSDrawVertex& v = g_hleQuad[i];
        // Bit 0 of i picks the right edge, bit 1 the bottom. Positions are sixteenths of a pixel
        // in 16 bits, so a coordinate of 4096 would wrap to 0.
        v.X = static_cast<uint16_t>(rect[(i & 1) ? 2 : 0] * 16);
        v.Y = static_cast<uint16_t>(rect[(i & 2) ? 3 : 1] * 16);
        // The texture position equals the target position, so by default the draw samples the
        // place it writes.
        v.UV = static_cast<uint32_t>(v.X) | (static_cast<uint32_t>(v.Y) << 16);
    }
    s.verts = g_hleQuad;
    s.indices = kHleQuadIndices;
    s.nverts = 4;
    s.nindices = 6;
    s.indices_per_prim = 3;
    s.topology = HWDrawSetup::Triangle;

    s.rt = rt;
    s.ds = ds;
    s.tex = src;
    const GSTexture* sized = rt ? rt : ds;
    const int32_t width = sized ? sized->width : 0, height = sized ? sized->height : 0;
    s.scissor = s.drawarea = {0, 0, width, height};

    s.colormask = kColorMaskAll;
    // The depth test passes everywhere, and depth is not written unless the caller sets zwe.
    s.depth.ztst = DepthStencilSelector::Always;
    s.vs.fst = 1;
    s.vs.iip = 1;
    s.vs.tme = src ? 1 : 0;
    s.ps.iip = 1;
    s.ps.fst = 1;
    s.ps.tcc = 1;
    // Decal takes the texel as it is; the quad sets no vertex colour to modulate with.
    s.ps.tfx = src ? kTfxDecal : kTfxNone;
    if (src) {
        // srcScale must not be 0. Dividing by it gives the unscaled size, which turns UV in
        // sixteenths into 0 to 1: for w 640, a UV of 160 gives 160 * 0.0625 / 640 = 0.015625, ten
        // texels in.
        const float w = static_cast<float>(src->width) / srcScale, h = static_cast<float>(src->height) / srcScale;
        s.cb_ps.WH[0] = w;
        s.cb_ps.WH[1] = h;
        s.cb_ps.WH[2] = static_cast<float>(src->width);
        s.cb_ps.WH[3] = static_cast<float>(src->height);
        s.cb_ps.STScale[0] = s.cb_ps.STScale[1] = 1.0f;
        s.cb_vs.texture_scale[0] = 0.0625f / w;
        s.cb_vs.texture_scale[1] = 0.0625f / h;
    }
    // Without a target there is nothing to scale to; a unit size keeps the
    // constants finite.
    const float fw = static_cast<float>(std::max(width, 1)), fh = static_cast<float>(std::max(height, 1));
    // Sixteenths become clip units, where the target is 2 wide: at rtScale 1 and width 640, x 640
    // is stored as 10240 and scales to 2.
    s.cb_vs.vertex_scale[0] = 2.0f * rtScale / (16.0f * fw);
    s.cb_vs.vertex_scale[1] = 2.0f * rtScale / (16.0f * fh);
    // A pixel is 2 / fw wide in clip units, so 1 / fw is half a pixel.
    s.cb_vs.vertex_offset[0] = 1.0f - 1.0f / fw;
    s.cb_vs.vertex_offset[1] = 1.0f - 1.0f / fh;
    return s;
}

void GSRendererHW::EndHLEHardwareDraw(bool forceCopy)
{
    HWDrawSetup& s = m_draw_setup;
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return;
    const GSDevice::Features& f = device->features;
    // A texture that is also a target of the same draw cannot simply be sampled. Ways without a
    // copy are tried first: reading the frame buffer, a device that can test and sample one depth
    // texture, then a barrier. Both depth ways need depth writes off. Whatever is left, or
    // forceCopy, gets a copy.
    GSTexture* hazard = s.tex && (s.tex == s.rt || s.tex == s.ds) ? s.tex : nullptr;
    bool copy = hazard != nullptr;
    bool readsFrame = false;
    if (hazard && !forceCopy) {
        if (hazard == s.rt) {
            // The shader reads the frame buffer instead of a texture.
            s.tex = nullptr;
            s.ps.tex_is_fb = 1;
            s.ps.no_color = 0;
            s.require_one_barrier = !f.framebufferFetch;
            copy = false;
            readsFrame = true;
        } else if (!s.depth.zwe && f.depthTestSample) {
            copy = false;
        } else if (!s.depth.zwe && f.textureBarrier) {
            s.tex_hazard = HWDrawSetup::HazardDepth;
            s.require_one_barrier = !f.framebufferFetch;
            copy = false;
        }
    }
    GSTexture* held = nullptr;
    if (copy) {
        // A failed allocation drops the whole draw, since going on would sample the bound target.
        held = device->AcquireTexture(hazard->width, hazard->height, 1, hazard->format);
        if (!held) {
            GSErrorPrintf("HW: Texture allocation failure in EndHLEHardwareDraw()");
            return;
        }
        // The same texels at the same place: the draw samples the copy where
        // it would have sampled the original.
        const GSRect area{std::clamp(s.drawarea.x0, 0, hazard->width), std::clamp(s.drawarea.y0, 0, hazard->height),
                          std::clamp(s.drawarea.x1, 0, hazard->width), std::clamp(s.drawarea.y1, 0, hazard->height)};
        if (!area.IsEmpty())
            device->CopyTextureRect(hazard, held, area, static_cast<uint32_t>(area.x0), static_cast<uint32_t>(area.y0));
        s.tex = held;
    }
    if (!readsFrame)
        s.ps.no_color = s.rt ? 0 : 1;
    s.ps.no_color1 = !s.blend.enable || !(UsesSecondSource(s.blend.src_factor) || UsesSecondSource(s.blend.dst_factor));
    // The copy is given back only after the draw that samples it has been handed to the device.
    device->ExecuteHardwareDraw(s);
    if (held)
        ReleaseHeldTexture(held);
}

bool GSRendererHW::TextureWasJustFilled(const GSRect& rect)
{
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
    const uint32_t tpsm = static_cast<uint32_t>(tex0.PSM);
    // The exponents are capped at 11 before the shift, so neither side exceeds 2048.
    const GSRect texture{0, 0, std::min(1 << std::min<uint32_t>(tex0.TW, 11), 2048),
                         std::min(1 << std::min<uint32_t>(tex0.TH, 11), 2048)};
    for (const GSTransferRecord& t : recentTransfers) {
        const uint32_t dpsm = static_cast<uint32_t>(t.bitbltbuf.DPSM);
        // Only transfers marked with the serial just before the current one count: at drawSerial
        // 8, those marked 7. The base must be equal; an overlap is not enough.
        if (t.drawSerial + 1 != drawSerial || t.bitbltbuf.DBP != tbp || !GSPsmReusable(dpsm, tpsm))
            continue;
        GSRect area = t.rect;
        // In another layout the same memory covers other texels, so the written rectangle is first
        // translated into the texture's layout; one that cannot be translated is passed over.
        if (!GSPsmSameLayout(dpsm, tpsm)) {
            const GSTextureCache::TranslationMemoValue v = textureCache->TranslateRectMemoised(
                {dpsm, tbp, static_cast<uint32_t>(t.bitbltbuf.DBW), t.rect, tpsm, tbp, tbw, texture});
            if (!v.found)
                continue;
            area = v.rect;
        }
        // One transfer has to cover rect alone; two that cover half each give false.
        if (rect.x0 >= area.x0 && rect.y0 >= area.y0 && rect.x1 <= area.x1 && rect.y1 <= area.y1)
            return true;
    }
    return false;
}
