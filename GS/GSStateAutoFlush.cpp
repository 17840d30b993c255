// The auto-flush overlap test: before a textured primitive joins the queue,
// whether it samples texels of the frame or depth buffer that the queued
// primitives write; if so they are drawn first, so the texture is read after
// them. A heuristic on base addresses, formats and rectangles, never on
// memory contents. The handlers run the cheap gates inline and call this
// only for a textured primitive that is not the first of its draw.
#include "GSState.h"

#include "GSDataAccess.h"
#include "GSFloatToInt.h"
#include "GSPsm.h"
#include "GSRect.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <smmintrin.h>

namespace {

constexpr uint32_t kTestNeverZbOnly = 0x2001;  // ATE 1, ATST NEVER, AFAIL ZB_ONLY
constexpr uint32_t kTestAteAtstAfailMask = 0x300F;
// Draw rectangles up to this size in pixels may be exempt for P_8 sprites.
constexpr int32_t kSmallDrawExtent = 65;

// Left and right of r into [o.x0, o.x1], top and bottom into [o.y0, o.y1].
GSRect ClampedInto(const GSRect& r, const GSRect& o)
{
    return {std::min(std::max(r.x0, o.x0), o.x1), std::min(std::max(r.y0, o.y0), o.y1),
            std::min(std::max(r.x1, o.x0), o.x1), std::min(std::max(r.y1, o.y0), o.y1)};
}
GSRect FromArray(const int32_t* a) { return {a[0], a[1], a[2], a[3]}; }

struct Point {
    int32_t x, y;
};

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Texel coordinates of four vertices, shifted down to a mip level: with FST
// the UV fields in whole texels; otherwise min(1, S/Q) x 2^TW and
// min(1, T/Q) x 2^TH, the first vertex truncated and the others rounded
// half away from zero. The conversion gives INT32_MIN for NaN and values
// out of range, as GSTruncToInt32 does.
// Lanes: (u0, v0, u1, v1) and (u2, v2, u3, v3).
void TexelsAtLevel(const GSDrawVertex* const v[4], bool fst, TEX0Register tex0, int32_t lv, __m128i lanes[2])
{
    const __m128i shift = _mm_cvtsi32_si128(lv);
    if (fst) {
        for (int pair = 0; pair < 2; pair++) {
            const GSDrawVertex &a = *v[2 * pair], &b = *v[2 * pair + 1];
            const __m128i uv = _mm_setr_epi32(static_cast<int32_t>(a.UV & 0xFFFF), static_cast<int32_t>(a.UV >> 16),
                                              static_cast<int32_t>(b.UV & 0xFFFF), static_cast<int32_t>(b.UV >> 16));
            lanes[pair] = _mm_sra_epi32(_mm_srli_epi32(uv, 4), shift);
        }
    } else {
        const __m128 size = _mm_setr_ps(static_cast<float>(1u << tex0.TW), static_cast<float>(1u << tex0.TH),
                                        static_cast<float>(1u << tex0.TW), static_cast<float>(1u << tex0.TH));
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 half = _mm_set1_ps(0.49999997f);
        for (int pair = 0; pair < 2; pair++) {
            const GSDrawVertex &a = *v[2 * pair], &b = *v[2 * pair + 1];
            const __m128 st = _mm_setr_ps(a.S, a.T, b.S, b.T);
            const __m128 q = _mm_setr_ps(a.Q, a.Q, b.Q, b.Q);
            // min(1, x) with the 1 first: a NaN quotient stays NaN.
            __m128 x = _mm_mul_ps(_mm_min_ps(one, _mm_div_ps(st, q)), size);
            __m128 bias = _mm_or_ps(_mm_and_ps(x, sign), half);
            if (pair == 0)
                bias = _mm_castsi128_ps(
                    _mm_and_si128(_mm_castps_si128(bias), _mm_setr_epi32(0, 0, -1, -1)));  // the new vertex truncates
            lanes[pair] = _mm_sra_epi32(_mm_cvttps_epi32(_mm_add_ps(x, bias)), shift);
        }
    }
}

// Clamp range [from, to] of one axis under a CLAMP wrap mode at a level;
// the modes without a region leave the whole range.
void RegionRange(uint32_t mode, int32_t minField, int32_t maxField, int32_t lv, int32_t& from, int32_t& to)
{
    if (!GSWrapRegionRange(mode, minField >> lv, maxField >> lv, from, to)) {
        from = INT32_MIN;
        to = INT32_MAX;
    }
}

inline bool LanesHaveArea(__m128i r)
{
    return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_shuffle_epi32(r, _MM_SHUFFLE(3, 2, 3, 2)), r))) &
            3) == 3;
}

// Lanes (X, Y) of a vertex's position, zero-extended.
inline __m128i PositionLanes(const GSDrawVertex& v)
{
    uint32_t xy;
    std::memcpy(&xy, &v.X, 4);
    return _mm_cvtepu16_epi32(_mm_cvtsi32_si128(static_cast<int>(xy)));
}

// True when some queued primitive's pixel box, taken group by group of the
// type's count from the end of the index queue, meets the texture box t
// inside the scissor. A depth texture on a colour frame (or the reverse)
// compares positions XORed with half a frame page; a sprite's second corner
// steps in by one before the XOR and out after. Four-lane boxes throughout:
// in the worst case every vertex walks the whole queue.
template <uint32_t count, bool sprite>
bool WalkBackMeets(const GSDrawVertex* buffer, const uint16_t* idx, uint32_t n, const GSRect& t, const GSRect& scissor,
                   int32_t ofx, int32_t ofy, bool sameDepthFlag, Point half)
{
    const __m128i offset = _mm_setr_epi32(ofx, ofy, ofx, ofy);
    const __m128i flip = sameDepthFlag ? _mm_setzero_si128() : _mm_setr_epi32(half.x, half.y, half.x, half.y);
    // The sprite's second corner (lanes 2 and 3) steps in and out around the flip.
    const __m128i step = sprite && !sameDepthFlag ? _mm_setr_epi32(0, 0, 1, 1) : _mm_setzero_si128();
    const __m128i tex = _mm_setr_epi32(t.x0, t.y0, t.x1, t.y1);
    const __m128i scLo = _mm_setr_epi32(scissor.x0, scissor.y0, scissor.x0, scissor.y0);
    const __m128i scHi = _mm_setr_epi32(scissor.x1, scissor.y1, scissor.x1, scissor.y1);
    for (; n >= count; n -= count) {
        // Lanes (x0, y0, x1, y1): the group's last vertex in 0-1, the one
        // before it in 2-3 (a sprite: its first and second corners).
        __m128i pair;
        if constexpr (sprite)
            pair = _mm_unpacklo_epi64(PositionLanes(buffer[idx[n - 2]]), PositionLanes(buffer[idx[n - 1]]));
        else if constexpr (count == 1)
            pair = _mm_unpacklo_epi64(PositionLanes(buffer[idx[n - 1]]), PositionLanes(buffer[idx[n - 1]]));
        else
            pair = _mm_unpacklo_epi64(PositionLanes(buffer[idx[n - 1]]), PositionLanes(buffer[idx[n - 2]]));
        __m128i p = _mm_add_epi32(_mm_xor_si128(_mm_sub_epi32(_mm_srai_epi32(_mm_sub_epi32(pair, offset), 4), step), flip),
                                  step);
        __m128i mn = _mm_min_epi32(p, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2)));
        __m128i mx = _mm_max_epi32(p, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2)));
        if constexpr (count == 3) {
            const __m128i third = _mm_xor_si128(
                _mm_srai_epi32(_mm_sub_epi32(PositionLanes(buffer[idx[n - 3]]), offset), 4), flip);
            mn = _mm_min_epi32(mn, _mm_shuffle_epi32(third, _MM_SHUFFLE(1, 0, 1, 0)));
            mx = _mm_max_epi32(mx, _mm_shuffle_epi32(third, _MM_SHUFFLE(1, 0, 1, 0)));
        }
        // Box (min x, min y, max x, max y), one unit wide where degenerate.
        __m128i box = _mm_unpacklo_epi64(mn, mx);
        box = _mm_sub_epi32(box, _mm_slli_si128(_mm_cmpeq_epi32(mn, mx), 8));
        // T into the box, then into the scissor.
        __m128i c = _mm_min_epi32(_mm_max_epi32(tex, _mm_shuffle_epi32(box, _MM_SHUFFLE(1, 0, 1, 0))),
                                  _mm_shuffle_epi32(box, _MM_SHUFFLE(3, 2, 3, 2)));
        c = _mm_min_epi32(_mm_max_epi32(c, scLo), scHi);
        const __m128i area = _mm_cmpgt_epi32(_mm_shuffle_epi32(c, _MM_SHUFFLE(3, 2, 3, 2)), c);
        if ((_mm_movemask_ps(_mm_castsi128_ps(area)) & 3) == 3)
            return true;
    }
    return false;
}

}  // namespace

bool GSState::FirstSpriteIsNarrowOrRegionClamped() const
{
    const GSDrawVertex& a = vertexQueue->buffer[0];
    const GSDrawVertex& b = vertexQueue->buffer[1];
    const uint32_t dx = std::max(a.X, b.X) - std::min(a.X, b.X);
    const uint32_t dy = std::max(a.Y, b.Y) - std::min(a.Y, b.Y);
    if ((dx & 0xFFF0) == 0x80 || (dy & 0xFFF0) == 0x20)
        return true;
    const CLAMPRegister clamp(context->CLAMP);
    return clamp.WMS >= kWrapRegionClamp || clamp.WMT >= kWrapRegionClamp;
}

// Sprites that copy a buffer onto itself in known, harmless patterns (a
// channel shuffle, a palette conversion) are not flushed.
bool GSState::SpriteAutoFlushExempt() const
{
    const GSDrawContext& ctx = *context;
    const TEX0Register tex0(ctx.TEX0);
    const FRAMERegister frame(ctx.FRAME);
    const uint32_t fbpp = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).bpp;
    const uint32_t tbpp = GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM)).bpp;
    const GSDrawVertex* buf = vertexQueue->buffer;
    const GSDrawVertex& a = buf[indexQueue->buffer[0]];
    const GSDrawVertex& b = buf[indexQueue->buffer[1]];
    const bool fst = *primAttributes & kPrimFST;
    const float tw = static_cast<float>(1u << tex0.TW) * 16.0f, th = static_cast<float>(1u << tex0.TH) * 16.0f;
    const auto qOf = [](float q) { return q == 0.0f ? GSBitsToFloat(kQSmallestNormal) : q; };
    // Texel position in sixteenths, with the Q given.
    const auto u16 = [&](const GSDrawVertex& v, float q) -> int64_t {
        return fst ? static_cast<int64_t>(v.UV & 0x3FFF) : GSTruncToInt32(v.S / qOf(q) * tw);
    };
    const auto v16 = [&](const GSDrawVertex& v, float q) -> int64_t {
        return fst ? static_cast<int64_t>((v.UV >> 16) & 0x3FFF) : GSTruncToInt32(v.T / qOf(q) * th);
    };
    const int64_t ofx = static_cast<int64_t>(XYOFFSETRegister(ctx.XYOFFSET).OFX);
    const uint32_t written = GSPsmChannelBitsWithFbmsk(static_cast<uint32_t>(frame.PSM),
                                                       static_cast<uint32_t>(frame.FBMSK));
    // The first sprite spans 8 x 8 pixels over 8 x 8 texels.
    const auto eightByEight = [&](int64_t au, int64_t bu) {
        return Abs64(int64_t{b.X} - a.X) == 128 && Abs64(int64_t{b.Y} - a.Y) == 128 && Abs64(bu - au) == 128 &&
               Abs64(v16(b, b.Q) - v16(a, b.Q)) == 128;
    };
    if (fbpp == 32 && tbpp == 16) {
        if (written != kGSChannelA)
            return false;
        const int64_t au = u16(a, b.Q), bu = u16(b, b.Q);
        return eightByEight(au, bu) && !(std::min(au, bu) & 0x80);
    }
    if (fbpp == 16 && tbpp == 32) {
        if (written != (kGSChannelB | kGSChannelA))
            return false;
        return eightByEight(u16(a, b.Q), u16(b, b.Q)) && (std::min(int64_t{a.X} - ofx, int64_t{b.X} - ofx) & 0x80);
    }
    if (fbpp == 16 && tbpp == 16) {
        const GSDrawVertex& c = currentVertex;
        return Abs64(ofx - a.X + u16(a, a.Q)) == Abs64(ofx - c.X + u16(c, c.Q));
    }
    if (tex0.PSM != PSM_P_8)
        return false;
    const int32_t w = drawRect[2] - drawRect[0], h = drawRect[3] - drawRect[1];
    if (w >= kSmallDrawExtent)
        return false;
    if (h < kSmallDrawExtent)
        return FirstSpriteIsNarrowOrRegionClamped();
    const GSRect r{drawRect[0], drawRect[1], drawRect[2], drawRect[3]};
    return tex0.TBW == 2 * frame.FBW && GSLocalMemory::RectOnPageBoundaries(static_cast<uint32_t>(frame.PSM), r) &&
           FirstSpriteIsNarrowOrRegionClamped();
}

template <uint32_t prim>
void GSState::TestAutoFlushOverlap()
{
    constexpr uint32_t kCount = static_cast<uint32_t>(kGSVerticesPerPrim[prim]);
    const GSDrawContext& ctx = *context;
    const TEX0Register tex0(ctx.TEX0);
    const FRAMERegister frame(ctx.FRAME);
    const ZBUFRegister zbuf(ctx.ZBUF);
    const uint32_t tpsm = static_cast<uint32_t>(tex0.PSM), fpsm = static_cast<uint32_t>(frame.PSM);
    const GSPixelFormatDesc& tf = GSLocalMemory::Format(tpsm);
    const GSPixelFormatDesc& ff = GSLocalMemory::Format(fpsm);
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);

    // The texture has no channel that the frame writes.
    if (!(GSPsmChannelBits(tpsm) & GSPsmChannelBitsWithFbmsk(fpsm, ~ff.frameBitMask | fbmsk)))
        return;
    if constexpr (prim == GS_SPRITE) {
        if (SpriteAutoFlushExempt())
            return;
    }

    // The mip levels the primitive may sample.
    const TEX1Register tex1(ctx.TEX1);
    const int32_t mxl = static_cast<int32_t>(tex1.MXL);
    const bool mip = mxl != 0 && tex1.MMIN >= 2 && tex1.MMIN <= 5;
    const int32_t k = static_cast<int32_t>(tex1.K);  // sign-extended from 12 bits
    int32_t firstLevel = 0, lastLevel = 0;
    if (mip) {
        if (tex1.LCM) {
            firstLevel = std::clamp(k >> 4, 0, mxl);
            lastLevel = std::clamp((k + 15) >> 4, 0, mxl);
        } else {
            lastLevel = mxl;
        }
    }
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, zbp = static_cast<uint32_t>(zbuf.ZBP) * 32;
    int32_t lv = -1;
    bool frameMatch = false;
    TEX0Register level;
    for (int32_t l = firstLevel; l <= lastLevel; l++) {
        // The base level is the context's TEX0 as it stands.
        level = TEX0Register(l == 0 ? ctx.TEX0 : GetTex0ForMipLevel(l));
        if (level.TBP0 == fbp || level.TBP0 == zbp) {
            lv = l;
            frameMatch = level.TBP0 == fbp;
            break;
        }
    }
    if (lv < 0)
        return;

    // Is the matched buffer written at all?
    const uint32_t test = static_cast<uint32_t>(ctx.TEST);
    uint32_t targetBase, targetPsm;
    if (frameMatch) {
        if ((test & kTestAteAtstAfailMask) == kTestNeverZbOnly || !(~fbmsk & ff.frameBitMask))
            return;
        targetBase = fbp;
        targetPsm = fpsm;
    } else {
        if (AlphaTestBlocksDepthWrite(test) || zbuf.ZMSK)
            return;
        targetBase = zbp;
        targetPsm = static_cast<uint32_t>(zbuf.PSM);
    }
    if (!GSPsmBitsOverlap(targetBase, targetPsm, static_cast<uint32_t>(level.TBP0), static_cast<uint32_t>(level.PSM)))
        return;

    // The new primitive's vertices: the incoming one first.
    const GSVertexQueue& q = *vertexQueue;
    const GSIndexQueue& iq = *indexQueue;
    const GSDrawVertex* vs[3] = {&currentVertex, nullptr, nullptr};
    if constexpr (kCount >= 2)
        vs[1] = &q.buffer[q.tail - 1];
    if constexpr (kCount == 3)
        vs[2] = prim == GS_TRIANGLEFAN ? &q.buffer[q.head] : &q.buffer[q.tail - 2];
    const GSDrawVertex& anchor = q.buffer[iq.buffer[iq.count - 1]];

    // The primitive's pixels, within the scissor (before the texels: the
    // steps up to the decisions only stop, so their order is free).
    const XYOFFSETRegister off(ctx.XYOFFSET);
    const int32_t ofx = static_cast<int32_t>(off.OFX), ofy = static_cast<int32_t>(off.OFY);
    const GSRect scissor = FromArray(ctx.pixelScissor);
    const __m128i offset = _mm_setr_epi32(ofx, ofy, ofx, ofy);
    const __m128i scissorLanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.pixelScissor));
    {
        // Lanes (x, y, x, y) of each vertex in pixels; the box in four lanes.
        const auto pixels = [&](const GSDrawVertex& v) {
            const __m128i p = _mm_srai_epi32(_mm_sub_epi32(PositionLanes(v), offset), 4);
            return _mm_unpacklo_epi64(p, p);
        };
        __m128i mn = pixels(*vs[0]), mx = mn;
        for (uint32_t i = 1; i < kCount; i++) {
            const __m128i p = pixels(*vs[i]);
            mn = _mm_min_epi32(mn, p);
            mx = _mm_max_epi32(mx, p);
        }
        __m128i box = _mm_unpacklo_epi64(mn, mx);
        box = _mm_sub_epi32(box, _mm_slli_si128(_mm_cmpeq_epi32(mn, mx), 8));
        box = _mm_min_epi32(_mm_max_epi32(box, _mm_shuffle_epi32(scissorLanes, _MM_SHUFFLE(1, 0, 1, 0))),
                            _mm_shuffle_epi32(scissorLanes, _MM_SHUFFLE(3, 2, 3, 2)));
        if (!LanesHaveArea(box))
            return;
    }

    if (mip) {
        const float base = static_cast<float>(k) / 16.0f;
        const float scale = static_cast<float>(1u << tex1.L);
        const bool fstLod = *primAttributes & kPrimFST;
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (uint32_t i = 0; i < kCount; i++) {
            float lod = base;
            if (!tex1.LCM && !fstLod)
                lod = base - std::log2(std::fabs(vs[i]->Q)) * scale;
            lo = std::min(lo, GSFloorToInt32(lod));
            hi = std::max(hi, GSCeilToInt32(lod));
        }
        if (!(lo <= lv && lv <= hi))
            return;
    }

    // Texel coordinates at level lv, from the level-0 TEX0's size: the new
    // vertex's truncated, the queued ones' (and the anchor's) rounded. Boxes
    // stay in four lanes until the decisions.
    const GSDrawVertex* tv[4] = {vs[0], kCount >= 2 ? vs[1] : &anchor, kCount == 3 ? vs[2] : &anchor, &anchor};
    __m128i lanes[2];
    TexelsAtLevel(tv, *primAttributes & kPrimFST, tex0, lv, lanes);
    __m128i mn = lanes[0], mx = lanes[0];
    if constexpr (kCount >= 2) {
        const __m128i swapped = _mm_shuffle_epi32(lanes[0], _MM_SHUFFLE(1, 0, 3, 2));
        mn = _mm_min_epi32(mn, swapped);
        mx = _mm_max_epi32(mx, swapped);
    }
    if constexpr (kCount == 3) {
        mn = _mm_min_epi32(mn, lanes[1]);
        mx = _mm_max_epi32(mx, lanes[1]);
    }
    __m128i tb = _mm_unpacklo_epi64(mn, mx);
    tb = _mm_sub_epi32(tb, _mm_slli_si128(_mm_cmpeq_epi32(mn, mx), 8));  // one unit where degenerate
    // The anchor in lanes 0-1.
    __m128i an = _mm_unpackhi_epi64(lanes[1], lanes[1]);

    // Region modes bound the texels sampled.
    const CLAMPRegister clamp(ctx.CLAMP);
    int32_t fromU, toU, fromV, toV;
    RegionRange(static_cast<uint32_t>(clamp.WMS), static_cast<int32_t>(clamp.MINU), static_cast<int32_t>(clamp.MAXU),
                lv, fromU, toU);
    RegionRange(static_cast<uint32_t>(clamp.WMT), static_cast<int32_t>(clamp.MINV), static_cast<int32_t>(clamp.MAXV),
                lv, fromV, toV);
    const __m128i from = _mm_setr_epi32(fromU, fromV, fromU, fromV), to = _mm_setr_epi32(toU, toV, toU, toV);
    tb = _mm_min_epi32(_mm_max_epi32(tb, from), to);
    an = _mm_min_epi32(_mm_max_epi32(an, from), to);

    const bool sameDepthFlag = tf.isDepth == ff.isDepth;
    const __m128i drawLanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(drawRect));
    if (sameDepthFlag) {
        tb = _mm_min_epi32(_mm_max_epi32(tb, _mm_shuffle_epi32(drawLanes, _MM_SHUFFLE(1, 0, 1, 0))),
                           _mm_shuffle_epi32(drawLanes, _MM_SHUFFLE(3, 2, 3, 2)));
        if (!LanesHaveArea(tb))
            return;
    }
    const GSRect t = {_mm_cvtsi128_si32(tb), _mm_extract_epi32(tb, 1), _mm_extract_epi32(tb, 2), _mm_extract_epi32(tb, 3)};
    const Point a = {_mm_cvtsi128_si32(an), _mm_extract_epi32(an, 1)};
    const GSRect draw = FromArray(drawRect);
    if (texFlushPending) {
        FlushForReason(GSFlushAutoFlush);
        return;
    }
    const int32_t pw = tf.pageSize[0], ph = tf.pageSize[1];
    // Texels of the anchor's own page were already there.
    if (!((t.x0 ^ a.x) & -pw) && !((t.y0 ^ a.y) & -ph))
        return;

    const int32_t fw = ff.pageSize[0], fh = ff.pageSize[1];
    if (tf.bpp != ff.bpp || tex0.TBW != frame.FBW) {
        // Different layouts: compare pages.
        const int32_t fwp = static_cast<int32_t>(frame.FBW) * 64 / fw;
        const int32_t twp = static_cast<int32_t>(tex0.TBW) * 64 / pw;
        if (fwp != twp && (fwp < twp || t.y1 / ph > 1)) {
            FlushForReason(GSFlushAutoFlush);
            return;
        }
        const GSRect tp = {(t.x0 & -pw) / pw, (t.y0 & -ph) / ph, ((t.x1 + pw - 1) & -pw) / pw,
                            ((t.y1 + ph - 1) & -ph) / ph};
        const GSRect dp = {(draw.x0 & -fw) / fw, (draw.y0 & -fh) / fh, ((draw.x1 + fw - 1) & -fw) / fw,
                           ((draw.y1 + fh - 1) & -fh) / fh};
        if (!ClampedInto(dp, tp).IsEmpty())
            FlushForReason(GSFlushAutoFlush);
        return;
    }

    // Same layout: does the texture box meet a queued primitive?
    if (WalkBackMeets<kCount, prim == GS_SPRITE>(q.buffer, iq.buffer, iq.count, t, scissor, ofx, ofy, sameDepthFlag,
                                                 {fw / 2, fh / 2}))
        FlushForReason(GSFlushAutoFlush);
}

template void GSState::TestAutoFlushOverlap<GS_POINTLIST>();
template void GSState::TestAutoFlushOverlap<GS_LINELIST>();
template void GSState::TestAutoFlushOverlap<GS_LINESTRIP>();
template void GSState::TestAutoFlushOverlap<GS_TRIANGLELIST>();
template void GSState::TestAutoFlushOverlap<GS_TRIANGLESTRIP>();
template void GSState::TestAutoFlushOverlap<GS_TRIANGLEFAN>();
template void GSState::TestAutoFlushOverlap<GS_SPRITE>();
