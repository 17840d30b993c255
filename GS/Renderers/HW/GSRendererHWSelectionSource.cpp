// The texture stretch of a hardware draw: which mip levels and texels the
// draw reads, which of the texture's channels matter, the source lookup,
// and after the targets the wrap modes and mip layers of the source.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSPsm.h"
#include "GSRendererHWSelection.h"

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace hwselect;

namespace {

// ComputeLodRange caps MXL here, so a larger stored value still ends the range at level 6.
constexpr int32_t kMaxLevel = 6;
// A texture of at least 512 x 512 texels whose draw reads only its first 512.
constexpr int32_t kLargeTextureLog2 = 9;
// 512 as a float, because it is compared with the trace's texture bounds; a bound of exactly 512
// still qualifies.
constexpr float kLargeTextureCoord = 1 << kLargeTextureLog2;
// Once the position test has passed, a draw with more remaining skips than this is accepted even
// if its width does not match.
constexpr int32_t kSkipsTrustingShuffle = 50;

// Scales U and V by 2 to the power of -times and leaves the third component alone: with times = 2
// a bound of 256 becomes 64. The trace is changed in place, so a caller that needs the old bounds
// must save them first.
void HalveTextureBounds(VertexTrace& vt, int32_t times)
{
    const float f = std::ldexp(1.0f, -times);
    for (int c = 0; c < 2; c++) {
        vt.min.uvq[c] *= f;
        vt.max.uvq[c] *= f;
    }
}

// Shifts all four fields whatever the wrap modes, which stay as they are. A region-repeat mask of
// 63 becomes 31 one level down, and shifting by 1 repeatedly gives the same result as one larger
// shift.
uint64_t ClampShifted(uint64_t clamp, int32_t levels)
{
    CLAMPRegister c(clamp);
    c.MINU = c.MINU >> levels;
    c.MAXU = c.MAXU >> levels;
    c.MINV = c.MINV >> levels;
    c.MAXV = c.MAXV >> levels;
    return c.u64;
}

}  // namespace

// Leaves an inclusive level range in m_lod_range and the sampling set-up in m_lod, both zeroed
// first so that a draw without mipmapping reads level 0. Both outputs are set on each path. If the
// first level is not 0, TEX0, clamp and the trace's bounds all move to that level together, and
// code that runs later relies on the three agreeing.
void GSRendererHW::ComputeLodRange(uint64_t& tex0, uint64_t& clamp)
{
    m_lod_range[0] = m_lod_range[1] = 0;
    m_lod = {};
    tex0 = m_draw_ctx.TEX0;
    clamp = m_draw_ctx.CLAMP;
    if (!MipMappingEnabled())
        return;
    const TEX1Register tex1(context->TEX1);
    const int32_t storedMxl = static_cast<int32_t>(tex1.MXL);
    const int32_t mxl = std::min<int32_t>(storedMxl, kMaxLevel);
    const float lmin = vertexTrace.lodMin, lmax = vertexTrace.lodMax;
    // The GS's own set-up: K (signed, four fraction bits) in 1/65536 of a
    // level; a draw whose smallest level lies past MXL takes the level it
    // reaches, nearest; blending levels stops just below the last one.
    LevelOfDetail& d = m_lod;
    d.blend = (tex1.MMIN & 1) != 0;
    // UV coordinates carry no Q, so with FST the level cannot vary from pixel to pixel and K alone
    // sets it.
    d.constant = tex1.LCM || PRIMRegister(drawnEnv.PRIM).FST;
    // Four fraction bits become sixteen: K = 24 means level 1.5, and 24 * 4096 = 98304 = 1.5 *
    // 65536.
    int32_t k = static_cast<int32_t>(tex1.K) * 4096;
    if (static_cast<int32_t>(lmin) >= storedMxl) {
        k = static_cast<int32_t>(lmin) * 65536;
        d.constant = true;
        d.blend = false;
    }
    // With blending and MXL 3 the limit is 0x2FFFF: the whole part is 2 and the fraction is not
    // zero, so levels 2 and 3 are used and level 4 is never asked for.
    d.maxLod = (mxl << 16) - (d.blend ? 1 : 0);
    int32_t first, last;
    if (d.constant) {
        // Blending with MXL 0 makes maxLod -1. The inner max keeps the upper bound from falling
        // below the lower one, which std::clamp does not allow. A negative K ends at level 0.
        d.lod = std::clamp(k, 0, std::max(d.maxLod, 0));
        // Nearest level: adding half a level and clearing the fraction turns 0x18000 (1.5) into
        // level 2 and 0x17FFF into level 1.
        if (!d.blend)
            d.lod = (d.lod + 0x8000) & 0x7FFF0000;
        first = d.lod >> 16;
        // A second level is read only when a fraction is left, which rounding has already removed
        // if levels are not blended.
        last = first + ((d.lod & 0xFFFF) ? 1 : 0);
    } else {
        // The trace's levels are the vertices'; a pixel's own Q may round
        // the last bit the other way.
        constexpr float kMargin = 1.0f / 256.0f;
        // A blended pixel reads the level below its value and the one above, hence the extra 1:
        // bounds of 1.3 and 2.4 give levels 1 to 3.
        if (d.blend) {
            first = static_cast<int32_t>(std::floor(lmin - kMargin));
            last = static_cast<int32_t>(std::floor(lmax + kMargin)) + 1;
        } else {
            // Without blending a pixel takes the nearest level, so bounds of 1.4 and 1.6 give
            // levels 1 and 2.
            first = static_cast<int32_t>(std::floor(lmin + 0.5f - kMargin));
            last = static_cast<int32_t>(std::floor(lmax + 0.5f + kMargin));
        }
        first = std::max(first, 0);
    }
    // Capping first, then raising last to it, then capping last keeps 0 <= first <= last <= mxl
    // even when the trace lies wholly past the last level.
    first = std::min(first, mxl);
    last = std::min(std::max(last, first), mxl);
    m_lod_range[0] = first;
    m_lod_range[1] = last;
    // m_lod_range and m_lod still count from level 0 after this step; only TEX0, clamp and the
    // bounds become relative to the first level.
    if (first != 0) {
        tex0 = GetTex0ForMipLevel(first);
        clamp = ClampShifted(clamp, first);
        HalveTextureBounds(vertexTrace, first);
    }
}

// Works from cheap to costly: register tests reject first, then the first two vertices may accept
// at once, then each primitive is checked, and last the target already held at the frame's address
// decides. The answer is only a candidate, which SelectTextureSource confirms or drops once the
// source is known.
bool GSRendererHW::IsTextureShuffleCandidate(const DrawSelection& sel)
{
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const CLAMPRegister clamp(m_draw_ctx.CLAMP);
    const PRIMRegister prim(drawnEnv.PRIM);
    const uint32_t n = indexQueue->count;
    if (sel.noColour || !(GSLocalMemory::PageBoundaryMask(static_cast<uint32_t>(tex0.PSM), DrawRectangle()) & 0xF0F0))
        return false;
    // Divisible by 6 and at least 7 means 12 indices or more, so one lone pair of triangles does
    // not count.
    const bool shape = vertexTrace.primClass == kPrimClassSprite ||
                       (vertexTrace.primClass == kPrimClassTriangle && n % 6 == 0 && n >= 7 &&
                        TrianglePairsFormRects(true));
    // The n < 2 test also protects the reads of the first two indices below.
    if (!ZBUFRegister(m_draw_ctx.ZBUF).ZMSK || Fmt(frame.PSM).bpp != 16 || Fmt(tex0.PSM).transferBpp > 16 || !shape ||
        n < 2)
        return false;
    const GSDrawVertex* v = vertexQueue->buffer;
    const uint16_t* ix = indexQueue->buffer;
    const XYOFFSETRegister off(context->XYOFFSET);
    const int32_t ofx = static_cast<int32_t>(off.OFX);
    // The quick test is skipped for textures that are not 16 bits per texel, and for short draws
    // from another address without region wrapping. With TBW 10, short means fewer than 20
    // indices.
    bool walk = Fmt(tex0.PSM).bpp != 16 || (n < 2 * tex0.TBW && tex0.TBP0 != frame.FBP * 32 &&
                                            !GSWrapIsRegion(clamp.WMS) && !GSWrapIsRegion(clamp.WMT));
    if (!walk) {
        const GSDrawVertex& v0 = v[ix[0]];
        const GSDrawVertex& v1 = v[ix[1]];
        // Positions have four fraction bits, and adding 8 rounds to the nearest pixel: 120
        // sixteenths (7.5) gives 8.
        const int32_t x = std::clamp((static_cast<int32_t>(v0.X) - ofx + 8) >> 4, 0, 2048);
        int32_t u0, u1;
        if (prim.FST) {
            // UV also has four fraction bits. The larger end gets 9 sixteenths more so that an end
            // on a half texel counts as the next one: 120 becomes 129, which is texel 8.
            int32_t a = static_cast<int32_t>(v0.UV & 0x3FFF), b = static_cast<int32_t>(v1.UV & 0x3FFF);
            (a > b ? a : b) += 9;
            u0 = a >> 4;
            u1 = b >> 4;
        } else {
            const float tw = std::ldexp(1.0f, static_cast<int>(tex0.TW));
            // A sprite takes Q from its second vertex, so both ends are divided by that one. Zero
            // is replaced by 1 to avoid a division by zero.
            const float q = v1.Q != 0.0f ? v1.Q : 1.0f;
            float a = v0.S / q * tw, b = v1.S / q * tw;
            (a > b ? a : b) += 0.6f;
            u0 = std::clamp(static_cast<int32_t>(std::isfinite(a) ? a : 0.0f), 0, 2048);
            u1 = std::clamp(static_cast<int32_t>(std::isfinite(b) ? b : 0.0f), 0, 2048);
        }
        // True for 0 and for an unbroken run of low bits: 15 & 16 is 0, but 12 & 13 is 12. The
        // allowance below therefore needs at least one mask with a gap or with clear low bits.
        const auto pow2Minus1 = [](uint64_t m) { return (m & (m + 1)) == 0; };
        const bool regionAllowance = clamp.WMS == kWrapRegionRepeat && clamp.WMT == kWrapRegionRepeat && clamp.MINU &&
                                     clamp.MINV && (!pow2Minus1(clamp.MINU) || !pow2Minus1(clamp.MINV));
        // Pixel and texel columns must differ by exactly 8 within a 16-wide cell, as with pixel 24
        // and texel 16, unless the region masks already point to a shuffle.
        if (((x ^ u0) & 15) == 8 || regionAllowance) {
            // The width is in sixteenths of a pixel, with 9 added for ends that fall just short.
            // Bits 4 to 6 must be clear, which means a multiple of 8 pixels: 8 pixels give 137 and
            // pass, 12 pixels give 201 and fail.
            const int32_t w = std::abs(static_cast<int32_t>(v1.X) - static_cast<int32_t>(v0.X) + 9);
            if ((w & 0x70) == 0 && std::abs((w >> 4) - std::abs(u1 - u0)) < 2)
                return true;
            if (m_skip_remaining > kSkipsTrustingShuffle)
                return true;
        }
        // Failing the quick test rejects nothing; the draw still goes through the checks below.
        walk = true;
    }
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    // A draw with a frame mask skips the per-primitive check, so for it only the target lookup at
    // the end can say yes.
    if (fbmsk == 0) {
        // Only the first two vertices of each primitive are compared, so a triangle is judged by
        // its first edge.
        const uint32_t step = vertexTrace.primClass == kPrimClassSprite ? 2 : 3;
        for (uint32_t i = 0; i + 1 < n; i += step) {
            const GSDrawVertex& a = v[ix[i]];
            const GSDrawVertex& b = v[ix[i + 1]];
            const int32_t px = (static_cast<int32_t>(a.X) - ofx + 8) / 16;
            int32_t t0, t1;
            if (prim.FST) {
                t0 = static_cast<int32_t>(a.UV & 0x3FFF) >> 4;
                t1 = static_cast<int32_t>(b.UV & 0x3FFF) >> 4;
            } else {
                // For sprites the second vertex's Q serves both ends; triangle vertices use their
                // own.
                const float qa = vertexTrace.primClass == kPrimClassSprite ? b.Q : a.Q;
                const auto texel = [](float s, float q) {
                    const float t = q != 0.0f ? s / q : 0.0f;
                    return std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, -1e6f, 1e6f)) >> 4 : 0;
                };
                t0 = texel(a.S, qa);
                t1 = texel(b.S, b.Q);
            }
            const int32_t dx = std::abs(static_cast<int32_t>(b.X) - static_cast<int32_t>(a.X)) >> 4;
            const int32_t span = std::abs(t1 - t0);
            // One failing primitive rejects the whole draw. Going from pixel 8 to 24 while reading
            // texels 0 to 16 passes: both spans are 16, a multiple of 8, and the start columns
            // differ.
            if (!(span == dx && span % 8 == 0 && px != t0))
                return false;
        }
    }
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
    const uint32_t end = GSLocalMemory::LastBlockOfRect(fb, static_cast<uint32_t>(frame.FBW),
                                                        static_cast<uint32_t>(frame.PSM), DrawRectangle());
    // A 16-bit draw over memory held as a 32-bit target moves halves of its pixels, whereas over a
    // 16-bit target it is ordinary drawing.
    if (const GSTextureCache::Target* t = textureCache->FindTargetOverlappingBlocks(fb, end))
        return t->is32Bit;
    // With no target to ask, only an unmasked draw is accepted, and that one has passed the
    // per-primitive check.
    return fbmsk == 0;
}

namespace {

// Whether a channel shuffle reads the alpha channel, by the CLAMP rules of
// the channel choice.
bool ShuffleFetchesAlpha(const CLAMPRegister& clamp, const VertexTrace& vt, const GSDrawVertex& first,
                         uint32_t tpsm)
{
    // Alpha needs both the 8 bit of U and the 2 bit of V. Region repeat ORs MAXU into the
    // coordinate, so here the U bit is certain and V decides. The vertex V has four fraction bits,
    // so 0x20 is texel bit 2.
    if (clamp.WMS == kWrapRegionRepeat && (clamp.MAXU & 8)) {
        const bool vbit = clamp.WMT == kWrapRegionRepeat ? (clamp.MAXV & 2) != 0 : ((first.UV >> 16) & 0x20) != 0;
        return vbit;
    }
    // MINU is the AND mask of region repeat: without its 8 bit, and with MAXU not setting it, U
    // can never reach the alpha column.
    if (clamp.WMS == kWrapRegionRepeat && !(clamp.MINU & 8))
        return false;
    const int32_t bw = Fmt(tpsm).blockSize[0], bh = Fmt(tpsm).blockSize[1];
    // No region mask settles it, so the smallest coordinate's place inside a block does. The max
    // with 1 prevents a modulo by zero.
    const int32_t u = static_cast<int32_t>(vt.min.uvq[0]) % std::max(bw, 1);
    const int32_t v = static_cast<int32_t>(vt.min.uvq[1]) % std::max(bh, 1);
    return (u & 8) && (v & 2);
}

}  // namespace

// First works out which results of texturing can affect the draw, then translates that into
// channels the texture format really holds. Needs at least one index in the queue, as a channel
// shuffle reads the first vertex.
void GSRendererHW::ComputeTextureNeeds(DrawSelection& sel)
{
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const PRIMRegister prim(drawnEnv.PRIM);
    const ALPHARegister alpha(context->ALPHA);
    const TESTRegister test(m_draw_ctx.TEST);
    const uint32_t tpsm = static_cast<uint32_t>(TEX0Register(context->TEX0).PSM);
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    const GSPixelFormatDesc& ff = Fmt(frame.PSM);
    bool rgb, alphaNeeded;
    if (IsChannelShuffleDraw()) {
        const bool fetchAlpha = ShuffleFetchesAlpha(CLAMPRegister(m_draw_ctx.CLAMP), vertexTrace,
                                                    vertexQueue->buffer[indexQueue->buffer[0]],
                                                    static_cast<uint32_t>(tex0.PSM));
        rgb = !fetchAlpha;
        alphaNeeded = fetchAlpha;
    } else {
        // Bits set here cannot show the effect of blending: the alpha byte, and in a 16-bit frame
        // the low three bits of each colour, which are not stored. A 16-bit frame with FBMSK
        // 0x00F8F8F8 therefore has no visible blending.
        const uint32_t mask = ff.bpp == 16 ? 0xFF070707u : 0xFF000000u;
        const bool blendVisible = prim.ABE && (mask | fbmsk) != 0xFFFFFFFFu;
        const GSPixelFormatDesc& tf = Fmt(tex0.PSM);
        rgb = false;
        // With AEM set, an all-zero texel expands to alpha 0, so the colour must be known whenever
        // that alpha is blended with or written.
        if (tf.paletteSize == 0 && tf.transferBpp <= 24 &&
            ((blendVisible && alpha.C == kBlendSource) || WritesFrameAlpha()))
            rgb = TEXARegister(m_draw_ctx.TEXA).AEM;
        const uint32_t tfx = static_cast<uint32_t>(tex0.TFX);
        const int32_t amax = vertexTrace.max.rgba[3];
        // Modulating with a vertex colour of zero gives black for any texel, so the texture's
        // colour matters only if a vertex colour is above zero, the function is decal, or a
        // highlight adds vertex alpha.
        if (tfx == kTfxDecal || vertexTrace.max.rgba[0] > 0 || vertexTrace.max.rgba[1] > 0 ||
            vertexTrace.max.rgba[2] > 0 || ((tfx == kTfxHighlight || tfx == kTfxHighlight2) && amax > 0)) {
            // Blending that ignores the source colour makes the texel's colour irrelevant, unless
            // PABE lets some pixels through unblended.
            if (!blendVisible || BlendUsesSourceColour() || PabeLeavesPixelsUnblended())
                rgb |= (~fbmsk & ff.frameBitMask & 0x00FFFFFFu) != 0;
        }
        alphaNeeded = false;
        // Without TCC the alpha comes from the vertex, and modulating with a vertex alpha of zero
        // gives zero, so in both cases the texture's alpha is not needed.
        if (TEX0Register(context->TEX0).TCC && !(tfx == kTfxModulate && amax == 0)) {
            // With PABE each pixel's alpha decides whether it is blended.
            const bool pabeDecides = blendVisible && PabeLeavesPixelsUnblended() && !PabeLeavesPixelsUnblended(true);
            // The tests below kAtstLess, never and always, give the same result for any alpha.
            if ((blendVisible && BlendUsesSourceAlpha()) || pabeDecides || (test.ATE && test.ATST >= kAtstLess))
                alphaNeeded = true;
            else
                alphaNeeded = (~fbmsk & ff.frameBitMask & 0xFF000000u) != 0;
        }
    }
    const uint32_t c = GSPsmChannelBits(tpsm);
    // A 24-bit texel holds no alpha: TEXA gives it one from its colour.
    const bool alphaFromTexa = Fmt(tpsm).transferBpp == 24 && Fmt(tpsm).paletteSize == 0;
    sel.needRgb = (rgb || (alphaNeeded && alphaFromTexa)) && (c & 7) != 0;
    // A format with only the alpha bit keeps its whole index there, so a need for either colour or
    // alpha has to ask for that channel.
    sel.needAlpha = c == 8 ? (rgb || alphaNeeded) : (alphaNeeded && (c & 8) != 0);
}


// The order matters: the level range comes first because it moves TEX0, clamp and bounds, the
// needs are computed before the lookup that uses them, and the alpha test comes last because it
// needs the source's alpha range. Continue with a null source means an untextured draw;
// EndWithCleanup means nothing is left to draw or the lookup failed.
GSRendererHW::DrawOutcome GSRendererHW::SelectTextureSource(DrawSelection& sel)
{
    sel.source = nullptr;
    if (!m_texture_sampled)
        return DrawOutcome::Continue;
    const GSConfig& cfg = ActiveGSConfig;
    const PRIMRegister prim(drawnEnv.PRIM);
    const bool linear = (vertexTrace.filter & VertexTrace::kLinear) != 0;

    uint64_t tex0Bits, clampBits;
    ComputeLodRange(tex0Bits, clampBits);
    // Without hardware mipmapping both entries name the first level, so the lookup is never asked
    // for more than one.
    const int32_t mips[2] = {m_lod_range[0], cfg.HardwareMipmapping() ? m_lod_range[1] : m_lod_range[0]};
    ComputeTextureRange(sel.textureRange, tex0Bits, clampBits, linear, false);

    CLAMPRegister clamp(clampBits);
    const TEX0Register tex0(tex0Bits);
    if (cfg.LargeTextureRegionClamp && (prim.FST || GSWrapClampsBoth(clampBits)) &&
        tex0.TW >= kLargeTextureLog2 && tex0.TH >= kLargeTextureLog2 && !GSWrapIsRegion(clamp.WMS) &&
        !GSWrapIsRegion(clamp.WMT) && vertexTrace.max.uvq[0] <= kLargeTextureCoord &&
        vertexTrace.max.uvq[1] <= kLargeTextureCoord) {
        // Linear filtering reaches half a texel further: at level 0 a largest coordinate of 299.5
        // gives a limit of 300 with it and 299 without.
        const float half = linear ? 0.5f : 0.0f;
        clamp.WMS = clamp.WMT = kWrapRegionClamp;
        clamp.MINU = clamp.MINV = 0;
        clamp.MAXU = static_cast<uint64_t>(std::max(0, static_cast<int32_t>(vertexTrace.max.uvq[0] + half)) >> m_lod_range[0]) & 0x3FF;
        clamp.MAXV = static_cast<uint64_t>(std::max(0, static_cast<int32_t>(vertexTrace.max.uvq[1] + half)) >> m_lod_range[0]) & 0x3FF;
        clampBits = clamp.u64;
    }
    // Must be stored before the two calls below, which read the clamp from m_draw_ctx. TEX0 is
    // replaced only after the lookup has succeeded.
    m_draw_ctx.CLAMP = clampBits;

    sel.shuffleCandidate = IsTextureShuffleCandidate(sel);
    sel.shuffle = !sel.noColour && (IsChannelShuffleDraw() || sel.shuffleCandidate);

    ComputeTextureNeeds(sel);
    // No channel can influence the result, so the draw goes on untextured; clearing the flag also
    // makes FinishTextureSource skip its wrap and mip work.
    if (!sel.needRgb && !sel.needAlpha) {
        m_texture_sampled = false;
        return DrawOutcome::Continue;
    }

    const GSRect area{sel.textureRange.rect[0], sel.textureRange.rect[1], sel.textureRange.rect[2],
                      sel.textureRange.rect[3]};
    const bool passMips = cfg.DrawTextureFiltering == 2 || cfg.HardwareMipmapping();
    GSTextureCache::SourceUse use;
    use.otherKind = true;
    use.possibleShuffle = sel.shuffle;
    use.linear = linear;
    use.needsColor = sel.needRgb;
    use.needsAlpha = sel.needAlpha;
    // The depth lookup takes no mip range, and FinishTextureSource adds no mip layers for depth
    // formats either.
    if (Fmt(tex0.PSM).isDepth)
        sel.source =
            textureCache->FindDepthSourceForDraw(tex0Bits, m_draw_ctx.TEXA, clampBits, area, m_draw_ctx.FRAME, use);
    else
        sel.source = textureCache->FindSourceForDraw(tex0Bits, m_draw_ctx.TEXA, clampBits, area,
                                                     passMips ? mips : nullptr, m_draw_ctx.FRAME, use);
    if (!sel.source)
        return DrawOutcome::EndWithCleanup;
    // The first level's TEX0 is what the later stretches sample.
    m_draw_ctx.TEX0 = tex0Bits;

    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t fb = static_cast<uint32_t>(frame.FBP) * 32;
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(fb, static_cast<uint32_t>(frame.FBW),
                                                           static_cast<uint32_t>(frame.PSM), DrawRectangle());
    const uint32_t last = GSLocalMemory::LastBlockOfRect(fb, static_cast<uint32_t>(frame.FBW),
                                                         static_cast<uint32_t>(frame.PSM), DrawRectangle());
    const GSTextureCache::Source* s = sel.source;
    sel.sourceInFrame = false;
    if (s->fromTarget && s->target) {
        const uint32_t b = s->target->BaseBlock();
        // Tests whether the frame and the source's target share memory. If the drawn blocks start
        // before the target, its base must lie within them: with fb = 0 and a base of 320, a last
        // block of 400 overlaps and 300 does not.
        if (first >= b)
            sel.sourceInFrame = fb < s->target->UnwrappedEndBlock();
        else
            sel.sourceInFrame = fb < b && b <= last;
    }
    sel.shuffleConfirmed = false;
    if (sel.shuffle) {
        // A 16-bit texture confirms the shuffle at once; another format must also overlap the
        // frame.
        sel.shuffleConfirmed = Fmt(tex0.PSM).bpp == 16 ? true : sel.sourceInFrame;
        const bool target16 = !s->target || Fmt(s->target->Psm()).bpp == 16;
        if (sel.shuffleConfirmed && m_skip_remaining == 0 && target16) {
            // Each of these conditions alone casts doubt on the shuffle. It then stays confirmed
            // only for a candidate that reads from the frame's own base address.
            const bool keep = !(tex0.TBP0 == fb || !sel.shuffleCandidate || !BlendingHasNoEffect() ||
                                (TEX1Register(context->TEX1).MMIN & 1) || s->is32Bit || frame.FBMSK == 0);
            if (!keep)
                sel.shuffleConfirmed = sel.shuffleCandidate && tex0.TBP0 == fb;
        }
    }

    // Once the source's range of alpha values is known, the alpha test may have the same outcome
    // for the whole draw and can be turned into write masks.
    if (!IsChannelShuffleDraw() && s->alphaRangeValid) {
        ComputeAlphaRange(s->alphaMin, s->alphaMax);
        TESTRegister test(m_draw_ctx.TEST);
        if (test.ATE) {
            // ResolveAlphaTest gets copies of the masks: they reach m_draw_ctx and sel only if it
            // succeeds, and otherwise the test stays on with the old masks.
            uint32_t fm = static_cast<uint32_t>(FRAMERegister(context->FRAME).FBMSK);
            uint32_t zm = sel.zm;
            if (ResolveAlphaTest(fm, zm)) {
                test.ATE = 0;
                m_draw_ctx.TEST = test.u64;
                FRAMERegister f(m_draw_ctx.FRAME);
                f.FBMSK = fm;
                m_draw_ctx.FRAME = f.u64;
                ZBUFRegister z(m_draw_ctx.ZBUF);
                z.ZMSK = zm != 0;
                m_draw_ctx.ZBUF = z.u64;
                sel.fm = fm;
                sel.zm = zm;
                // Colour can only be switched off here, never back on, while noDepth is worked out
                // afresh from the new mask. If neither remains, the draw ends.
                sel.noColour = sel.noColour || (!test.DATE && !ColourWriteNeeded());
                const bool needed = DepthTestNeeded(test, z, vertexTrace, vertexQueue->buffer[indexQueue->buffer[0]]);
                sel.noDepth = zm != 0 && (!needed || sel.noColour);
                if (sel.noColour && sel.noDepth)
                    return DrawOutcome::EndWithCleanup;
            }
        }
    }
    return DrawOutcome::Continue;
}

// Runs after the targets are chosen, since both the shuffle check and the folding need sel.rt. The
// wrap modes are fitted before the mip layers, which start from the fitted clamp.
GSRendererHW::DrawOutcome GSRendererHW::FinishTextureSource(DrawSelection& sel)
{
    GSTextureCache::Source* s = sel.source;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    // Target and source known: the detected shuffle is confirmed or dropped.
    CheckShuffleWriteMask(sel.rt, s);
    // Reads the shuffle kind only after CheckShuffleWriteMask has run. A draw that folds ends here
    // and gets neither wrap modes nor mip layers.
    if (m_texture_sampled && sel.rt && m_texture_shuffle.kind &&
        TryFoldSplitDraw(sel.rt->TEX0.u64, sel.rt->valid)) {
        if (frame.FBP * 32 == tex0.TBP0)
            textureCache->InvalidateWrittenMemory(
                GSAddressHelper::Make(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(frame.FBW),
                                      static_cast<uint32_t>(frame.PSM)),
                DrawRectangle(), true);
        return DrawOutcome::EndWithCleanup;
    }
    if (!s || !m_texture_sampled)
        return DrawOutcome::Continue;
    // Channel-shuffle batches are always closed for now: no follow-up.

    if (!m_shuffle_batch_active && !m_texture_shuffle.kind) {
        CLAMPRegister clamp(m_draw_ctx.CLAMP);
        // The exponent is capped at 11, so a larger TW counts as 2048 texels.
        const int32_t tw = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 11);
        const int32_t th = 1 << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 11);
        int32_t w, h;
        if (s->fromTarget) {
            std::tie(w, h) = s->RegionSize(s->unscaledSize[0], s->unscaledSize[1]);
        } else {
            w = s->unscaledSize[0];
            h = s->unscaledSize[1];
        }
        const uint8_t edges = sel.textureRange.boundary;
        // A repeat that reaches an edge of a source of another size: a
        // plain clamp when the coordinates stay inside, else a region repeat.
        const auto fit = [&](int axis, uint32_t wm, int32_t have, int32_t want, uint32_t& mask, uint32_t& fix) {
            // Edge bits 1 and 4 belong to U, 2 and 8 to V. An axis that reaches no edge, or whose
            // size already matches, keeps its mode.
            if (wm != kWrapRepeat || !(edges & (axis ? 10 : 5)) || have == want)
                return wm;
            // With 448 texels held of 512 wanted, coordinates strictly between -64 and 512 are
            // clamped. Anything wider becomes a region repeat with mask 511, where texel 520 reads
            // texel 8.
            if (have < want && vertexTrace.min.uvq[axis] > static_cast<float>(have - want) &&
                vertexTrace.max.uvq[axis] < static_cast<float>(want))
                return kWrapClamp;
            mask = static_cast<uint32_t>(want - 1) & 0x3FF;
            fix = 0;
            return kWrapRegionRepeat;
        };
        // fit writes through its references, so the fields pass through local copies; an axis it
        // leaves alone gets its old values back.
        uint32_t minu = static_cast<uint32_t>(clamp.MINU), maxu = static_cast<uint32_t>(clamp.MAXU);
        uint32_t minv = static_cast<uint32_t>(clamp.MINV), maxv = static_cast<uint32_t>(clamp.MAXV);
        clamp.WMS = fit(0, static_cast<uint32_t>(clamp.WMS), w, tw, minu, maxu);
        clamp.WMT = fit(1, static_cast<uint32_t>(clamp.WMT), h, th, minv, maxv);
        clamp.MINU = minu;
        clamp.MAXU = maxu;
        clamp.MINV = minv;
        clamp.MAXV = maxv;
        m_draw_ctx.CLAMP = clamp.u64;
    }

    if (MipMappingEnabled() && ActiveGSConfig.HardwareMipmapping() && !Fmt(tex0.PSM).isDepth && !s->hashEntry &&
        m_lod_range[1] > m_lod_range[0]) {
        // The loop halves the trace's bounds in place at each level, so they are saved here and
        // put back afterwards for code that expects those of the first level.
        const VertexTrace::Bounds lo = vertexTrace.min, hi = vertexTrace.max;
        const bool linear = (vertexTrace.filter & VertexTrace::kLinear) != 0;
        uint64_t clamp = m_draw_ctx.CLAMP;
        // Clamp and bounds already belong to the first level, so one halving per pass keeps them
        // in step. Layers count from that level: a range of 2 to 4 fills layers 1 and 2.
        for (int32_t level = m_lod_range[0] + 1; level <= m_lod_range[1]; level++) {
            const uint64_t ltex0 = GetTex0ForMipLevel(level);
            HalveTextureBounds(vertexTrace, 1);
            clamp = ClampShifted(clamp, 1);
            TextureRange r;
            ComputeTextureRange(r, ltex0, clamp, linear, false);
            s->SetMipLayer(ltex0, {r.rect[0], r.rect[1], r.rect[2], r.rect[3]}, level - m_lod_range[0]);
        }
        if (s->texture)
            s->texture->mipState = 0;
        vertexTrace.min = lo;
        vertexTrace.max = hi;
    }
    return DrawOutcome::Continue;
}
