// Draws that read what they write: a texture that is the render or depth
// target, and shader reads of the frame buffer. They get a copy, barriers
// between overlapping primitives, or rasterizer-ordered access to the targets.
#include "GSRendererHW.h"

#include "Assertions.h"
#include "GSActiveConfig.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace GSTestCode;

// Modes 0 and 1 are not named here: AxisSampleable lets them through without looking at the range.
constexpr uint32_t kClampRegion = 2, kRepeatRegion = 3;
// Bits of ps word 1 an ordered-access blend keeps: the texture and shuffle
// fields, fixed_one_a and the colour-clip and correction bits.
constexpr uint32_t kKeepWord1 = 0x00001FFFu | (1u << 21) | (0xFu << 26);

// True when the shader this key describes needs the pixel's current colour.
// ChooseOrderedPixelAccess asks it of the main pass and of the alpha second pass separately, as
// their keys can differ.
bool KeyReadsColour(const HWPixelShaderKey& k)
{
    // In the GS blend (A - B) * C + D, selector 1 is the destination, so bit 0 of the combined
    // selectors shows a read. A=0, B=1, C=0, D=1 gives 1 and reads; A=0, B=2, C=2, D=2 gives 2 and
    // does not. A, B and D all zero leave the source colour as it is, whatever C holds.
    const bool blendReadsCd = (k.blend_a != 0 || k.blend_b != 0 || k.blend_d != 0) &&
                              ((k.blend_a | k.blend_b | k.blend_c | k.blend_d) & 1);
    return k.fbmask || k.tex_is_fb || k.date == 5 || k.date == 6 || k.afail == 2 || k.afail == 3 || k.afail == 5 ||
           blendReadsCd || ((k.blend_c & 1) && k.a_masked);
}

// Counterpart of KeyReadsColour for depth. An afail of 5 counts in both: ApplyOrderedPixelAccess
// sets it for a failing pixel that writes RGB only while the draw writes depth, so old alpha and
// old depth must both survive.
bool KeyReadsDepth(const HWPixelShaderKey& k)
{
    return k.aa1 == 3 || k.ztst == 2 || k.ztst == 3 || k.afail == 1 || k.afail == 5;
}

// Whether the texels [lo, hi) stay inside what one wrap mode reaches.
bool AxisSampleable(uint64_t mode, uint32_t minv, uint32_t maxv, int32_t lo, int32_t hi)
{
    // In region repeat the minimum is a bit mask on the coordinate, so the range fits if the mask
    // keeps the low bits it needs. With hi = 256, n is 254 and need grows 1, 3, 7 up to 255: a
    // mask of 255 passes, 127 fails.
    if (mode == kRepeatRegion) {
        const int32_t n = hi - 2;
        if (n < 0)
            return minv & 1;
        if (n == 0)
            return true;
        uint32_t need = 1;
        while (need < static_cast<uint32_t>(n))
            need = need * 2 + 1;
        return (minv & need) == need;
    }
    // hi is exclusive while the register's maximum is inclusive, hence the + 1: limits 0 and 255
    // accept a range of 0 to 256.
    if (mode == kClampRegion)
        return lo >= static_cast<int32_t>(minv) && hi <= static_cast<int32_t>(maxv) + 1;
    return true;
}

}  // namespace

// Works by early exits, and their order matters: the shuffle cases answer before the wrap and
// one-to-one tests, which are therefore not applied to them. rect holds texels as x0, y0, x1, y1
// with exclusive ends, the form AxisSampleable expects.
bool GSRendererHW::CanSampleTargetDirectly(const GSTextureCache::Target& rt, const GSTextureCache::Source& source,
                                           const int32_t rect[4])
{
    if (ActiveGSConfig.BlendingAccuracy == 0)
        return false;
    const GSTextureCache::SourceRegion region{source.region};
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    // FBP counts pages and TBP0 counts blocks, 32 to a page, so FBP 0x46 matches TBP0 0x8C0. A
    // source region is accepted only if texture and frame start at the same address.
    if ((region.HasX() || region.HasY()) && frame.FBP * 32 != tex0.TBP0)
        return false;
    if (m_shuffle_batch_active)
        return true;
    const VertexTrace& vt = vertexTrace;
    if (m_texture_shuffle.kind != 0) {
        const float xr = region.HasX() ? static_cast<float>(region.MinX()) : 0.0f;
        const float yr = region.HasY() ? static_cast<float>(region.MinY()) : 0.0f;
        // A shuffle must read the row it writes, but may be up to 16 pixels off sideways, since it
        // moves channels between neighbouring columns. A minimum u of 8 against a minimum x of 0
        // passes; a v one row off does not.
        if (std::floor(yr + std::fabs(vt.min.uvq[1])) != std::floor(std::fabs(vt.min.xyzf[1])))
            return false;
        return std::fabs(std::floor(xr + std::fabs(vt.min.uvq[0])) - std::floor(std::fabs(vt.min.xyzf[0]))) <= 16.0f;
    }
    const bool disjoint = DrawIsDisjoint();
    // Without frame buffer reads, primitives that overlap could not see each other's output, so
    // only a disjoint draw may go on.
    if (!DeviceCanReadFramebuffer() && !disjoint)
        return false;
    const CLAMPRegister clamp(m_draw_ctx.CLAMP);
    if (!AxisSampleable(clamp.WMS, static_cast<uint32_t>(clamp.MINU), static_cast<uint32_t>(clamp.MAXU), rect[0], rect[2]) ||
        !AxisSampleable(clamp.WMT, static_cast<uint32_t>(clamp.MINV), static_cast<uint32_t>(clamp.MAXV), rect[1], rect[3]))
        return false;
    // Compares the bounds of coordinates and positions: x from 0 to 640 with u from 0.5 to 640.5
    // passes, u from 1 to 641 fails because the difference must stay below one.
    const bool oneToOne = std::fabs(vt.min.uvq[0] - vt.min.xyzf[0]) < 1.0f &&
                          std::fabs(vt.min.uvq[1] - vt.min.xyzf[1]) < 1.0f &&
                          std::fabs(vt.max.uvq[0] - vt.max.xyzf[0]) < 1.0f &&
                          std::fabs(vt.max.uvq[1] - vt.max.xyzf[1]) < 1.0f;
    if (disjoint || vt.primClass == GS_SPRITE_CLASS) {
        // Linear filtering mixes in neighbouring texels, which are other pixels of the target and
        // may already have been written.
        if (vt.filter & VertexTrace::kOptLinear)
            return false;
        const GSPixelFormatDesc& sf = GSLocalMemory::Format(source.Psm());
        // Indices narrower than the target's pixels, such as 8-bit ones in a 32-bit target, do not
        // line up with positions one to one, so that test is skipped for them.
        if (sf.paletteSize != 0 && sf.bpp < GSLocalMemory::Format(rt.Psm()).bpp)
            return true;
        return oneToOne;
    }
    // Triangles pass only when the mask protects all 24 colour bits, leaving just alpha to be
    // written.
    if (vt.primClass == GS_TRIANGLE_CLASS)
        return frame.FBMSK == 0x00FFFFFF && oneToOne;
    return false;
}

// Returns false only for a depth texture that cannot stay bound as it is; the setup is then left
// untouched and the caller has to supply another texture. On true, the hazard and barrier flags
// are already set where needed.
bool GSRendererHW::SetTextureHazard(const GSTextureCache::Target* rt, const GSTextureCache::Target* ds,
                                    bool oneBarrier)
{
    HWDrawSetup& cfg = m_draw_setup;
    auto barrier = [&] {
        // One barrier suffices when no primitive has to see an earlier one's result. Otherwise a
        // full barrier is requested, provided the device can read the frame buffer.
        if (oneBarrier || DrawIsDisjoint() || m_shuffle_batch_active)
            cfg.require_one_barrier = true;
        else
            (DeviceCanReadFramebuffer() ? cfg.require_full_barrier : cfg.require_one_barrier) = true;
    };
    if (!cfg.tex)
        return true;
    if (rt && cfg.tex == rt->texture) {
        cfg.tex_hazard = HWDrawSetup::HazardRT;
        barrier();
        return true;
    }
    if (ds && cfg.tex == ds->texture) {
        const GSDevice* device = GSGetCurrentDevice();
        const bool testAndSample = device && device->features.depthTestSample;
        const bool written = DepthReallyWritten();
        // Depth that is only tested can be sampled at the same time if the device supports it, and
        // falls through to true with no barrier. Lacking that, a frame buffer read with a barrier
        // serves. Depth the draw writes is refused in both cases.
        if (written || !testAndSample) {
            if (!written && DeviceCanReadFramebuffer()) {
                cfg.tex_hazard = HWDrawSetup::HazardDepth;
                barrier();
                return true;
            }
            return false;
        }
    }
    return true;
}

// Decides for each target whether the shader should load and store it itself, then leaves the
// rewriting to ApplyOrderedPixelAccess. The barrier flags must be set beforehand, as they are the
// measure of what could be saved.
void GSRendererHW::ChooseOrderedPixelAccess(const GSTextureCache::Target* rt, const GSTextureCache::Target* ds)
{
    HWDrawSetup& cfg = m_draw_setup;
    const GSDevice* device = GSGetCurrentDevice();
    if (!ActiveGSConfig.OrderedPixelAccess || !device || !device->features.rasterizerOrderedViews ||
        device->features.framebufferFetch)
        return;
    if (cfg.tex && ((rt && rt->texture == cfg.tex && !cfg.ps.tex_is_fb) || (ds && ds->texture == cfg.tex)))
        return;
    const bool colourWrite = rt && (cfg.colormask & 0xF);
    const bool depthWrite = ds && DepthReallyWritten();
    bool full = cfg.require_full_barrier;
    // Reads count only under a full barrier; a draw content with a single barrier gives no reason
    // to switch.
    bool colourNeed = full && KeyReadsColour(cfg.ps), depthNeed = full && KeyReadsDepth(cfg.ps);
    const HWDrawSetup::AlphaSecondPass& sp = cfg.alpha_second_pass;
    if (sp.enable && sp.require_full_barrier) {
        colourNeed |= KeyReadsColour(sp.ps);
        depthNeed |= KeyReadsDepth(sp.ps);
        full = true;
    }
    // A target that already has unordered access keeps asking for it, which avoids converting it
    // back and forth between draws.
    const bool rtUav = rt && rt->texture && rt->texture->HasUnorderedAccess();
    const bool dsUav = ds && ds->texture && (ds->texture->usage & GSTexture::UsageUnorderedAccess);
    bool colour = (colourWrite && colourNeed) || rtUav;
    bool depth = (depthWrite && depthNeed) || dsUav;
    // The two targets are settled together: depth access takes colour along, while colour access
    // leaves depth to the fixed-function test if the shader does not influence it.
    if (rt && ds && colour != depth) {
        if (depth) {
            colour = true;
        } else {
            // Depth may stay with the fixed-function test when nothing of the
            // shader depends on it.
            const HWPixelShaderKey& k = cfg.ps;
            const TESTRegister test(m_draw_ctx.TEST);
            const bool depthIndependent =
                k.ztst != 2 && k.ztst != 3 && k.afail != 1 && k.afail != 5 && k.aa1 != 3 &&
                (k.atst == 0 || k.afail != 0) && k.date == 0 && k.scanmsk == 0 && k.zclamp == 0 && k.zfloor == 0 &&
                !(test.ATE && (test.AFAIL == FbOnly || test.AFAIL == RgbOnly)) && !test.DATE && k.rov_depth != 1;
            depth = !depthIndependent;
        }
    }
    uint32_t batches = 1;
    if (full) {
        if (!drawLists.empty()) {
            batches = static_cast<uint32_t>(drawLists.size());
        } else {
            // The count goes in as 2, the threshold tested below; how many more batches there are
            // makes no difference.
            batches = 2;
            FindOverlappingPrimitives(false, false, 1.0f, &batches);
        }
    }
    // A new conversion has to replace at least two batches. Without a full barrier batches stays
    // 1, so only targets already converted pass.
    if (rtUav || dsUav || ((colour != rtUav || depth != dsUav) && batches >= 2))
        ApplyOrderedPixelAccess(colour, depth);
}

// Moves into the shader what fixed-function hardware would do around it: depth test, channel mask,
// blend and alpha-test outcome. Shader stores bypass those stages, so each one left behind would
// have no effect.
void GSRendererHW::ApplyOrderedPixelAccess(bool colour, bool depth)
{
    HWDrawSetup& cfg = m_draw_setup;
    HWPixelShaderKey& ps = cfg.ps;
    const TESTRegister test(m_draw_ctx.TEST);
    if (depth) {
        // The fixed test must let every pixel through, since the shader now decides. rov_depth is
        // 1 when depth is also stored and 2 when it is only tested.
        cfg.depth = DepthStencilSelector();
        cfg.depth.ztst = DepthStencilSelector::Always;
        ps.rov_depth = DepthReallyWritten() ? 1 : 2;
        if (test.ZTE && (test.ZTST == ZGequal || test.ZTST == ZGreater))
            ps.ztst = static_cast<uint32_t>(test.ZTST);
    }
    if (!colour) {
        cfg.require_one_barrier = cfg.require_full_barrier = false;
        return;
    }
    const uint8_t channels = cfg.colormask & 0xF;
    if (channels != 0 && channels != 0xF) {
        // FbMask may hold stale values while fbmask is off, so it is cleared before channels are
        // added. A colormask of 0x7 then sets FbMask[3] to 0xFF, which keeps the old alpha.
        if (!ps.fbmask)
            std::fill(std::begin(cfg.cb_ps.FbMask), std::end(cfg.cb_ps.FbMask), 0);
        for (int i = 0; i < 4; i++)
            if (!(channels & (1u << i)))
                cfg.cb_ps.FbMask[i] |= 0xFF;
        ps.fbmask = 1;
    }
    // The whole blend moves into the shader, which sees the destination.
    if (cfg.blend.enable || cfg.blend_multi_pass.enable || ps.blend_a || ps.blend_b || ps.blend_d) {
        // Clearing comes first so that the fields set below survive it. The selectors are packed
        // two bits each from A upwards: 0x44 unpacks to A=0, B=1, C=0, D=1.
        ps.w[1] &= kKeepWord1;
        ps.blend_a = m_blend_selectors & 3;
        ps.blend_b = (m_blend_selectors >> 2) & 3;
        ps.blend_c = (m_blend_selectors >> 4) & 3;
        ps.blend_d = (m_blend_selectors >> 6) & 3;
        // A fixed factor of 128 stands for 1.0.
        if (ps.blend_c == kBlendFix)
            cfg.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(m_blend_fix) / 128.0f;
        cfg.blend = BlendSelector();
        cfg.blend_multi_pass = HWDrawSetup::BlendMultiPass{};
        ps.round_inv = 0;
        ps.no_color1 = 1;
    }
    if (ps.dither)
        ps.dither_adjust = 0;
    MoveDestinationAlphaIntoShader();
    if (ps.colclip_hw) {
        ps.colclip_hw = 0;
        ps.colclip = 1;
        const GSDevice* device = GSGetCurrentDevice();
        // The blend plan that asked for the clip texture resolved a held one
        // of another size into its target first, so the early resolve here
        // maps the held texture's pixels onto the target's one to one.
        const GSTexture* held = device ? device->colclipTarget : nullptr;
        if (ColclipHeldOtherSize(held, cfg.rt))
            ReportAssertionFailure("GS/Renderers/HW/GSRendererHW", __LINE__, "GSRendererHW::ApplyOrderedPixelAccess",
                                   "Held colour-clip texture is not the render target's size.");
        cfg.colclip_mode = held ? HWDrawSetup::EarlyResolve : HWDrawSetup::NoModify;
    }
    bool allBlend = true;
    // PABE blends only pixels whose source alpha has its top bit set. The range must be computed
    // before alphaMin is read: a minimum of 128 means every pixel blends and the shader check can
    // go, a minimum of 100 keeps it.
    if (drawnEnv.PABE & 1) {
        EnsureSourceAlphaRange();
        allBlend = vertexTrace.alphaMin > 127;
    }
    if (!cfg.blend.enable && !cfg.blend_multi_pass.enable && ps.blend_a == 0 && ps.blend_b == 0 && ps.blend_d == 0)
        allBlend = true;
    if (!allBlend)
        ps.pabe = 1;
    // The shader can choose per pixel what to store, so passing and failing pixels share one pass
    // and the second pass is reset.
    if (test.ATE && m_alpha_test_mode != kAlphaTestDiscard) {
        m_alpha_test_mode = kAlphaTestOnePass;
        int32_t code = 0;
        float ref = 0.0f;
        MapAlphaTest(static_cast<uint32_t>(test.ATST), static_cast<uint8_t>(test.AREF), false, code, ref);
        ps.atst = static_cast<uint32_t>(code);
        if (code != 0)
            cfg.cb_ps.FogColor_AREF[3] = ref;
        ps.afail = (test.AFAIL == RgbOnly && DepthReallyWritten()) ? 5 : static_cast<uint32_t>(test.AFAIL);
        if (cfg.alpha_second_pass.enable) {
            HWDrawSetup::AlphaSecondPass& sp = cfg.alpha_second_pass;
            sp.ps = HWPixelShaderKey();
            sp.flags = 0;
            sp.colormask = 0xF;
            sp.dss = DepthStencilSelector();
            sp.ps_aref = 0.0f;
        }
    }
    // Ordered access already makes overlapping pixels wait for each other, so the barriers are
    // dropped.
    ps.rov_color = 1;
    cfg.require_one_barrier = cfg.require_full_barrier = false;
}

// Runs on the final rov flags, so it belongs after ChooseOrderedPixelAccess. Depth is converted in
// both directions, colour only towards unordered access.
void GSRendererHW::EnsureTargetUsage(GSTextureCache::Target* rt, GSTextureCache::Target* ds)
{
    const HWDrawSetup& cfg = m_draw_setup;
    if (ds && cfg.ds) {
        const bool rov = cfg.ps.rov_depth != 0;
        if ((rov && !cfg.ds->HasUnorderedAccess()) || (!rov && !cfg.ds->IsDepthStencil()))
            ConvertTargetUsage(*ds, rov);
    }
    if (rt && cfg.rt && cfg.ps.rov_color && !cfg.rt->HasUnorderedAccess())
        ConvertTargetUsage(*rt, true);
}

// Swaps the texture for one of equal size with the other usage. If none can be acquired, target
// and setup keep the old one.
void GSRendererHW::ConvertTargetUsage(GSTextureCache::Target& t, bool unorderedAccess)
{
    HWDrawSetup& cfg = m_draw_setup;
    GSDevice* device = GSGetCurrentDevice();
    const bool depthTarget = t.kind == 1;
    GSTexture* old = depthTarget ? cfg.ds : cfg.rt;
    if (!device || !old)
        return;
    constexpr uint8_t kTargetUsage = 6, kUnorderedTargetUsage = 14;
    const std::pair<int32_t, int32_t> size{old->width, old->height};
    GSTexture* fresh;
    if (depthTarget && unorderedAccess)
        fresh = device->AcquireBySizePair(kUnorderedTargetUsage, size, 1, GSTexture::PixelFormat::DepthColor, false, false);
    else if (depthTarget)
        fresh = device->AcquireDepthStencilBySizePair(size, false);
    else
        fresh = device->AcquireBySizePair(unorderedAccess ? kUnorderedTargetUsage : kTargetUsage, size, 1,
                                          GSTexture::PixelFormat::Color, false, false);
    if (!fresh)
        return;
    // Only valid contents are worth a copy. A pending clear is handed on as a clear, and in any
    // other state the new texture is marked as having no usable contents.
    switch (old->state) {
    case GSTexture::ContentState::Valid:
        device->CopyConvertingFormatsWhole(old, fresh, false, 32, 32);
        perf.Add(GSPerfCounters::TextureCopies, 1);
        break;
    case GSTexture::ContentState::Cleared:
        if (depthTarget)
            GSDevice::SetPendingClearDepth(fresh, old->clearDepth);
        else
            GSDevice::SetPendingClearColor(fresh, old->clearColor);
        break;
    default:
        GSDevice::SetContentsDirty(fresh);
        break;
    }
    // The setup may be drawing to a temporary texture instead of the target's own; then the
    // cache's temporary is replaced and the target stays as it is. The old texture goes back to
    // the pool last, after its contents and pointer have been used.
    if (old == t.texture)
        t.texture = fresh;
    else if (g_texture_cache)
        g_texture_cache->SetTemporaryTexture(fresh);
    (depthTarget ? cfg.ds : cfg.rt) = fresh;
    device->ReturnToPool(old);
}

// Reduces the requested barriers to what the device offers and the draw needs, and builds the draw
// list only if a full barrier remains.
void GSRendererHW::FinalizeBarriers(const GSTextureCache::Target* rt)
{
    HWDrawSetup& cfg = m_draw_setup;
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    // Framebuffer fetch orders colour, not the Z_32 words' image stores, nor
    // a draw's two alpha-test passes: they go piece by piece, the second
    // right after the first, so that a primitive's failing pixels come
    // before the later primitives' passing ones.
    const bool twoPasses =
        m_alpha_test_mode >= kAlphaTestDepthSecondPass && m_alpha_test_mode <= kAlphaTestInvertedSecondPass;
    if (f.framebufferFetch && !(f.depthFeedback && KeyReadsDepth(cfg.ps)) && !cfg.ps.zint &&
        !(twoPasses && cfg.require_full_barrier && f.textureBarrier))
        cfg.require_one_barrier = cfg.require_full_barrier = false;
    if (!(f.textureBarrier || f.framebufferCopy)) {
        cfg.require_full_barrier = false;
        return;
    }
    // One barrier before the draw is enough when no primitive reads another's output.
    if (cfg.require_full_barrier && (DrawIsDisjoint() || cfg.ps.shuffle || m_shuffle_batch_active)) {
        cfg.require_one_barrier = true;
        cfg.require_full_barrier = false;
    }
    if (!cfg.require_full_barrier)
        return;
    // Lists found earlier for this draw are reused.
    if (drawLists.empty())
        FindOverlappingPrimitives(true, f.framebufferCopy && !f.textureBarrier, rt ? rt->scale : 1.0f, nullptr);
    m_draw_list_wide.assign(drawLists.begin(), drawLists.end());
    // The setup only points at these member vectors, so they must not change until the draw has
    // been submitted.
    cfg.drawlist = &m_draw_list_wide;
    cfg.drawlist_bbox = &primitiveBoxes;
}
