// Texture shuffles: recognising a draw that moves bytes between the
// channels of 32-bit pixels through 16-bit views, its kind and channel mask,
// and its rewrite into one rectangle over the 32-bit target.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

// Kinds 1 to 5 appear as bare numbers in DetectShuffleKind, and 0 stands for a draw that is no
// shuffle.
constexpr int32_t kShuffleKind2x2 = 8;
constexpr int32_t kShuffleKindTransposed = 6, kShuffleKindTransposed32 = 7, kShuffleKindLastRow = 9;
constexpr int32_t kShuffleKindFromTarget = 10;
// Index entries per primitive: two corners for a sprite, two triangles of three for a rectangle.
constexpr uint32_t kSpriteStride = 2, kTrianglePairStride = 6;
// CLAMP's WMS region repeat with MINU 15 and MAXU's low four bits clear.
constexpr uint64_t kClampMinu15Bits = 0x3FFF3, kClampMinu15 = 0xF3;
// The bytes of a 16-bit pixel as FBMSK bits: R and G's low three bits, and
// G's top two bits, B and A.
constexpr uint32_t kLowByteMask = 0x38F8, kHighByteMask = 0x80F8C000u;
// Texture coordinates beyond this are not converted to integers.
constexpr float kTexelLimit = 65536.0f;

uint32_t Bpp(uint64_t psm)
{
    return GSLocalMemory::Format(static_cast<uint32_t>(psm)).bpp;
}

// Non-zero and of the form 2^k - 1.
bool LowBitsMask(uint32_t m)
{
    // 0x3FFF + 1 is 0x4000, which shares no bit with 0x3FFF, so it passes. A mask of all ones
    // passes too, because the addition wraps to 0.
    return m != 0 && (m & (m + 1)) == 0;
}

// MINU 7, 23, 55, ...: bit 3 clear and MINU + 8 one less than a power of two.
bool ColumnSelectingMinu(uint32_t minu)
{
    // MINU 23 gives 32, a single bit; MINU 15 gives 24 and fails.
    const uint32_t v = minu + 9;
    return !(minu & 8) && std::has_single_bit(v);
}

// One primitive as the shuffle tests see it: position P and texture T in
// edge coordinates, T's corners swapped on an axis where it runs the other
// way.
struct ShuffleRect {
    // Both arrays run left, top, right, bottom. The far edges lie one past the last pixel, so p[2]
    // - p[0] is the width. On a mirrored axis t[0] is greater than t[2].
    int32_t p[4];
    int32_t t[4];
    bool mirrored[2];
};

// The primitive at index-list position at; false when it is not there or is
// no rectangle.
bool MeasureShufflePrimitive(const GSRendererHW& r, uint32_t at, uint32_t stride, ShuffleRect& out)
{
    // The range is tested before the indices are read, so callers may ask for a second or third
    // primitive without knowing that it exists.
    if (at + stride > r.indexQueue->count)
        return false;
    GSDrawVertex a, b;
    if (!r.IsFullRectangleQuad(r.vertexQueue->buffer, r.indexQueue->buffer + at, a, b))
        return false;
    // The range test below is written as a negated comparison so that NaN is rejected as well.
    // Converting NaN or a huge float to an integer would be undefined.
    float pos[4], tex[4];
    r.GetVertexPairTexRect(a, b, pos, tex, true);
    // Guest STQ can be anything; no shuffle reads texels that far out.
    for (float v : tex)
        if (!(std::fabs(v) <= kTexelLimit))
            return false;
    // Mirrored axes are put in ascending order first, so that the rounding below adds its one to
    // the larger edge. The direction is remembered and restored afterwards.
    for (int i = 0; i < 2; i++) {
        out.mirrored[i] = tex[i + 2] < tex[i];
        if (out.mirrored[i])
            std::swap(tex[i], tex[i + 2]);
    }
    GSState::SortRectCorners(pos, tex, false);
    for (int i = 0; i < 4; i++) {
        // Truncation plus one on the far edges: a far edge between 15 and 16 becomes 16.
        out.p[i] = static_cast<int32_t>(pos[i]) + (i >= 2 ? 1 : 0);
        // Texture edges use floor because they can be negative, where truncation would round
        // towards zero.
        out.t[i] = static_cast<int32_t>(std::floor(tex[i])) + (i >= 2 ? 1 : 0);
    }
    for (int i = 0; i < 2; i++)
        if (out.mirrored[i])
            std::swap(out.t[i], out.t[i + 2]);
    return true;
}

}  // namespace

// Sets m_texture_shuffle afresh from the registers and vertices alone. CheckShuffleWriteMask can
// still withdraw the result once target and source are known, and ConvertTextureShuffleDraw relies
// on the kind that is left.
void GSRendererHW::DetectTextureShuffle()
{
    if (vertexTrace.primClass == GS_TRIANGLE_CLASS)
        m_texture_shuffle = DetectTrianglePairShuffle();
    else if (vertexTrace.primClass == GS_SPRITE_CLASS)
        m_texture_shuffle = DetectSpriteShuffle();
    else
        m_texture_shuffle = {};
}

GSRendererHW::TextureShuffleState GSRendererHW::DetectSpriteShuffle()
{
    return DetectShuffleKind(kSpriteStride);
}

GSRendererHW::TextureShuffleState GSRendererHW::DetectTrianglePairShuffle()
{
    return DetectShuffleKind(kTrianglePairStride);
}

// Judges the whole draw by its first primitive, with a look at the second and third for the kinds
// that depend on spacing. It returns its findings without changing members; a default state means
// no shuffle.
GSRendererHW::TextureShuffleState GSRendererHW::DetectShuffleKind(uint32_t stride)
{
    const GSDrawContext& c = *context;
    const uint32_t count = indexQueue->count;
    const FRAMERegister cframe(c.FRAME);
    const TEX0Register ctex0(c.TEX0);
    const CLAMPRegister clamp(c.CLAMP);
    // The frame must be a 16-bit view, and the index count must be a whole number of primitives.
    // The test against stride also turns away an empty draw, since zero passes the remainder test.
    if (!PRIMRegister(drawnEnv.PRIM).TME || count < stride || count % stride != 0 || Bpp(cframe.PSM) != 16)
        return {};
    uint32_t first = 0;
    ShuffleRect f;
    if (!MeasureShufflePrimitive(*this, first, stride, f))
        return {};
    // An 8-wide sprite mirrored onto itself leads some shuffles.
    if (f.p[2] == f.p[0] + 8 && f.t[0] == f.p[2] && f.t[2] == f.p[0]) {
        // The tests below measure from first, so the leading sprite drops out of all of them. A
        // draw that consists of that sprite alone is no shuffle.
        first += stride;
        if (!MeasureShufflePrimitive(*this, first, stride, f))
            return {};
    }
    const int32_t pw = f.p[2] - f.p[0], ph = f.p[3] - f.p[1];
    const int32_t tw = std::abs(f.t[2] - f.t[0]), th = std::abs(f.t[3] - f.t[1]);
    // The distance between texture and position within a 16-pixel column. Position 0 with texture
    // 8 gives 8, a move between the column's halves; position 16 with texture 0 gives 0. The sign
    // of the shift is lost here.
    const int32_t o = std::abs(f.t[0] - f.p[0]) % 16;
    const bool single = count == stride;
    const uint32_t tbpp = Bpp(ctex0.PSM);
    // This kind maps one texel onto two pixels, so it is exempt from the equal-width and
    // multiple-of-8 rules that follow.
    const bool twoByTwo = pw == 2 && ph == 2 && tw == 1 && th == 1 && tbpp == 16 && single;
    if (!((pw == tw || twoByTwo) && (pw % 8 == 0 || twoByTwo)))
        return {};

    // The next primitive must lie the same gap away in position and in texture, on either side.
    // Position and texture both at 0 to 8, followed by 16 to 24, match a gap of 8; a gap of 0
    // means that they touch.
    auto adjacent = [&](int32_t gap) {
        ShuffleRect n;
        if (!MeasureShufflePrimitive(*this, first + stride, stride, n))
            return false;
        return (std::abs(f.p[2] - n.p[0]) == gap && std::abs(f.t[2] - n.t[0]) == gap) ||
               (std::abs(f.p[0] - n.p[2]) == gap && std::abs(f.t[0] - n.t[2]) == gap);
    };
    // A step across in position must equal a step down in texture, and the reverse. If the second
    // 8x8 block is at position (8, 0) and texture (0, 8) relative to the first, both comparisons
    // hold.
    auto transposed = [&] {
        ShuffleRect n;
        if (pw != 8 || ph != 8 || tw != 8 || th != 8 || !MeasureShufflePrimitive(*this, first + stride, stride, n))
            return false;
        return std::abs(n.p[0] - f.p[0]) == std::abs(n.t[1] - f.t[1]) &&
               std::abs(n.p[1] - f.p[1]) == std::abs(n.t[0] - f.t[0]);
    };
    // Stricter than transposed, and therefore tried before it: each draw that passes here would
    // pass there as well. The third block has to start 17 rows below the second one's bottom edge,
    // for example at 25 after 8.
    auto transposedRows = [&] {
        ShuffleRect second, third;
        return transposed() && MeasureShufflePrimitive(*this, first + stride, stride, second) &&
               MeasureShufflePrimitive(*this, first + 2 * stride, stride, third) && second.p[3] - third.p[1] == -17;
    };
    const uint32_t minu = static_cast<uint32_t>(clamp.MINU), maxu = static_cast<uint32_t>(clamp.MAXU);
    const uint32_t fbmsk = static_cast<uint32_t>(cframe.FBMSK);
    const bool linear = (vertexTrace.filter & VertexTrace::kLinear) != 0;
    // FBP counts pages and TBP0 counts blocks, 32 to a page, hence the factor.
    const bool ownFrame = ctex0.TBP0 == cframe.FBP * 32;

    // The first matching test wins, so the order of the chain is part of the result. For example,
    // offset 0 with touching primitives, FBMSK 0x3FFF, another frame as texture, no blending and
    // no linear filter gives kind 1.
    int32_t kind;
    if (tbpp != 32) {
        // A lone primitive has no neighbour to compare with and is accepted as it is.
        const bool pairs = single || adjacent(0) || adjacent(8);
        if (twoByTwo)
            kind = kShuffleKind2x2;
        else if (o == 0 && pairs && LowBitsMask(fbmsk) && !ownFrame && BlendingHasNoEffect() && !linear)
            kind = 1;
        else if (o == 8 && pairs && clamp.WMS != kWrapRegionRepeat)
            kind = 2;
        else if (clamp.WMS == kWrapRegionRepeat && (ColumnSelectingMinu(minu) || maxu == 8))
            kind = 3;
        else if (pw == 16 && (c.CLAMP & kClampMinu15Bits) == kClampMinu15 &&
                 static_cast<int32_t>(maxu & ~15u) == f.p[0] && single)
            kind = 4;
        else if (o == 0 && pw == 16 && tw == 16 && f.mirrored[0])
            kind = 5;
        else if (transposedRows())
            kind = kShuffleKindLastRow;
        else if (transposed())
            kind = kShuffleKindTransposed;
        else
            return {};
    } else if (transposed() && fbmsk == 0xFFFF) {
        // With a 32-bit texture this is the one accepted form. FBMSK bits block writes, so 0xFFFF
        // leaves blue and alpha writable.
        kind = kShuffleKindTransposed32;
    } else {
        return {};
    }

    // Which bytes the frame mask lets through, cut to the half of the
    // 16-pixel column a narrow primitive covers.
    const uint32_t wf = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).FBMSK);
    // A byte counts as written unless all of its mask bits are set. FBMSK 0x3FFF covers 0x38F8
    // completely, so lo is 0, but covers nothing of the high byte, so hi is all ones.
    const uint32_t lo = (wf & kLowByteMask) != kLowByteMask ? ~0u : 0u;
    const uint32_t hi = (wf & kHighByteMask) != kHighByteMask ? ~0u : 0u;
    // a and b stand for the low and high byte in the left half of a column, which are red and
    // green of the 32-bit pixel. a2 and b2 stand for the right half, blue and alpha. Being all
    // ones or zero, they keep or drop the channel bits picked below.
    uint32_t a = lo, a2 = lo, b = hi, b2 = hi;
    if (pw < 9) {
        // An 8-wide primitive at 24 has x 8 and covers right halves, so a and b go to zero. A 2x2
        // draw at another x keeps both halves.
        const int32_t x = std::abs(f.p[0]) % 16;
        if (x == 0)
            a2 = b2 = 0;
        else if (x == 8)
            a = b = 0;
    }
    // One bit per channel move. 0x10 to 0x80 keep a channel in its place, 1 to 8 move it to the
    // other half of the column, and 0x100 stands apart for the 32-bit transposed kind.
    uint32_t mask;
    // Region repeat reads texel (u & MINU) | MAXU. With MINU 23 and MAXU 0, u 12 becomes 4, so
    // both halves read the left one. An unmasked 16-wide draw then gets 0x35: left onto itself
    // (0x10, 0x20) and left to right (1, 4).
    if (kind == 3) {
        if (!ColumnSelectingMinu(minu))
            mask = maxu == 8 ? (a & 0x40) | (a2 & 2) | (b & 0x80) | (b2 & 8) : 0;
        else
            mask = (a & 0x10) | (a2 & 1) | (b & 0x20) | (b2 & 4);
    } else if (kind == kShuffleKindTransposed32) {
        mask = 0x100;
    } else if (o == 0 && kind != 5) {
        // Halves line up, so each channel stays in place; a 16-wide draw with nothing masked gets
        // 0xF0.
        mask = (a & 0x10) | (a2 & 0x40) | (b & 0x20) | (b2 & 0x80);
    } else {
        // Kind 5 lands here in spite of its offset of 0. Mirrored texture 16 to 0 over position 0
        // to 16 gives an offset of 16 % 16, yet pixel 0 reads from the right half. An unmasked
        // 16-wide draw gets 0x0F.
        mask = (b & 8) | (b2 & 4) | (a2 & 1) | (a & 2);
    }

    // The upper four bits would copy a channel onto itself here. The 0x35 of a kind 3 draw, for
    // instance, shrinks to 5.
    if (ownFrame) {
        // A draw reading its own frame never writes those channels.
        mask &= ~0xF0u;
    } else if (kind != 4 && pw > 15 && o == 8) {
        // Rounds both left edges to the nearest multiple of 64, to recover which way the shift of
        // 8 goes. With position 0 and texture 8, mask 0x0F loses 0x1C5 and becomes 0x0A, right to
        // left. With position 8 and texture 0 it loses 0x3A and becomes 5, left to right.
        const int32_t pa = (f.p[0] + 32) & ~63, ta = (f.t[0] + 32) & ~63;
        auto trim = [&mask](uint32_t one, uint32_t other, uint32_t both, uint32_t onlyOne, uint32_t onlyOther) {
            if ((mask & one) && (mask & other))
                mask &= ~both;
            else if (mask & one)
                mask &= ~onlyOne;
            else if (mask & other)
                mask &= ~onlyOther;
        };
        if ((f.t[0] == ta + 8 && f.p[0] == pa) || (f.p[0] == pa - 8 && f.t[0] == ta))
            trim(0x41, 0x184, 0x1C5, 0x41, 0x1C5);
        else if ((f.p[0] == pa + 8 && f.t[0] == ta) || (f.p[0] == pa && f.t[0] == ta - 8))
            trim(0x12, 0x28, 0x3A, 0x12, 0x3A);
    }
    return {kind, mask, false};
}

// Second stage of detection, run with the target and source in hand. It changes the kind and
// possibly the flag in m_texture_shuffle but leaves the mask as detection set it.
void GSRendererHW::CheckShuffleWriteMask(const GSTextureCache::Target* rt, const GSTextureCache::Source* source)
{
    TextureShuffleState& ts = m_texture_shuffle;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    if (!rt || !m_texture_sampled || Bpp(frame.PSM) != 16) {
        // Without a target or a sampled texture, or with a frame that is not 16-bit, no shuffle
        // can stand.
        ts.kind = 0;
        return;
    }
    const bool linear = (vertexTrace.filter & VertexTrace::kLinear) != 0;
    // A detected kind survives if the source is 32-bit, or if a masked frame over a 32-bit target
    // accounts for it. Otherwise the draw goes on as an ordinary one.
    if (ts.kind) {
        if (source && source->is32Bit)
            return;
        if (tex0.TBP0 != frame.FBP * 32 && rt->is32Bit && BlendingHasNoEffect() && !linear &&
            LowBitsMask(static_cast<uint32_t>(frame.FBMSK))) {
            // A 32-bit target read through a masked frame.
            ts.flag = true;
            return;
        }
        ts.kind = 0;
        return;
    }
    // Nothing was recognised from the coordinates, but a 16-bit draw between two 32-bit surfaces
    // still moves bytes. This kind carries the empty mask from detection.
    const int32_t cls = vertexTrace.primClass;
    if (PRIMRegister(drawnEnv.PRIM).TME && (cls == GS_TRIANGLE_CLASS || cls == GS_SPRITE_CLASS) &&
        TrianglePairsFormRects(false) && Bpp(tex0.PSM) == 16 && source && rt->is32Bit && source->is32Bit)
        ts.kind = kShuffleKindFromTarget;
}

// Takes the draw's bounds from vertexTrace, snaps them to columns, folds them from the 16-bit view
// to the 32-bit target, and writes the result back to the trace, scissor, drawRect and queues. The
// steps build on each other, so their order matters.
void GSRendererHW::ConvertTextureShuffleDraw(const GSTextureCache::Target* rt, const GSTextureCache::Source* source)
{
    const int32_t kind = m_texture_shuffle.kind;
    GSDrawContext& c = *context;
    VertexTrace& vt = vertexTrace;
    float pos[4] = {vt.min.xyzf[0], vt.min.xyzf[1], vt.max.xyzf[0], vt.max.xyzf[1]};
    float tex[4] = {vt.min.uvq[0], vt.min.uvq[1], vt.max.uvq[0], vt.max.uvq[1]};
    float sc[4];
    for (int e = 0; e < 4; e++) {
        sc[e] = static_cast<float>(c.pixelScissor[e]);
        // std::clamp passes NaN through, so NaN is replaced first. The boxes are converted to
        // integers from here on.
        tex[e] = std::isnan(tex[e]) ? 0.0f : std::clamp(tex[e], -kTexelLimit, kTexelLimit);
    }
    SnapShuffleBox(pos, kind);
    SnapShuffleBox(tex, kind);
    SnapShuffleBox(sc, kind);

    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t tbw = static_cast<uint32_t>(tex0.TBW), fbw = static_cast<uint32_t>(frame.FBW);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP);
    // A 16-bit view has twice as many pixels as the 32-bit memory under it: a 64x64 page becomes
    // 64x32. One axis has to be halved, and the buffer widths tell which.
    enum class Fold { None, Widths, Heights } fold = Fold::None;
    // An open split shuffle keeps the snapped boxes; without a target there
    // is nothing to fold against.
    if (m_split_shuffle.pages == 0 && rt) {
        const int32_t pageW = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).pageSize[0];
        const GSTextureCache::Target* st = source && source->fromTarget ? source->target : nullptr;
        if (kind == kShuffleKindTransposed || kind == kShuffleKindTransposed32) {
            // FBW 16 over a target of TBW 8 means that the view was made twice as wide; otherwise
            // it is taken as twice as tall.
            fold = fbw == 2 * rt->TEX0.TBW ? Fold::Widths : Fold::Heights;
        } else if (kind == kShuffleKindLastRow) {
            // These boxes are already in the target's and source's own pixels, so nothing is
            // folded afterwards.
            pos[0] = pos[1] = 0.0f;
            pos[2] = static_cast<float>(rt->unscaledSize[0]);
            pos[3] = static_cast<float>(rt->unscaledSize[1]);
            std::copy(pos, pos + 4, sc);
            if (source) {
                tex[0] = tex[1] = 0.0f;
                tex[2] = static_cast<float>(source->unscaledSize[0]);
                tex[3] = static_cast<float>(source->unscaledSize[1]);
            }
        } else if (kind == kShuffleKind2x2 || kind == kShuffleKindFromTarget) {
            fold = Fold::None;
        } else if (tex0.TBP0 != fbp * 32) {
            // Negative extents are raised to zero before the conversion to unsigned, where they
            // would turn into huge widths.
            const bool wide = st && st->TEX0.TBW * 64 < static_cast<uint32_t>(std::max(st->valid.x1, 0)) / 2;
            const float m = static_cast<float>(rt->valid.x1);
            // True if the draw leaves the target's valid area on exactly one axis, or is taller
            // than 32 within a single page.
            const bool edge = ((static_cast<float>(rt->valid.y1) < pos[3]) != (m < pos[2])) ||
                              (DrawFitsInOnePage() && pos[3] - pos[1] > 32.0f);
            // At least one, because it is the divisor of the remainder below.
            const uint32_t across = std::max<uint32_t>(static_cast<uint32_t>(pos[2] / 64.0f), 1);
            if (wide || edge || rt->TEX0.TBW % across == 0) {
                const CLAMPRegister clamp(c.CLAMP);
                const float maxu = static_cast<float>(clamp.MAXU);
                // e becomes the widest texture extent in use, limited by texture size, draw width
                // and wrap mode. Region repeat cannot read past MINU | MAXU: 63 and 64 give 127.
                float e = std::min(static_cast<float>(1u << std::min<uint32_t>(tex0.TW, 11)), pos[2]);
                if (clamp.WMS == kWrapRegionRepeat)
                    e = std::min(static_cast<float>(static_cast<uint32_t>(clamp.MINU | clamp.MAXU)), e);
                else if (clamp.WMS == kWrapRegionClamp && maxu < e)
                    e = maxu;
                // If the texture now set in env reads this frame back as 32-bit, its buffer width
                // shows the intended layout. If not, the choice rests on the source's width.
                const PRIMRegister next(env.PRIM);
                const TEX0Register x(env.ctxt[next.CTXT].TEX0);
                if (!next.TME || x.TBP0 != fbp * 32 || Bpp(x.PSM) != 32 || x.TBW < (fbw + 1) / 2) {
                    if (wide)
                        e = static_cast<float>(st->valid.x1);
                    else if (st)
                        e = static_cast<float>(st->TEX0.TBW * 64);
                    const uint32_t stbw = st ? static_cast<uint32_t>(st->TEX0.TBW)
                                             : source ? static_cast<uint32_t>(source->TEX0.TBW) : tbw;
                    // TBW 16 spans 1024 pixels; against a source of TBW 8, with e at 512, that is
                    // twice the real width, so widths are halved.
                    fold = static_cast<float>(tbw * 64) >= 2.0f * e && stbw != tbw ? Fold::Widths : Fold::Heights;
                } else {
                    // With FBW 16, a reader of TBW 8 points to a view of double width, provided
                    // that the texture spans all 1024 pixels.
                    fold = (fbw != 1 && x.TBW == (fbw + 1) / 2 && e >= static_cast<float>(fbw * 64)) ||
                                   (edge && pos[2] >= 2.0f * m)
                               ? Fold::Widths
                               : Fold::Heights;
                }
            }
        } else {
            // The draw reads its own frame. A 1024-wide draw with FBW 16 over a target of TBW 8
            // halves its width, as long as the target's valid rows reach the bottom of the draw.
            const int32_t pages = static_cast<int32_t>(pos[2] - pos[0]) / pageW;
            fold = pages != 1 && static_cast<float>(rt->valid.y1) >= pos[3] &&
                           (static_cast<float>(fbw * 64) < pos[2] || rt->TEX0.TBW < fbw)
                       ? Fold::Widths
                       : Fold::Heights;
        }
    }

    const bool textureFollows = kind >= 1 && kind <= 5 && !m_texture_shuffle.flag;
    if (fold == Fold::Widths) {
        pos[0] /= 2.0f;
        pos[2] /= 2.0f;
        sc[0] /= 2.0f;
        sc[2] /= 2.0f;
        // Transposed kinds pair position x with texture y, so halving the position's width says
        // nothing about the texture's.
        if (!m_texture_shuffle.flag && kind != kShuffleKindTransposed && kind != kShuffleKindTransposed32) {
            tex[0] /= 2.0f;
            tex[2] /= 2.0f;
        }
    } else if (fold == Fold::Heights) {
        const GSTextureCache::Target* st = source ? source->target : nullptr;
        // Taken before pos changes, since both the comparison and the assignment below need it.
        const float halfBottom = std::trunc(pos[3] / 2.0f);
        if (textureFollows && st && st->TEX0.TBW == 2 * tbw && tbw == fbw && pos[2] == static_cast<float>(tbw * 64) &&
            static_cast<float>(st->valid.y1) < halfBottom) {
            // The data lies twice as wide: double across, quarter down.
            for (float* box : {pos, sc, tex}) {
                // The area still halves: 512x448 becomes 1024x112, the same number of pixels as
                // 512x224.
                box[0] *= 2.0f;
                box[2] *= 2.0f;
                box[1] = std::trunc(box[1] / 4.0f);
                box[3] = std::trunc(box[3] / 4.0f);
            }
        } else {
            pos[1] = std::trunc(pos[1] / 2.0f);
            pos[3] = halfBottom;
            sc[1] /= 2.0f;
            sc[3] /= 2.0f;
            if (textureFollows) {
                tex[1] /= 2.0f;
                tex[3] /= 2.0f;
            }
        }
    }

    if ((vt.filter & VertexTrace::kLinear) && rt) {
        // Moves the start by half a target pixel, which is 0.25 texels at scale 2.
        tex[0] += 0.5f / rt->scale;
        tex[1] += 0.5f / rt->scale;
    }
    // The trace, scissor and drawRect have to describe the same rectangle as the vertices built
    // below.
    vt.min.xyzf[0] = pos[0];
    vt.min.xyzf[1] = pos[1];
    vt.max.xyzf[0] = pos[2];
    vt.max.xyzf[1] = pos[3];
    vt.min.uvq[0] = tex[0];
    vt.min.uvq[1] = tex[1];
    vt.max.uvq[0] = tex[2];
    vt.max.uvq[1] = tex[3];
    for (int e = 0; e < 4; e++) {
        c.pixelScissor[e] = static_cast<int32_t>(sc[e]);
        drawRect[e] = static_cast<int32_t>(pos[e]);
    }

    // One rectangle from the vertex that carries the primitive's colour.
    const bool triangles = vt.primClass == GS_TRIANGLE_CLASS;
    const uint32_t entry = triangles ? 2 : 1;
    // Read before the index buffer is overwritten below; a draw with too few indices falls back to
    // vertex 0.
    const uint32_t from = indexQueue->count > entry ? indexQueue->buffer[entry] : 0;
    // Room for four corners is made before the vertex is copied and the buffer pointers are taken.
    while (vertexCapacity < 4)
        GrowBuffer();
    // A copy, because writing the first corners may overwrite the very vertex that they are based
    // on.
    const GSDrawVertex base = from < vertexQueue->tail ? vertexQueue->buffer[from] : vertexQueue->buffer[0];
    const XYOFFSETRegister off(c.XYOFFSET);
    const bool fst = PRIMRegister(drawnEnv.PRIM).FST;
    const float sw = static_cast<float>(1u << std::min<uint32_t>(tex0.TW, 11));
    const float sh = static_cast<float>(1u << std::min<uint32_t>(tex0.TH, 11));
    auto corner = [&](int xi, int yi) {
        GSDrawVertex v = base;
        // Vertex positions are in sixteenths of a pixel with the window offset added: x 64 with
        // OFX 32768 is stored as 33792.
        v.X = static_cast<uint16_t>(static_cast<int32_t>(pos[xi] * 16.0f) + static_cast<int32_t>(off.OFX));
        v.Y = static_cast<uint16_t>(static_cast<int32_t>(pos[yi] * 16.0f) + static_cast<int32_t>(off.OFY));
        if (fst) {
            // Goes through a signed integer because converting a negative float straight to
            // unsigned is undefined; -8 becomes 0xFF80.
            const auto fixed = [](float t) { return static_cast<uint32_t>(static_cast<int32_t>(t * 16.0f)) & 0xFFFF; };
            v.UV = fixed(tex[xi]) | (fixed(tex[yi]) << 16);
        } else {
            // Dividing by the texture size and setting Q to 1 makes S and T plain fractions of the
            // texture.
            v.S = tex[xi] / sw;
            v.T = tex[yi] / sh;
            v.Q = 1.0f;
        }
        return v;
    };
    GSDrawVertex* out = vertexQueue->buffer;
    uint16_t* idx = indexQueue->buffer;
    if (triangles) {
        out[0] = corner(0, 1);
        out[1] = corner(2, 1);
        out[2] = corner(0, 3);
        out[3] = corner(2, 3);
        // Corners 1 and 2 are shared and form the diagonal, so the two triangles cover the
        // rectangle without overlap.
        const uint16_t pair[6] = {0, 1, 2, 1, 2, 3};
        std::copy(pair, pair + 6, idx);
        SetQueueCounts(4, 6);
    } else {
        out[0] = corner(0, 1);
        out[1] = corner(2, 3);
        idx[0] = 0;
        idx[1] = 1;
        SetQueueCounts(2, 2);
    }
}

// Aligns a box horizontally to whole 16-pixel columns, since a shuffle works on complete pairs of
// column halves.
void GSRendererHW::SnapShuffleBox(float box[4], int32_t kind)
{
    if (kind != kShuffleKind2x2 || box[2] - box[0] >= 8.0f) {
        for (int e = 0; e < 4; e++) {
            // Nearest multiple of 8, halves to even.
            const float c = std::nearbyint(box[e] / 8.0f) * 8.0f;
            // Horizontal edges go to the multiple of 8 itself. Vertical edges keep their distance
            // in whole pixels, dropped towards that multiple: 445.3 becomes 446 and 450.7 becomes
            // 450.
            box[e] = (e & 1) ? c + std::trunc(box[e] - c) : c;
        }
    } else {
        for (int e = 0; e < 4; e++)
            box[e] = std::floor(box[e]) + (e >= 2 ? 1.0f : 0.0f);
    }
    const int32_t left = static_cast<int32_t>(box[0]), right = static_cast<int32_t>(box[2]);
    const int32_t width = right - left;
    if (!(width & 8) || width < 8) {
        // A box that starts in mid-column slides back by half a column, so 8 to 24 becomes 0 to 16
        // and keeps its width.
        if (left & 8) {
            box[0] -= 8.0f;
            box[2] -= 8.0f;
        } else if (right & 8) {
            box[0] = static_cast<float>(left | 8);
            box[2] += 8.0f;
        }
    } else {
        // An odd number of halves is widened outwards: 8 to 16 becomes 0 to 16, and 16 to 40
        // becomes 16 to 48.
        box[0] = static_cast<float>(left & ~15);
        box[2] = static_cast<float>((right + 15) & ~15);
    }
}

// Picks the drawn context if its index is 0 or 1, otherwise the one that env.PRIM selects. The
// result refers into env and so changes with it.
const GSDrawContext& GSRendererHW::KickContext() const
{
    const int live = static_cast<int>(PRIMRegister(env.PRIM).CTXT);
    return env.ctxt[drawnContextIndex == 0 || drawnContextIndex == 1 ? drawnContextIndex : live];
}

// Returns true when the draw is one piece of a larger copy that the next registers continue. Its
// pages are then added to m_split_shuffle, from which ApplyPendingSplit later builds the whole
// rectangle.
bool GSRendererHW::TryFoldSplitDraw(uint64_t targetWord, const GSRect& valid)
{
    const GSDrawContext& c = *context;
    if (!dirtyRegisters || !OtherContextMatchesDraw() ||
        (vertexQueue->buffer[0].UV & 0x3FFF) != (currentVertex.UV & 0x3FFF))
        return false;
    const VertexTrace::Bounds& lo = vertexTrace.min;
    const VertexTrace::Bounds& hi = vertexTrace.max;
    const int32_t x0 = static_cast<int32_t>(lo.xyzf[0]), y0 = static_cast<int32_t>(lo.xyzf[1]);
    // Far edges are rounded to the nearest pixel, so 511.9 counts as 512.
    const int32_t x1 = static_cast<int32_t>(hi.xyzf[0] + 0.5f), y1 = static_cast<int32_t>(hi.xyzf[1] + 0.5f);
    const int32_t s0 = static_cast<int32_t>(lo.uvq[0]), t0 = static_cast<int32_t>(lo.uvq[1]);
    const int32_t s1 = static_cast<int32_t>(hi.uvq[0]), t1 = static_cast<int32_t>(hi.uvq[1]);
    // A plain copy, the texture at most 8 pixels beside the position.
    if (std::abs((x1 - x0) - (s1 - s0)) > 8 || y1 - y0 != t1 - t0)
        return false;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const GSPixelFormatDesc& ff = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
    const int32_t pageW = ff.pageSize[0], pageH = ff.pageSize[1];
    // Checks the area covered by position and texture together, so a copy shifted by 8 still has
    // to end on page rows and begin at the top.
    const int32_t left = std::min(x0, s0), top = std::min(y0, t0);
    const int32_t right = std::max(x1, s1), bottom = std::max(y1, t1);
    if (left >= 9 || left % 8 != 0 || top != 0 || right % 8 != 0 || bottom % pageH != 0)
        return false;
    if (ActiveGSConfig.TextureInsideTargetLevel && x1 - x0 <= pageW && y1 - y0 <= pageH)
        return false;
    const int32_t cl = std::max(left, c.pixelScissor[0]), cr = std::min(right, c.pixelScissor[2]);
    const int32_t ct = std::max(top, c.pixelScissor[1]), cb = std::min(bottom, c.pixelScissor[3]);
    const int32_t clampedW = cr - cl;
    // Also keeps the divisions by clampedW below from dividing by zero.
    if (clampedW <= 0 || cb <= ct)
        return false;
    uint32_t rows = static_cast<uint32_t>((cb - ct) / pageH);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP), fbw = static_cast<uint32_t>(frame.FBW);
    const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
    uint32_t drawn = fbw * rows;
    const TEX0Register layout(targetWord);
    const uint32_t ltbp = static_cast<uint32_t>(layout.TBP0), ltbw = static_cast<uint32_t>(layout.TBW);
    const int32_t lpageH = GSLocalMemory::Format(static_cast<uint32_t>(layout.PSM)).pageSize[1];
    const uint32_t halfRows = static_cast<uint32_t>((valid.y1 - valid.y0) / lpageH / 2);
    // The page at half the target's valid height. Base 0, TBW 8 and 448 valid rows on 32-high
    // pages give 7 rows of pages, hence page 56.
    const uint32_t halfway = ltbp / 32 + ltbw * halfRows;

    const GSDrawContext& k = KickContext();
    const uint32_t ktbp = static_cast<uint32_t>(TEX0Register(k.TEX0).TBP0);
    const uint32_t kfbp = static_cast<uint32_t>(FRAMERegister(k.FRAME).FBP);
    const uint32_t so = m_split_shuffle.pages;
    const uint32_t across = fbw * 64 / static_cast<uint32_t>(clampedW);
    // Texture and frame must both carry on from this draw: after the pages drawn, a strip further
    // on, or at the halfway page. The frame may also stay where it is.
    const bool texNext = ktbp == tbp + (so + drawn) * 32 || ktbp == tbp + (tbw * 64 / static_cast<uint32_t>(clampedW)) * 32 ||
                         ktbp == halfway * 32;
    const bool frameNext = kfbp == fbp + so + drawn || kfbp == fbp || kfbp == fbp + across || kfbp == halfway;
    if (!texNext || !frameNext)
        return false;
    // The first piece fixes where the whole copy starts and how many pages wide it is. With FBW 1
    // the pieces are page-wide strips, so the target's width is used.
    if (so == 0) {
        m_split_shuffle.startFbp = fbp;
        m_split_shuffle.startTbp = tbp;
        // FBW 0 and a target of TBW 0 leave no width to divide by.
        m_split_shuffle.width = std::max<uint32_t>(fbw == 1 ? ltbw : fbw, 1);
    }
    // The next draw starts at the halfway page, closer than this draw's full extent, so pages are
    // counted up to there: 56 instead of 64 in a target with 7 half rows of 8.
    if (kfbp == halfway && halfway - ltbp / 32 < drawn) {
        rows = halfRows;
        drawn = ltbw * halfRows;
    }
    // Tested before pages grows, so rows are added when a piece starts a new line of pages. At
    // width 8, single-page strips add at page 0 and page 8, not at 1 to 7.
    if (so % m_split_shuffle.width == 0)
        m_split_shuffle.rows += rows;
    m_split_shuffle.pages += drawn;
    return true;
}

// Turns the current draw into the whole copy gathered by TryFoldSplitDraw, starting at the
// recorded bases. The page count is not cleared, so ConvertTextureShuffleDraw still sees an open
// split and skips its folding.
void GSRendererHW::ApplyPendingSplit()
{
    if (m_split_shuffle.pages == 0)
        return;
    GSDrawContext& c = *context;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const GSPixelFormatDesc& ff = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM));
    const int32_t pageW = ff.pageSize[0], pageH = ff.pageSize[1];
    const uint32_t width = std::max<uint32_t>(m_split_shuffle.width, 1);
    int32_t top = std::max(static_cast<int32_t>(vertexTrace.min.xyzf[1]), c.pixelScissor[1]);
    int32_t right = std::min(static_cast<int32_t>(vertexTrace.max.xyzf[0] + 0.5f), c.pixelScissor[2]);
    int32_t bottom = std::min(static_cast<int32_t>(vertexTrace.max.xyzf[1] + 0.5f), c.pixelScissor[3]);
    // The frame base has moved on, so the earlier rows are added to this draw's own: one page of
    // height 64 after 3 recorded rows gives 256.
    if (FRAMERegister(c.FRAME).FBP != m_split_shuffle.startFbp)
        bottom = ((bottom - top + pageH - 1) / pageH + static_cast<int32_t>(m_split_shuffle.rows)) * pageH;
    // Rounds up to whole pages within 2048 pixels; 500 becomes 512 on 64-wide pages.
    right = std::clamp((right + pageW - 1) / pageW * pageW, 0, 2048);
    bottom = std::clamp((bottom + pageH - 1) / pageH * pageH, 0, 2048);
    auto setRect = [&](int32_t r, int32_t b) {
        drawRect[0] = drawRect[1] = 0;
        drawRect[2] = r;
        drawRect[3] = b;
        c.pixelScissor[0] = c.pixelScissor[1] = 0;
        c.pixelScissor[2] = r;
        c.pixelScissor[3] = b;
    };
    setRect(right, bottom);
    TEX0Register tex0(m_draw_ctx.TEX0);
    tex0.TBP0 = m_split_shuffle.startTbp;
    m_draw_ctx.TEX0 = tex0.u64;
    const uint32_t cfbw = static_cast<uint32_t>(FRAMERegister(c.FRAME).FBW);
    SetDrawFrame(m_split_shuffle.startFbp * 32, cfbw, static_cast<uint32_t>(frame.PSM));

    if (m_split_shuffle.pages <= 1 || OtherContextMatchesDraw())
        return;
    // Page-wide strips describe one column at a time, so frame and texture are widened to the full
    // copy.
    if (cfbw != width && tex0.TBW == 1) {
        if (cfbw == 1) {
            setRect(std::min<int32_t>(static_cast<int32_t>(width) * pageW, 2048),
                    std::min<int32_t>(pageH * static_cast<int32_t>(m_split_shuffle.rows), 1024));
            SetDrawFrame(m_split_shuffle.startFbp * 32, width, static_cast<uint32_t>(frame.PSM));
        }
        // The current draw is not in pages yet, hence the one added: 15 pages at width 8 make 2
        // rows.
        const uint32_t t = m_split_shuffle.pages + 1 < width ? 1 : (m_split_shuffle.pages + 1) / width;
        const GSPixelFormatDesc& tf = GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM));
        // TW and TH hold exponents, so 448 rounds up to 9, meaning 512. The floor of 1 keeps log2
        // away from zero.
        auto log2Up = [](uint32_t v) { return static_cast<uint32_t>(std::ceil(std::log2(std::max<uint32_t>(v, 1)))); };
        tex0.TW = log2Up(std::min<uint32_t>(width * static_cast<uint32_t>(tf.pageSize[0]), 1024));
        tex0.TH = log2Up(std::min<uint32_t>(t * static_cast<uint32_t>(tf.pageSize[1]), 1024));
        tex0.TBW = width;
        m_draw_ctx.TEX0 = tex0.u64;
    }
    // Position and texture get the same rectangle, a one-to-one copy, for whatever reads the trace
    // next.
    vertexTrace.min.xyzf[0] = vertexTrace.min.uvq[0] = static_cast<float>(drawRect[0]);
    vertexTrace.min.xyzf[1] = vertexTrace.min.uvq[1] = static_cast<float>(drawRect[1]);
    vertexTrace.max.xyzf[0] = vertexTrace.max.uvq[0] = static_cast<float>(drawRect[2]);
    vertexTrace.max.xyzf[1] = vertexTrace.max.uvq[1] = static_cast<float>(drawRect[3]);
}
