// The draw configuration of the hardware draw path: HWDrawSetup filled from
// the chosen targets and source through the emulation set-ups, in the order
// they depend on each other, then handed to the device (or kept for a
// channel-shuffle batch).
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPsm.h"
#include "GSRegisterFields.h"
#include "GSRendererHWSelection.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace hwselect;

namespace {

constexpr int32_t kWholeTargetSide = 1024;

bool IsDepthTexture(const GSTexture* t)
{
    return t && (t->format == GSTexture::PixelFormat::DepthStencil || t->format == GSTexture::PixelFormat::DepthColor);
}

// A raw read wraps its integer texels in the shader, over the GS texture
// and not the target texture it lies in (which may be larger): CLAMP is the
// region clamp to 0..2^TW - 1, REPEAT the region repeat by that mask.
void SetRawReadWrap(HWDrawSetup& cfg, const TEX0Register& tex0, const CLAMPRegister& clamp)
{
    const uint32_t wrap[2] = {static_cast<uint32_t>(clamp.WMS), static_cast<uint32_t>(clamp.WMT)};
    const uint32_t log2[2] = {static_cast<uint32_t>(tex0.TW), static_cast<uint32_t>(tex0.TH)};
    uint32_t modes[2] = {wrap[0], wrap[1]};
    for (int a = 0; a < 2; a++) {
        if (GSWrapIsRegion(wrap[a]))
            continue;
        const uint32_t last = (1u << std::min<uint32_t>(log2[a], 11)) - 1;
        const bool repeat = wrap[a] == kWrapRepeat;
        modes[a] = repeat ? kWrapRegionRepeat : kWrapRegionClamp;
        cfg.cb_ps.MinMax[a] = std::bit_cast<float>(repeat ? last : 0u);
        cfg.cb_ps.MinMax[a + 2] = std::bit_cast<float>(repeat ? 0u : last);
    }
    cfg.ps.wms = modes[0];
    cfg.ps.wmt = modes[1];
}

// The alpha expansion values the shader gives a texel without alpha, in
// the 0-1 units it reads channels in.
void SetExpansionAlphas(HWDrawSetup& cfg, const TEXARegister& texa)
{
    cfg.cb_ps.TA_MaxDepth_Af[0] = static_cast<float>(texa.TA0) / 255.0f;
    cfg.cb_ps.TA_MaxDepth_Af[1] = static_cast<float>(texa.TA1) / 255.0f;
}

// The formats of a source taken from a target: alpha expansion, palette,
// and raw reads of depth bits.
void ConfigureTargetSourceFormat(HWDrawSetup& cfg, const TEX0Register& tex0, uint32_t srcPsm, const TEXARegister& texa,
                                 const CLAMPRegister& clamp)
{
    HWPixelShaderKey& ps = cfg.ps;
    const GSPixelFormatDesc& tf = Fmt(tex0.PSM);
    ps.aem_fmt = std::min<uint32_t>(tf.formatClass, 2);
    ps.aem = texa.AEM;
    if (ps.aem_fmt != 0)
        SetExpansionAlphas(cfg, texa);
    if (cfg.pal)
        ps.pal_fmt = tex0.PSM == PSM_P_4HH ? 2 : tex0.PSM == PSM_P_4HL ? 1 : 3;
    // Raw reads by the depth format: the texture's own, or the one the
    // source took for a colour format over a depth target, or for a palette
    // format there (its index bits in the top byte of the 32-bit value; over
    // a 16-bit target it comes from GS memory). The bits are read where the
    // texel lies.
    const GSPixelFormatDesc& sf = Fmt(srcPsm);
    if (tf.isDepth)
        ps.depth_fmt = tf.bpp == 16 ? 2 : 1;
    else if (sf.isDepth)
        ps.depth_fmt = sf.bpp == 16 ? 2 : 1;
    else if (cfg.pal && IsDepthTexture(cfg.tex))
        ps.depth_fmt = 1;
    if (ps.depth_fmt != 0)
        SetRawReadWrap(cfg, tex0, clamp);
}

GSRect ScaledClamped(const GSRect& r, float s, int32_t w, int32_t h)
{
    return {std::clamp(static_cast<int32_t>(static_cast<float>(r.x0) * s), 0, w),
            std::clamp(static_cast<int32_t>(static_cast<float>(r.y0) * s), 0, h),
            std::clamp(static_cast<int32_t>(static_cast<float>(r.x1) * s), 0, w),
            std::clamp(static_cast<int32_t>(static_cast<float>(r.y1) * s), 0, h)};
}

GSRect Grown(const GSRect& r, int32_t by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// The sizes texture coordinates count in, unscaled (in and out) and scaled:
// the sampled texture's, but the shader repeats a coordinate over the size it
// is counted in, and on a repeating axis of a region inside a target that is
// the region, the texture the target holds, not the whole target texture (a
// target a move made taller, or one shorter than the texture). A region
// repeat masks texels of the GS texture, `gsSize`: ST wraps over that, as a
// region from the clamp may be narrower.
void CoordinateSizes(const GSTexture* tex, const GSTextureCache::Source& src, bool regionRect, const uint32_t wrap[2],
                     const int32_t gsSize[2], float scale, int32_t unscaled[2], float scaled[2])
{
    scaled[0] = static_cast<float>(tex ? tex->width : std::max(1, static_cast<int32_t>(unscaled[0] * scale)));
    scaled[1] = static_cast<float>(tex ? tex->height : std::max(1, static_cast<int32_t>(unscaled[1] * scale)));
    if (!regionRect)
        return;
    const GSRect rr = src.RegionRect(src.unscaledSize[0], src.unscaledSize[1]);
    const int32_t extent[2] = {rr.Width(), rr.Height()};
    for (int a = 0; a < 2; a++) {
        const int32_t size = wrap[a] == kWrapRepeat ? extent[a] : wrap[a] == kWrapRegionRepeat ? gsSize[a] : 0;
        if (size > 0) {
            unscaled[a] = size;
            scaled[a] = static_cast<float>(size) * scale;
        }
    }
}

// The vertex stage's scale of texture coordinates. UV counts texels of
// level 0: a draw from `level` reads texel U >> level of a source that holds
// that level at its own size, `size`. ST reaches the scale only in the raw
// reads of a depth source (`rawSt`), as texels: S x 2^TW, whatever the size
// of the target shared whole (one taller than the texture read row T x its
// own rows).
void SetTextureScale(HWVertexConstants& vs, int32_t level, bool rawSt, const float size[2], const int32_t gsSize[2])
{
    for (int a = 0; a < 2; a++) {
        const float texels = rawSt ? static_cast<float>(gsSize[a]) : size[a] * static_cast<float>(1 << level);
        vs.texture_scale[a] = (1.0f / 16.0f) / texels;
    }
}

// A walked line's UV from the GS's texels into the vertex stage's units. An
// offset moves UV or ST off the GS's texels: those draws keep the band's
// (WalkUV 0). Bilinear without levels, the GS steps from its taps' centres,
// half a texel back: the scale is negated. ST goes into the GS's 16.16
// texels, as the software rasterizer scales it: the scale is the GS
// texture's size.
void SetWalkUV(const HWVertexConstants& vs, const TEX0Register& tex0, bool fst, bool halfTexelBack,
               HWPixelConstants& ps)
{
    if (vs.texture_offset[0] != 0.0f || vs.texture_offset[1] != 0.0f)
        return;
    if (!fst) {
        ps.WalkUV[0] = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 15));
        ps.WalkUV[1] = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 15));
        return;
    }
    const float sign = halfTexelBack ? -16.0f : 16.0f;
    ps.WalkUV[0] = sign * vs.texture_scale[0];
    ps.WalkUV[1] = sign * vs.texture_scale[1];
}

}  // namespace

void GSRendererHW::RewriteShuffleBatchDraw(GSTextureCache::Target* rt, const GSTextureCache::Source& source)
{
    const GSConfig& cfg = ActiveGSConfig;
    const GSTextureCache::Target* st = source.target;
    FRAMERegister frame(m_draw_ctx.FRAME);
    const CLAMPRegister clamp(m_draw_ctx.CLAMP);
    const GSPixelFormatDesc& ff = Fmt(frame.PSM);
    const GSRect r = DrawRectangle();
    const bool rtDepth = rt && rt->texture && rt->texture->IsDepthStencil();
    const bool agree = !(IsDepthTexture(source.texture) && !ff.isDepth) && !(rt && (ff.isDepth != 0) != rtDepth);
    const bool onePage = ff.pageSize[1] >= r.Height() && r.Width() <= ff.pageSize[0];
    m_shuffle_batch_multi_page = !(onePage && cfg.TextureInsideTargetLevel && agree);
    const bool hle = ShuffleBatchHasHle();
    const bool simple = !cfg.TextureInsideTargetLevel || hle || !rt ||
                        (st && rt->TEX0.TBW == st->TEX0.TBW && !m_target_offset_applied &&
                         (!agree || NextDrawContinuesPage()));
    const int32_t tsize[2] = {kWholeTargetSide, kWholeTargetSide};
    if (!simple) {
        const uint32_t tbw = std::max<uint32_t>(static_cast<uint32_t>(rt->TEX0.TBW), 1);
        const int32_t q = std::max(0, r.x0 / ff.pageSize[0] + (r.y0 / ff.pageSize[1]) * static_cast<int32_t>(tbw));
        const bool onePageClamp = (clamp.WMS == kWrapRegionRepeat && clamp.MAXU) ||
                                  (clamp.WMT == kWrapRegionRepeat && clamp.MAXV);
        if (rt->BaseBlock() == frame.FBP * 32 && !onePageClamp) {
            frame.FBP = (frame.FBP + static_cast<uint32_t>(q)) % kGSPageCount;
            m_draw_ctx.FRAME = frame.u64;
        }
        m_target_offset_applied = m_target_offset_applied || q >= 1;
        if (!(indexQueue->count < 65 && !NextDrawContinuesPage() && clamp.WMT == kWrapRegionRepeat)) {
            const int32_t x0 = r.x0 - r.x0 % ff.pageSize[0];
            const GSRect scissor{context->pixelScissor[0], context->pixelScissor[1], context->pixelScissor[2],
                                 context->pixelScissor[3]};
            // Positions start at the page edge, texture coordinates where the draw does.
            ReplaceDrawWithSprite({x0, r.y0, r.x1, r.y1}, {r.x0, r.y0, r.x1, r.y1}, tsize, scissor);
        }
        // The rows the run reaches from the target's base to the frame.
        const int32_t pages = static_cast<int32_t>((frame.FBP * 32 - rt->BaseBlock()) & 0x3FFF) / 32;
        int32_t bottom = (pages / static_cast<int32_t>(tbw) + 1) * ff.pageSize[1];
        if (NextDrawContinuesPage())
            bottom += ff.pageSize[1];
        GSRect valid = rt->valid;
        valid.y1 = std::max(valid.y1, bottom);
        rt->ExtendValidRect(valid, true);
        m_shuffle_batch_whole = true;
    } else {
        const GSRect whole{0, 0, kWholeTargetSide, kWholeTargetSide};
        ReplaceDrawWithRect(whole, tsize);
        if (!m_shuffle_batch_multi_page && !hle)
            SetShuffleBatchPages(rt, st, rt && rt->lastDraw >= drawSerial);
        m_shuffle_batch_whole = false;
    }
    vertexTrace.primClass = kPrimClassSprite;
    m_draw_setup.cb_ps.ChannelShuffleOffset[0] = m_draw_setup.cb_ps.ChannelShuffleOffset[1] = 0.0f;
}

void GSRendererHW::IssueHardwareDraw()
{
    DumpDrawConfig();
    if (GSDevice* device = GSGetCurrentDevice()) {
        device->ExecuteHardwareDraw(m_draw_setup);
    }
}

GSTexture* GSRendererHW::MakeHazardCopy(const GSTextureCache::Source& source, const GSRect& area)
{
    m_hazard_copy_native = false;
    GSDevice* device = GSGetCurrentDevice();
    GSTexture* from = source.texture;
    if (!device || !from || area.IsEmpty())
        return nullptr;
    const float s = source.scale;
    // Native-aligned half-pixel offsets read an integer-scaled target through
    // the filtered downsample, at scale 1.
    const bool filtered = s >= 1.0f && s == std::floor(s) && !IsDepthTexture(from) && ActiveGSConfig.HalfPixelMode == 4;
    const int32_t w = filtered ? source.unscaledSize[0]
                               : static_cast<int32_t>(std::ceil(s * static_cast<float>(source.unscaledSize[0])));
    const int32_t h = filtered ? source.unscaledSize[1]
                               : static_cast<int32_t>(std::ceil(s * static_cast<float>(source.unscaledSize[1])));
    // The copy keeps the source's layout so the draw samples it unchanged.
    GSTexture* copy = w > 0 && h > 0 ? device->AcquireLikeWithSizePair(from, {w, h},
                                                                       (from->usage & GSTexture::UsageRenderTarget) != 0,
                                                                       true)
                                     : nullptr;
    if (!copy) {
        GSErrorPrintf("HW: Failed to allocate %dx%d texture for hazard copy", w, h);
        return nullptr;
    }
    const GSRect g = Intersect(Grown(area, 1), {0, 0, source.unscaledSize[0], source.unscaledSize[1]});
    if (filtered) {
        const uint32_t factor = static_cast<uint32_t>(s);
        const int32_t clampMin[2] = {static_cast<int32_t>(factor), static_cast<int32_t>(factor)};
        device->DownsampleTextureFiltered(from, copy, factor, clampMin,
                                          {static_cast<float>(g.x0), static_cast<float>(g.y0), static_cast<float>(g.x1),
                                           static_cast<float>(g.y1)});
        m_hazard_copy_native = true;
        return copy;
    }
    const float fw = static_cast<float>(from->width), fh = static_cast<float>(from->height);
    const GSRectF dst{static_cast<float>(g.x0) * s, static_cast<float>(g.y0) * s, static_cast<float>(g.x1) * s,
                      static_cast<float>(g.y1) * s};
    device->CopyConvertingFormats(from, {dst.x0 / fw, dst.y0 / fh, dst.x1 / fw, dst.y1 / fh}, copy, dst, false, 32, 32);
    return copy;
}

GSRendererHW::PixelOffset GSRendererHW::DrawPageOffsetPixels(const GSTextureCache::Target* rt) const
{
    PixelOffset o{0, 0};
    if (rt && m_target_offset_applied)
        PageOffsetPixels(m_target_page_offset, static_cast<uint32_t>(rt->TEX0.TBW),
                         static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM), o.dx, o.dy);
    return o;
}

int32_t GSRendererHW::ShuffleBatchPageOffset() const
{
    return (static_cast<int32_t>(m_shuffle_batch_texture_block) - static_cast<int32_t>(m_shuffle_batch_frame_block)) /
           32;
}

int32_t GSRendererHW::DrawTexturePageOffset() const
{
    const int32_t fb = static_cast<int32_t>(FRAMERegister(m_draw_ctx.FRAME).FBP) * 32;
    return (static_cast<int32_t>(TEX0Register(m_draw_ctx.TEX0).TBP0) - fb) / 32;
}

bool GSRendererHW::DrawOnItsTexturePage() const
{
    const GSPixelFormatDesc& ff = Fmt(FRAMERegister(m_draw_ctx.FRAME).PSM);
    const GSPixelFormatDesc& tf = Fmt(TEX0Register(m_draw_ctx.TEX0).PSM);
    const GSRect r = DrawRectangle();
    const int32_t u = static_cast<int32_t>(vertexTrace.min.uvq[0]), v = static_cast<int32_t>(vertexTrace.min.uvq[1]);
    return r.x0 / ff.pageSize[0] == u / tf.pageSize[0] && r.y0 / ff.pageSize[1] == v / tf.pageSize[1];
}

GSRendererHW::PixelOffset GSRendererHW::ShuffleTexturePlace(const GSTextureCache::Target& rt, const TEX0Register& tex0,
                                                           const CLAMPRegister& clamp) const
{
    const GSPixelFormatDesc& tf = Fmt(tex0.PSM);
    const GSPixelFormatDesc& ff = Fmt(FRAMERegister(m_draw_ctx.FRAME).PSM);
    const GSPixelFormatDesc& rf = Fmt(rt.Psm());
    int32_t pages = (static_cast<int32_t>(tex0.TBP0) - static_cast<int32_t>(rt.BaseBlock())) / 32;
    if (clamp.WMS == kWrapRegionRepeat)
        pages += static_cast<int32_t>(clamp.MAXU) / tf.pageSize[0];
    if (clamp.WMT == kWrapRegionRepeat)
        pages += static_cast<int32_t>(clamp.MAXV) / tf.pageSize[1];
    const int32_t tbw = std::max<int32_t>(static_cast<int32_t>(rt.TEX0.TBW), 1);
    const int32_t u = static_cast<int32_t>(vertexTrace.min.uvq[0]), v = static_cast<int32_t>(vertexTrace.min.uvq[1]);
    return {(pages % tbw) * rf.pageSize[0] + (u / tf.pageSize[0]) * ff.pageSize[0],
            (pages / tbw) * rf.pageSize[1] + (v / tf.pageSize[1]) * ff.pageSize[1]};
}

bool GSRendererHW::ConfigureAndIssueDraw(DrawSelection& sel)
{
    const GSConfig& gcfg = ActiveGSConfig;
    HWDrawSetup& cfg = m_draw_setup;
    HWPixelShaderKey& ps = cfg.ps;
    GSTextureCache::Target* rt = sel.rt;
    GSTextureCache::Target* ds = sel.ds;
    GSTextureCache::Source* src = m_texture_sampled ? sel.source : nullptr;
    GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features features = device ? device->features : GSDevice::Features{};
    ReleaseDrawTemporaries();

    // Reset and targets. The colour-clip bookkeeping belongs to the device
    // across draws.
    const HWDrawSetup::ColclipMode colclipMode = cfg.colclip_mode;
    const uint64_t colclipFrame = cfg.colclip_frame;
    const GSRect colclipArea = cfg.colclip_update_area;
    cfg.Clear();
    cfg.colclip_mode = colclipMode;
    cfg.colclip_frame = colclipFrame;
    cfg.colclip_update_area = colclipArea;
    ps.scanmsk = static_cast<uint32_t>(drawnEnv.SCANMSK & 3);
    cfg.rt = rt ? rt->texture : nullptr;
    cfg.ds = m_temp_depth_active ? textureCache->TemporaryTexture() : (ds ? ds->texture : nullptr);
    SetupDepth(ds);
    const bool batch = m_shuffle_batch_active && src && src->fromTarget && src->target;
    if (batch) {
        SelectShuffleChannel(*src);
        cfg.tex = src->target->texture;
        RewriteShuffleBatchDraw(rt, *src);
    }

    // Primitive and alpha preparation.
    MergeSprites(src);
    primitiveOverlap = ClassifyPrimitiveOverlap(false);
    SetupAA1();
    if (rt) {
        SelectChannelVariant(rt, src);
        if (indexQueue->count == 0)
            return false;
    }
    const FRAMERegister frame(m_draw_ctx.FRAME);
    TESTRegister test(m_draw_ctx.TEST);
    const PRIMRegister prim(drawnEnv.PRIM);
    DateEmulationPlan plan;
    plan.enabled = rt && test.DATE && frame.PSM != PSM_C_24;
    if (DateFromTargetAlpha(plan, rt))
        return false;
    if (test.ATE) {
        const uint32_t mask = Fmt(frame.PSM).bpp == 16 ? 0xFF070707u : 0xFF000000u;
        // Pixels failing to FB_ONLY or RGB_ONLY still blend, by As or, under
        // PABE, as As decides (an AA1 draw blends without ABE too, by its
        // coverage).
        // And failing to FB_ONLY they write their alpha: the range the
        // target takes is all of it.
        const bool writesFailingAlpha = test.AFAIL == kAfailFbOnly &&
                                        (Fmt(frame.PSM).frameBitMask & ~static_cast<uint32_t>(frame.FBMSK) & 0xFF000000u);
        const bool keepsRange = writesFailingAlpha ||
                                ((test.AFAIL == kAfailFbOnly || test.AFAIL == kAfailRgbOnly) &&
                                 DrawBlends() &&
                                 (mask | frame.FBMSK) != 0xFFFFFFFFu &&
                                 (BlendUsesSourceAlpha() || BlendUsesCoverageAlpha() || (drawnEnv.PABE & 1)));
        if (!keepsRange)
            NarrowAlphaRangeByTest(static_cast<int32_t>(test.ATST), static_cast<int32_t>(test.AREF));
    }
    int32_t rtAlphaMin = 0, rtAlphaMax = 255, writtenMin = 0, writtenMax = 255;
    ComputeAlphaRanges(rt, ds, rtAlphaMin, rtAlphaMax, writtenMin, writtenMax);
    ChooseDateMode(plan, rt, rtAlphaMin, rtAlphaMax);
    if (ps.dst_fmt == 2 && gcfg.DitheringLevel) {
        ps.dither = static_cast<uint32_t>(drawnEnv.DTHE & 1);
    } else {
        ps.dither = 0;
        if (ps.dst_fmt == 1)
            cfg.colormask &= ~8u;
    }
    const bool sharesRt = src && src->fromTarget && src->shared && rt && src->texture == rt->texture;
    bool correctionAllowed = false, rtAlphaCorrected = false;
    DecideRtaCorrection(rt, src, sharesRt, writtenMax, correctionAllowed, rtAlphaCorrected);

    // Texture and sampler.
    float targetScale = rt ? rt->scale : (ds ? ds->scale : 1.0f);
    // SetupTopology draws native lines as bands the pixel stage walks
    // (asked without colour: coverage bands are walked lines too).
    m_lines_walked = LineBandOf(targetScale, true) == LineBand::Walk;
    m_sprite_row_steps = 0;
    if (src)
        ConfigureTexture(sel, *src, batch);
    else {
        cfg.cb_ps.ScaleFactor[0] = 0.0625f * targetScale;
        cfg.cb_ps.ScaleFactor[1] = 1.0f / targetScale;
        cfg.cb_ps.ScaleFactor[2] = targetScale;
        ps.tfx = kTfxNone;
    }

    // Blend, destination alpha and the remaining emulation.
    ps.no_color1 = 1;
    SetupAlphaTest(plan);
    ps.fixed_one_a = IsDrawNeedingAA1();
    const ALPHARegister alpha(context->ALPHA);
    const bool blendMatters = !BlendingHasNoEffect() || BlendResultIsZero(alpha);
    const bool shuffleBlends = m_texture_shuffle.kind && !m_texture_shuffle.flag && !(m_texture_shuffle.mask & 0x100);
    if (rt && blendMatters && ((cfg.colormask & 7) || shuffleBlends)) {
        SetupBlend(rtAlphaMin, rtAlphaMax, plan, rt, correctionAllowed, rtAlphaCorrected);
    } else {
        cfg.blend = BlendSelector();
        if (rt && correctionAllowed && !rtAlphaCorrected && (cfg.colormask & 8)) {
            // A target this draw made takes the corrected form for free only
            // while it holds no alpha: what an upload left in part of it is
            // in the plain form, and only a redraw converts it.
            rtAlphaCorrected = vertexTrace.primClass == kPrimClassSprite && Contains(DrawRectangle(), rt->valid) &&
                                       !TestsMayRejectPixels()
                                   ? true
                                   : rt->lastDraw >= drawSerial && rt->alphaMax == 0;
        }
    }
    const bool colourWritten = rt && (cfg.colormask & 0xF);
    if (!colourWritten) {
        ps.fbmask = 0;
        ps.blend_a = ps.blend_b = ps.blend_c = ps.blend_d = 0;
        ps.blend_hw = 0;
        ps.blend_mix = 0;
        ps.no_color = ps.no_color1 = 1;
        ps.tex_is_fb = 0;
        cfg.colormask &= 0xF0;
    }
    const bool depthWritten = ds && !ZBUFRegister(m_draw_ctx.ZBUF).ZMSK;
    if (!colourWritten && !depthWritten) {
        ReleaseDrawTemporaries();
        return false;
    }
    ps.rta_source_correction = (ps.tex_is_fb && rt && rt->alphaCorrected) ||
                               (src && src->target && src->target->alphaCorrected && src->shared);
    if (src && rt && src->shared && src->target == rt)
        src->texture = rt->texture;
    if (rt) {
        rt->alphaMin = writtenMin;
        rt->alphaMax = writtenMax;
    }
    SetupStencilDestinationAlpha(plan, rtAlphaCorrected, m_held_depth);
    const GSTextureCache::Target* sized = rt ? rt : ds;
    const GSTexture* sizedTexture = sized ? (rt ? cfg.rt : cfg.ds) : nullptr;
    const int32_t textureSize[2] = {sizedTexture ? sizedTexture->width : 1, sizedTexture ? sizedTexture->height : 1};
    const int32_t unscaledSize[2] = {sized ? sized->unscaledSize[0] : 1, sized ? sized->unscaledSize[1] : 1};
    float scaleX = 0.0f, scaleY = 0.0f;
    SetupVertexScaleOffset(rt, targetScale, textureSize, unscaledSize, scaleX, scaleY);
    ps.iip = !IsConstantColor();
    ps.fba = static_cast<uint32_t>(context->FBA & 1);
    SetupDither();
    // Colours wrap under COLCLAMP 0 after the dither step too: an unblended
    // colour near 0 or 255 leaves the range by its dither value.
    if (ps.dither && !(drawnEnv.COLCLAMP & 1) && !cfg.blend.enable && !ps.colclip && !ps.colclip_hw)
        ps.colclip = 1;
    if (prim.FGE) {
        ps.fog = 1;
        const uint64_t fogcol = drawnEnv.FOGCOL;
        for (int c = 0; c < 3; c++)
            cfg.cb_ps.FogColor_AREF[c] = static_cast<float>((fogcol >> (8 * c)) & 0xFF);
    }
    if (rt) {
        // The draw writes corrected alpha from now on; the set-ups above
        // converted the texture where it had to be.
        rt->alphaCorrected = rtAlphaCorrected;
        ps.rta_correction = rtAlphaCorrected;
    }
    // The vertex stage draws the coverage band wherever the pixel stage
    // shades it, colour written or not: an AA1 triangle's pixel stage finds
    // its fill, fringe and depth plane in the band's seven triangles, and an
    // alpha test of the coverage decides its depth. A draw without coverage
    // keeps plain edges. SetupAA1's answer is the one that counts; the alpha
    // test and range work since then may answer the question differently.
    const bool noCoverage = ps.aa1 == 0;
    if (ExactLineDepthApplies(targetScale, noCoverage))
        ps.zexact = 1;
    SetupDepthWords(ds);
    ChooseOrderedPixelAccess(rt, ds);
    EnsureTargetUsage(rt, ds);
    FinalizeBarriers(rt);
    EmulateAlphaTestSecondPass();

    // Areas and issue.
    bool issued = false;
    if (m_alpha_test_mode != kAlphaTestNothingDrawn) {
        const int32_t tw = textureSize[0], th = textureSize[1];
        const int32_t* sc = context->pixelScissor;
        const GSRect scissor = batch ? GSRect{0, 0, kWholeTargetSide, kWholeTargetSide}
                                     : GSRect{sc[0], sc[1], sc[2], sc[3]};
        const GSRect clampedScissor = ScaledClamped(scissor, targetScale, tw, th);
        cfg.drawarea = clampedScissor;
        const int32_t edge = noCoverage ? 1 : 2;
        if (!batch) {
            const GSRect bounds = Grown({static_cast<int32_t>(std::floor(vertexTrace.min.xyzf[0])),
                                         static_cast<int32_t>(std::floor(vertexTrace.min.xyzf[1])),
                                         static_cast<int32_t>(std::ceil(vertexTrace.max.xyzf[0])),
                                         static_cast<int32_t>(std::ceil(vertexTrace.max.xyzf[1]))},
                                        edge);
            cfg.drawarea = Intersect(cfg.drawarea, ScaledClamped(bounds, targetScale, tw, th));
        }
        if (src && cfg.tex && !batch) {
            const GSRect region = src->region ? src->RegionRect(src->unscaledSize[0], src->unscaledSize[1])
                                              : GSRect{0, 0, src->unscaledSize[0], src->unscaledSize[1]};
            const PixelOffset o = DrawPageOffsetPixels(rt);
            const float sampleScale = cfg.tex == m_hazard_copy && m_hazard_copy_native ? 1.0f : src->scale;
            cfg.samplearea = ScaledClamped(Moved(Grown(region, edge), o.dx, o.dy), sampleScale, cfg.tex->width,
                                           cfg.tex->height);
        } else {
            cfg.samplearea = cfg.drawarea;
        }
        cfg.scissor = plan.enabled && plan.full ? clampedScissor : cfg.drawarea;
        ExpandFlatShadedVertices();
        SetupTopology(targetScale, scaleX, scaleY, m_shuffle_batch_pages != 0, noCoverage);
        const bool readsDepth = (ps.ztst & 2) || (ps.afail & 3) == 1 || ps.aa1 == 3;
        if (cfg.ds && readsDepth && !features.depthFeedback && ps.rov_depth == 0 && device)
            device->GetDepthAsColorTarget(cfg.ds, cfg.drawarea);
        if (DeferShuffleDraw(rt))
            return false;  // its temporaries stay until the batch is issued
        IssueHardwareDraw();
        issued = true;
    }
    if (device && device->held.helper)
        device->ReleaseHeldTexture();
    ReleaseDrawTemporaries();
    return issued;
}

void GSRendererHW::ReleaseDrawTemporaries()
{
    ReleaseHeldTexture(m_hazard_copy);
    ReleaseHeldTexture(m_held_depth);
}

// The pixel stage's level set-up (manual_lod). LODParams: K (or the
// constant level) and 2^L (0 for a constant level), the source's first and
// last level; LODLimits: the largest level of detail, and 1/2 to round to
// the nearest level where two do not blend.
void GSRendererHW::SetShaderLevels(const TEX1Register& tex1)
{
    HWDrawSetup& cfg = m_draw_setup;
    cfg.cb_ps.LODParams[0] = m_lod.constant ? static_cast<float>(m_lod.lod) / 65536.0f
                                            : static_cast<float>(static_cast<int32_t>(tex1.K)) / 16.0f;
    cfg.cb_ps.LODParams[1] = m_lod.constant ? 0.0f : static_cast<float>(1 << tex1.L);
    cfg.cb_ps.LODParams[2] = static_cast<float>(m_lod_range[0]);
    cfg.cb_ps.LODParams[3] = static_cast<float>(m_lod_range[1]);
    cfg.cb_ps.LODLimits[0] = static_cast<float>(m_lod.maxLod) / 65536.0f;
    cfg.cb_ps.LODLimits[1] = m_lod.blend ? 0.0f : 0.5f;
    cfg.ps.manual_lod = 1;
}

void GSRendererHW::ConfigureTexture(const DrawSelection& sel, GSTextureCache::Source& src, bool batch)
{
    const GSConfig& gcfg = ActiveGSConfig;
    HWDrawSetup& cfg = m_draw_setup;
    HWPixelShaderKey& ps = cfg.ps;
    GSTextureCache::Target* rt = sel.rt;
    GSTextureCache::Target* ds = sel.ds;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const TEX1Register tex1(context->TEX1);
    const TEXARegister texa(m_draw_ctx.TEXA);
    CLAMPRegister clamp(m_draw_ctx.CLAMP);
    const PRIMRegister prim(drawnEnv.PRIM);
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features features = device ? device->features : GSDevice::Features{};
    const GSRect drawArea = DrawRectangle();

    if (!batch) {
        cfg.cb_ps.ChannelShuffleOffset[0] = cfg.cb_ps.ChannelShuffleOffset[1] = 0.0f;
        cfg.tex = src.texture;
    }
    cfg.pal = src.paletteTexture;
    const bool regionRect = src.fromTarget && src.target && src.region;
    int32_t unscaled[2] = {src.unscaledSize[0], src.unscaledSize[1]};
    float scale = src.scale;
    const GSRect readArea{sel.textureRange.rect[0], sel.textureRange.rect[1], sel.textureRange.rect[2],
                          sel.textureRange.rect[3]};
    const auto readTargetDirectly = [&](const GSTextureCache::Target& t) {
        unscaled[0] = t.unscaledSize[0];
        unscaled[1] = t.unscaledSize[1];
        scale = t.scale;
    };
    // One hazard decision for batched and single draws: read the target in
    // place (through the frame buffer, or marked as a hazard with its
    // barrier), or sample a copy.
    const PixelOffset drawOffset = DrawPageOffsetPixels(rt);
    const bool offsetsAgree = !batch || ShuffleBatchPageOffset() == DrawTexturePageOffset();
    const bool disjointRead = !batch && Intersect(readArea, drawArea).IsEmpty();
    bool copy = false;
    PixelOffset copyShift{0, 0};
    if (rt && cfg.tex && cfg.tex == cfg.rt && !(src.fromTarget && m_source_native_scale)) {
        if (offsetsAgree && CanSampleTargetDirectly(*rt, src, sel.textureRange.rect)) {
            cfg.tex = nullptr;
            ps.tex_is_fb = 1;
            // Disjoint primitives need one barrier; overlapping ones one per
            // primitive where the device can read the target.
            if (primitiveOverlap == 2 || (!features.textureBarrier && !features.framebufferCopy))
                cfg.require_one_barrier = true;
            else
                cfg.require_full_barrier = true;
            readTargetDirectly(*rt);
        } else if (!batch) {
            if (disjointRead && SetTextureHazard(rt, ds, true))
                readTargetDirectly(*rt);
            else
                copy = true;
        } else if (!offsetsAgree || !DrawOnItsTexturePage()) {
            const PixelOffset at = ShuffleTexturePlace(*rt, tex0, clamp);
            cfg.cb_ps.ChannelShuffleOffset[0] = static_cast<float>(at.dx - drawArea.x0) * src.scale;
            cfg.cb_ps.ChannelShuffleOffset[1] = static_cast<float>(at.dy - drawArea.y0) * src.scale;
            if (SetTextureHazard(rt, ds, false) || !(src.target == rt || (ds && src.target == ds))) {
                readTargetDirectly(*rt);
            } else {
                copy = true;
                copyShift = at;
            }
        } else {
            copy = true;
        }
    } else if (ds && cfg.tex && cfg.tex == cfg.ds) {
        const TESTRegister test(m_draw_ctx.TEST);
        const bool noDepthWrite = !test.ZTE || test.ZTST == kZtstNever ||
                                  (test.ATE && test.ATST == kAtstNever && test.AFAIL != kAfailZbOnly) ||
                                  ZBUFRegister(m_draw_ctx.ZBUF).ZMSK;
        if (((offsetsAgree && noDepthWrite) || disjointRead) && SetTextureHazard(rt, ds, true))
            readTargetDirectly(*ds);
        else
            copy = true;
    }
    if (copy) {
        // A region is read where the draw was moved to; a batch's copy where
        // the texture lies inside rt.
        GSRect area = regionRect ? Moved(src.RegionRect(src.unscaledSize[0], src.unscaledSize[1]), drawOffset.dx,
                                         drawOffset.dy)
                                 : readArea;
        area = Intersect(Moved(area, copyShift.dx, copyShift.dy), {0, 0, src.unscaledSize[0], src.unscaledSize[1]});
        m_hazard_copy = MakeHazardCopy(src, area);
        cfg.tex = m_hazard_copy;
        if (!cfg.tex)
            ps.tfx = kTfxNone;
        else if (m_hazard_copy_native)
            scale = 1.0f;
    }
    const float texScale = m_source_native_scale ? 1.0f : scale;
    const float targetScale = rt ? rt->scale : (ds ? ds->scale : 1.0f);
    cfg.cb_ps.ScaleFactor[0] = texScale * 0.0625f;
    cfg.cb_ps.ScaleFactor[1] = 1.0f / texScale;
    cfg.cb_ps.ScaleFactor[2] = targetScale;

    // Wrap modes.
    const int32_t tw = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 11);
    const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 11);
    uint32_t wms = static_cast<uint32_t>(clamp.WMS), wmt = static_cast<uint32_t>(clamp.WMT);
    if (!src.fromTarget) {
        const GSTextureCache::SourceRegion region{src.region};
        const auto plain = [](uint32_t wm, bool simple, bool offset) {
            return simple || offset ? GSWrapPlain(wm) : wm;
        };
        const bool simpleU = wms == kWrapRegionClamp ? clamp.MINU == 0 && clamp.MAXU >= static_cast<uint32_t>(tw - 1)
                                                     : clamp.MINU == static_cast<uint32_t>(tw - 1) && clamp.MAXU == 0;
        const bool simpleV = wmt == kWrapRegionClamp ? clamp.MINV == 0 && clamp.MAXV >= static_cast<uint32_t>(th - 1)
                                                     : clamp.MINV == static_cast<uint32_t>(th - 1) && clamp.MAXV == 0;
        wms = plain(wms, simpleU, region.HasX());
        wmt = plain(wmt, simpleV, region.HasY());
    }
    // Levels the shader picks and blends as the GS does: a source that holds
    // every level whole, read texel by texel, its wrap done in the shader.
    const GSTextureCache::SourceRegion sourceRegion{src.fromTarget ? 0 : src.region};
    const bool shaderMips = MipMappingEnabled() && gcfg.HardwareMipmapping() && !src.fromTarget && !ps.shuffle &&
                            !regionRect && !sourceRegion.HasX() && !sourceRegion.HasY() && cfg.tex &&
                            cfg.tex == src.texture && cfg.tex->mipLevels > m_lod_range[1] - m_lod_range[0];
    // The shader's wrap, or the sampler's repeat.
    const bool regionWrap = GSWrapIsRegion(wms) || GSWrapIsRegion(wmt);
    const bool shaderWrap = regionWrap || regionRect || shaderMips;
    ps.wms = shaderWrap ? wms : 0;
    ps.wmt = shaderWrap ? wmt : 0;

    // Formats.
    const GSPixelFormatDesc& tf = Fmt(tex0.PSM);
    const GSPixelFormatDesc& sf = Fmt(src.Psm());
    if (ps.shuffle) {
        ps.aem = texa.AEM;
        if (tf.isDepth || IsDepthTexture(cfg.tex))
            ps.depth_fmt = (tf.bpp == 16 || (IsDepthTexture(cfg.tex) && !src.is32Bit)) ? 2 : 1;
        if (tex0.TCC)
            SetExpansionAlphas(cfg, texa);
    } else if (!src.fromTarget) {
        if (cfg.pal)
            ps.pal_fmt = 3;
    } else {
        ConfigureTargetSourceFormat(cfg, tex0, src.Psm(), texa, clamp);
    }
    float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ComputeTextureOffset(src, offset);
    cfg.cb_vs.texture_offset[0] = offset[0];
    cfg.cb_vs.texture_offset[1] = offset[1];
    if (vertexTrace.primClass == kPrimClassSprite && indexQueue->count >= 4 && src.fromTarget && tf.bpp >= 16 &&
        ((src.target && Fmt(src.target->Psm()).isDepth) || ps.pal_fmt))
        ReplaceHalfPageSprites();

    // The colour of a MODULATE by 128 in every vertex is the texture's.
    const bool neutral = (vertexTrace.equal & VertexTrace::kEqualRgba) == VertexTrace::kEqualRgba &&
                         vertexTrace.min.rgba[0] == 128 && vertexTrace.min.rgba[1] == 128 &&
                         vertexTrace.min.rgba[2] == 128 && vertexTrace.min.rgba[3] == 128;
    if (ps.tfx != kTfxNone)
        ps.tfx = tex0.TFX == kTfxModulate && neutral ? kTfxDecal : static_cast<uint32_t>(tex0.TFX);
    ps.tcc = tex0.TCC;

    // Filtering.
    const bool bilinear = (vertexTrace.filter & VertexTrace::kOptLinear) != 0;
    // The shader filters as the GS does, in sixteenths that round down; the
    // device's finer weights are up to 1/16 of a texel step away.
    const bool shaderFilter = bilinear || cfg.pal || regionWrap || regionRect || tf.isDepth ||
                              (src.fromTarget && !ps.shuffle && (sf.formatClass == 1 || sf.formatClass == 2));
    ps.ltf = shaderFilter && bilinear;
    // Bilinear taps lie on whole texels already: no texel centring.
    ps.point_sampler = features.shaderPointSampling && gcfg.PointSampler && !regionRect && !bilinear;
    float scaledSize[2];
    const uint32_t wrap[2] = {wms, wmt};
    const int32_t gsSize[2] = {tw, th};
    CoordinateSizes(cfg.tex, src, regionRect, wrap, gsSize, scale, unscaled, scaledSize);
    const float scaledW = scaledSize[0], scaledH = scaledSize[1];
    // ST counts in the GS texture's size, UV comes from the vertex stage in
    // the source's already (texture_scale below): only ST is rescaled.
    cfg.cb_ps.STScale[0] = prim.FST ? 1.0f : static_cast<float>(tw) / static_cast<float>(std::max(unscaled[0], 1));
    cfg.cb_ps.STScale[1] = prim.FST ? 1.0f : static_cast<float>(th) / static_cast<float>(std::max(unscaled[1], 1));
    if (regionRect) {
        const GSRect rr = src.RegionRect(src.unscaledSize[0], src.unscaledSize[1]);
        cfg.cb_ps.STRange[0] = static_cast<float>(rr.x0) * scale;
        cfg.cb_ps.STRange[1] = static_cast<float>(rr.y0) * scale;
        cfg.cb_ps.STRange[2] = static_cast<float>(rr.x1 - 1) * scale;
        cfg.cb_ps.STRange[3] = static_cast<float>(rr.y1 - 1) * scale;
        ps.region_rect = 1;
    } else if (!src.fromTarget && src.region) {
        // The source holds the region alone: texel U lands at (U - region
        // start) / region size, all in texels of the level drawn. The vertex
        // stage gives UV in units of the source's size, ST in units of the
        // GS texture's.
        const GSTextureCache::SourceRegion region{src.region};
        const float w = prim.FST ? static_cast<float>(std::max(unscaled[0], 1)) : static_cast<float>(tw);
        const float h = prim.FST ? static_cast<float>(std::max(unscaled[1], 1)) : static_cast<float>(th);
        if (region.HasX()) {
            cfg.cb_ps.STRange[0] = static_cast<float>(region.MinX()) / w;
            cfg.cb_ps.STRange[2] = w / static_cast<float>(std::max(region.MaxX() - region.MinX(), 1));
            ps.adjs = 1;
        }
        if (region.HasY()) {
            cfg.cb_ps.STRange[1] = static_cast<float>(region.MinY()) / h;
            cfg.cb_ps.STRange[3] = h / static_cast<float>(std::max(region.MaxY() - region.MinY(), 1));
            ps.adjt = 1;
        }
    }
    ps.fst = prim.FST;
    // Coordinates count in the source's size (texture_scale, STScale), and so
    // do the texels a region masks and clamps: a target may be under 2^TW.
    const int32_t regionW = src.fromTarget ? std::max(unscaled[0], 1) : tw;
    const int32_t regionH = src.fromTarget ? std::max(unscaled[1], 1) : th;
    cfg.cb_ps.WH[0] = static_cast<float>(regionW);
    cfg.cb_ps.WH[1] = static_cast<float>(regionH);
    cfg.cb_ps.WH[2] = scaledW;
    cfg.cb_ps.WH[3] = scaledH;
    cfg.cb_ps.HalfTexel[0] = -0.5f / scaledW;
    cfg.cb_ps.HalfTexel[1] = -0.5f / scaledH;
    cfg.cb_ps.HalfTexel[2] = 0.5f / scaledW;
    cfg.cb_ps.HalfTexel[3] = 0.5f / scaledH;
    const auto minMax = [&](int axis, uint32_t wm, uint32_t lo, uint32_t hi, int32_t size, int32_t gsSize) {
        if (!GSWrapIsRegion(wm))
            return;
        if (wm == kWrapRegionClamp && ps.depth_fmt == 0 && !shaderMips) {
            const float low = gcfg.HalfPixelMode == 4 && scale > 1.0f && !batch ? scale * 0.1f + 1.0f : 0.5f;
            cfg.cb_ps.MinMax[axis] = (static_cast<float>(lo) + low) / static_cast<float>(size);
            cfg.cb_ps.MinMax[axis + 2] = (static_cast<float>(hi) + 0.1f) / static_cast<float>(size);
        } else {
            // The shader masks and clamps integer texel coordinates: it reads
            // these as the integers' own bits. The mask keeps inside the
            // texture, as the GS's does.
            const uint32_t mask = wm == kWrapRegionRepeat ? lo & static_cast<uint32_t>(gsSize - 1) : lo;
            cfg.cb_ps.MinMax[axis] = std::bit_cast<float>(mask);
            cfg.cb_ps.MinMax[axis + 2] = std::bit_cast<float>(hi);
        }
    };
    minMax(0, wms, static_cast<uint32_t>(clamp.MINU), static_cast<uint32_t>(clamp.MAXU), regionW, tw);
    minMax(1, wmt, static_cast<uint32_t>(clamp.MINV), static_cast<uint32_t>(clamp.MAXV), regionH, th);

    // Filter and level mode.
    const bool deviceMips = !cfg.pal && !src.fromTarget && !ps.shuffle;
    const bool manual = UsesMipLevels() && gcfg.HardwareMipmapping();
    bool linear = bilinear;
    uint32_t triln = 0;
    bool automatic = false;
    const uint8_t filtering = gcfg.DrawTextureFiltering;
    if (filtering == 2) {
        linear = true;
        if (deviceMips) {
            triln = SamplerSelector::LinearMipmapLinear;
            automatic = !src.fromTarget && !manual;
        }
    }
    if (shaderMips) {
        SetShaderLevels(tex1);
        ps.ltf = linear;
        triln = SamplerSelector::NearestMipmapNearest;
    } else if (automatic) {
        if (src.texture)
            src.texture->GenerateMipmapsIfNeeded();
        ps.automatic_lod = 1;
    } else {
        triln = 0;
    }
    cfg.sampler.tau = wms == kWrapRepeat && !regionRect;
    cfg.sampler.tav = wmt == kWrapRepeat && !regionRect;
    if (shaderMips) {
        cfg.sampler.biln = 0;
        cfg.sampler.triln = triln;
        ps.sw_aniso = 0;
    } else if (shaderFilter) {
        cfg.sampler.biln = 0;
        cfg.sampler.triln = triln >= 4 ? triln - 2 : 0;
        ps.sw_aniso = 0;
    } else {
        cfg.sampler.biln = linear;
        cfg.sampler.triln = triln;
        if (vertexTrace.primClass == kPrimClassTriangle && !ps.manual_lod && gcfg.Anisotropy) {
            ps.sw_aniso = gcfg.Anisotropy & 0x1F;
            ps.automatic_lod = 1;
        }
    }
    cfg.sampler.lodclamp = !(ps.manual_lod || ps.automatic_lod);
    ps.tcoffsethack = m_tc_offset_enabled;
    const float texW = static_cast<float>(std::max(unscaled[0], 1)), texH = static_cast<float>(std::max(unscaled[1], 1));
    cfg.cb_ps.TCOffsetHack[0] = m_tc_offset[0] / texW;
    cfg.cb_ps.TCOffsetHack[1] = m_tc_offset[1] / texH;
    const float sizes[2] = {texW, texH};
    const bool rawSt = !prim.FST && ps.depth_fmt != 0 && !ps.shuffle;
    SetTextureScale(cfg.cb_vs, prim.FST ? m_lod_range[0] : 0, rawSt, sizes, gsSize);
    SetWalkUV(cfg.cb_vs, tex0, prim.FST, ps.ltf && !MipMappingEnabled(), cfg.cb_ps);
    m_sprite_row_steps = SpriteRowSteps(src);
}

// The stepped coordinates are a GS texture's from level 0, through the
// draw's own levels (if any) and no offset; a source from a later level
// holds it at its own size, which UV's texture scale and ST's size count in
// already (ST is truncated in level 0's units and shifted by the level, as
// the GS does: SetupTopology's SpriteLevelScale). With levels the GS steps
// otherwise (2), which the shader repeats for its own levels and for one
// level the source holds alone; not for a draw over several levels read at
// its first level only. A source of a region takes them into the region as
// it does the interpolated ones. A target's texels are the GS texture's for
// UV, which counts them whatever the target's size (ST counts in 2^TW,
// which a target need not be; a region inside a target moves them, one
// from its first texel, as a texture narrower or shorter than the target
// shared whole makes, does not).
uint32_t GSRendererHW::SpriteRowSteps(const GSTextureCache::Source& src) const
{
    const HWPixelShaderKey& ps = m_draw_setup.ps;
    const auto fromOrigin = [&] {
        const GSRect r = src.RegionRect(src.unscaledSize[0], src.unscaledSize[1]);
        return r.x0 == 0 && r.y0 == 0;
    };
    const bool targetTexels = !src.fromTarget || (ps.fst && (!ps.region_rect || fromOrigin()));
    if (ps.tfx == kTfxNone || !targetTexels || ps.shuffle || ps.tcoffsethack || ps.depth_fmt != 0 || ps.channel != 0)
        return 0;
    if (!MipMappingEnabled())
        return 1;
    return ps.manual_lod || m_lod_range[0] == m_lod_range[1] ? 2 : 0;
}
