// Rewrites of the vertex queue before a draw goes to the GPU: sprites as
// triangles, lines as quads, merged sprites, the half-pixel texture offset
// and a draw replaced by one sprite.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSFloatToInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Colour bytes, Z and fog equal over the draw.
constexpr uint32_t kEqualColourZFog = VertexTrace::kEqualRgba | VertexTrace::kEqualZ | VertexTrace::kEqualF;
constexpr uint32_t kEqualAfterReplace = 0xCFFFF;

// U sits in the low 14 bits of the word and V in 14 bits from bit 16, both in sixteenths of a
// texel.
uint32_t U(const GSDrawVertex& v)
{
    return v.UV & 0x3FFF;
}
uint32_t V(const GSDrawVertex& v)
{
    return (v.UV >> 16) & 0x3FFF;
}
// The value wraps at 14 bits, so 1024 texels (16384) is stored as 0. V and the spare bits are
// kept.
void SetU(GSDrawVertex& v, uint32_t u)
{
    v.UV = (v.UV & ~0x3FFFu) | (u & 0x3FFF);
}
void SetV(GSDrawVertex& v, uint32_t t)
{
    v.UV = (v.UV & ~(0x3FFFu << 16)) | ((t & 0x3FFF) << 16);
}
// Goes from window pixels back to the vertex's 12.4 position by adding XYOFFSET again: 10.5 pixels
// with an offset of 28672 gives 168 + 28672 = 28840. Fractions below a sixteenth are cut toward
// zero.
uint16_t Fixed(float pixels, uint32_t offset)
{
    return static_cast<uint16_t>(GSTruncToInt32(pixels * 16.0f) + static_cast<int32_t>(offset));
}

}  // namespace

// Makes the queue end right after the rewritten vertices. It does not touch the buffers, so the
// rewrites fill those first and call this last.
void GSRendererHW::SetQueueCounts(uint32_t vertices, uint32_t indices)
{
    vertexQueue->head = vertexQueue->tail = vertexQueue->next = vertices;
    indexQueue->count = indices;
    ForgetVertexOrder();
}

// Works in place, turning each pair of corner vertices into four and each sprite into two
// triangles. An odd vertex at the end is dropped.
void GSRendererHW::ExpandSpritesToTriangles()
{
    const uint32_t count = vertexQueue->tail & ~1u;
    // Four vertices and six indices for every two; the index buffers hold
    // six a vertex of capacity.
    while (vertexCapacity < count * 2)
        GrowBuffer();
    if (count < 2)
        return;
    // Fetched after the growing loop, since a grown buffer may lie elsewhere.
    GSDrawVertex* v = vertexQueue->buffer;
    uint16_t* idx = indexQueue->buffer;
    const PRIMRegister prim(drawnEnv.PRIM);
    // Both corners are divided by the second vertex's Q, the one a sprite uses, and Q becomes 1,
    // so the later corners can mix S and T of the two vertices freely.
    if (prim.TME && !prim.FST && vertexTrace.nan) {
        for (uint32_t i = 0; i < count; i += 2) {
            const float q = v[i + 1].Q;
            for (uint32_t j = i; j < i + 2; j++) {
                v[j].S /= q;
                v[j].T /= q;
                v[j].Q = 1.0f;
            }
        }
    }
    // Runs from the last sprite to the first: sprite k is written at 4k but read from 2k, so going
    // forward would overwrite sprites not yet read. Sprite 0 overlaps its own output, hence the
    // copies `a` and `b`.
    for (uint32_t k = count / 2; k-- > 0;) {
        const GSDrawVertex a = v[2 * k], b = v[2 * k + 1];
        GSDrawVertex* out = v + 4 * k;
        for (int c = 0; c < 4; c++) {
            // Starting from the second vertex gives all four corners its colour, Z, Q and fog, as
            // a sprite is flat in these.
            GSDrawVertex q = b;
            // Bit 0 of `c` picks the X side and bit 1 the Y side: corner 1 takes X, S and U from
            // `b` and Y, T and V from `a`.
            const bool right = c & 1, bottom = c & 2;
            q.X = right ? b.X : a.X;
            q.Y = bottom ? b.Y : a.Y;
            q.S = right ? b.S : a.S;
            q.T = bottom ? b.T : a.T;
            SetU(q, right ? U(b) : U(a));
            SetV(q, bottom ? V(b) : V(a));
            out[c] = q;
        }
        const uint16_t base = static_cast<uint16_t>(4 * k);
        // Sprite 1 has base 4 and gets 4, 5, 6 and 5, 6, 7; the two triangles share the diagonal
        // between corners 1 and 2.
        const uint16_t six[6] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 2),
                                 uint16_t(base + 3)};
        std::copy(six, six + 6, idx + 6 * k);
    }
    SetQueueCounts(count * 2, count * 3);
}

void GSRendererHW::ExpandLineIndices()
{
    const uint32_t count = indexQueue->count;
    // Rounding up to eight makes the loop handle some padding, set to zero beforehand so that no
    // stale index is read; two indices are processed as eight.
    const uint32_t rounded = (count + 7) & ~7u;
    // The expansion writes three entries for each of the rounded count.
    while ((vertexCapacity + 3) * 6 < rounded * 3)
        GrowBuffer();
    uint16_t* idx = indexQueue->buffer;
    for (uint32_t i = count; i < rounded; i++)
        idx[i] = 0;
    // From the end, so every line's source indices are read before its
    // output overwrites them.
    for (uint32_t line = rounded / 2; line-- > 0;) {
        const uint32_t i0 = idx[2 * line], i1 = idx[2 * line + 1];
        uint16_t* out = idx + 6 * line;
        out[0] = static_cast<uint16_t>(4 * i0);
        out[1] = static_cast<uint16_t>(4 * i0 + 1);
        out[2] = static_cast<uint16_t>(4 * i1 + 2);
        out[3] = static_cast<uint16_t>(4 * i0 + 1);
        out[4] = static_cast<uint16_t>(4 * i1 + 2);
        out[5] = static_cast<uint16_t>(4 * i1 + 3);
    }
    // Taken from the unrounded count, so the triangles made from padding are not drawn.
    indexQueue->count = count * 3;
}

// Replaces a grid or row of sprites cut from a render target by fewer, larger ones, so that no
// seams can open between them when upscaling. Colour, Z and fog must be constant, as a merged
// sprite has one value for each, and FST is needed because the texture edges are rewritten through
// UV.
void GSRendererHW::MergeSprites(const GSTextureCache::Source* source)
{
    const PRIMRegister prim(drawnEnv.PRIM);
    if (!ActiveGSConfig.MergeSpriteDraws || !IsUpscaling() || !source || !source->fromTarget ||
        vertexTrace.primClass != kPrimClassSprite || !prim.FST ||
        GSLocalMemory::Format(source->Psm()).formatClass > 1 ||
        (vertexTrace.equal & kEqualColourZFog) != kEqualColourZFog)
        return;
    GSDrawVertex* v = vertexQueue->buffer;
    const uint32_t count = vertexQueue->tail & ~1u;
    if (count < 2)
        return;
    // The U and V differences are made signed, so a mirrored sprite has a negative extent and does
    // not match one that is not mirrored.
    const int32_t xExtent = v[1].X - v[0].X, uExtent = static_cast<int32_t>(U(v[1]) - U(v[0]));
    const int32_t yExtent = v[1].Y - v[0].Y, vExtent = static_cast<int32_t>(V(v[1]) - V(v[0]));
    bool sameX = true, sameY = true;
    // Each axis is judged by itself: all sprites need the same size on it, in position and in
    // texture. The loop ends early once both have failed.
    for (uint32_t i = 2; i < count && (sameX || sameY); i += 2) {
        sameX = sameX && v[i + 1].X - v[i].X == xExtent && static_cast<int32_t>(U(v[i + 1]) - U(v[i])) == uExtent;
        sameY = sameY && v[i + 1].Y - v[i].Y == yExtent && static_cast<int32_t>(V(v[i + 1]) - V(v[i])) == vExtent;
    }
    if (!sameX && !sameY)
        return;
    const XYOFFSETRegister off(context->XYOFFSET);
    const VertexTrace::Bounds& lo = vertexTrace.min;
    const VertexTrace::Bounds& hi = vertexTrace.max;
    // Stretches a sprite over the whole draw's range in X and U, taken from the vertex trace. Ten
    // strips of 64 x 448 side by side leave one sprite from 0 to 640.
    auto spanX = [&](GSDrawVertex& a, GSDrawVertex& b) {
        a.X = Fixed(lo.xyzf[0], off.OFX);
        b.X = Fixed(hi.xyzf[0], off.OFX);
        SetU(a, static_cast<uint32_t>(GSTruncToInt32(lo.uvq[0] * 16.0f)));
        SetU(b, static_cast<uint32_t>(GSTruncToInt32(hi.uvq[0] * 16.0f)));
    };
    auto spanY = [&](GSDrawVertex& a, GSDrawVertex& b) {
        a.Y = Fixed(lo.xyzf[1], off.OFY);
        b.Y = Fixed(hi.xyzf[1], off.OFY);
        SetV(a, static_cast<uint32_t>(GSTruncToInt32(lo.uvq[1] * 16.0f)));
        SetV(b, static_cast<uint32_t>(GSTruncToInt32(hi.uvq[1] * 16.0f)));
    };
    // Output sprites are written over the input, never ahead of the sprite
    // being read.
    uint32_t out = 2;
    // After the first, the sprites that start elsewhere on `axis`, each
    // spanned across the other axis.
    auto keepDistinct = [&](uint16_t GSDrawVertex::*axis, auto span) {
        // The axis read here is not the one already stretched in `v[0]`, so this is still the
        // first sprite's original start. Sprites sharing it are dropped, since the first one now
        // covers them.
        const uint16_t first = v[0].*axis;
        for (uint32_t i = 2; i < count; i += 2) {
            if (v[i].*axis == first)
                continue;
            v[out] = v[i];
            v[out + 1] = v[i + 1];
            span(v[out], v[out + 1]);
            out += 2;
        }
    };
    if (sameX)
        spanX(v[0], v[1]);
    else
        keepDistinct(&GSDrawVertex::X, spanY);
    if (sameY)
        spanY(v[0], v[1]);
    else
        keepDistinct(&GSDrawVertex::Y, spanX);
    // The surviving sprites lie packed at the front, so plain ascending indices replace the old
    // ones.
    for (uint32_t i = 0; i < out; i++)
        indexQueue->buffer[i] = static_cast<uint16_t>(i);
    SetQueueCounts(out, out);
}

// Fills only the first two values, and leaves all four at zero when no correction applies. With
// FST the result is in sixteenths of a texel, otherwise in units of S and T before the division by
// Q.
void GSRendererHW::ComputeTextureOffset(const GSTextureCache::Source& source, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const uint8_t mode = ActiveGSConfig.HalfPixelMode;
    const float upscale = ActiveGSConfig.upscaleMultiplier();
    if ((mode != 2 && mode != 3) || upscale == 1.0f || m_source_native_scale || source.scale == 1.0f ||
        m_texture_shuffle.kind != 0)
        return;
    const GSDrawVertex& v0 = vertexQueue->buffer[0];
    if (PRIMRegister(drawnEnv.PRIM).FST) {
        // The first vertex's U stands for the whole draw and both axes. A half-texel start (8)
        // with nearest filtering in mode 2 at scale 2 gives 8 - 8 / 2 = 4; mode 3 gives the full
        // 8.
        const uint32_t u = U(v0);
        const bool linear = (vertexTrace.filter & VertexTrace::kLinear) != 0;
        float o = 0.0f;
        if (u == 8 && !linear)
            o = mode == 3 ? 8.0f : 8.0f - 8.0f / source.scale;
        else if (u == 16 && linear)
            o = mode == 3 ? 16.0f : 16.0f - 16.0f / source.scale;
        else if (vertexTrace.min.xyzf[0] == -0.5f)
            o = 8.0f;
        out[0] = out[1] = o;
        return;
    }
    // S and T are divided by Q later, so one offset fits all vertices only when Q is constant.
    if (!(vertexTrace.equal & VertexTrace::kEqualQ))
        return;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    // Half a texel scaled by Q: with Q 1 and TW 8 it is 0.5 / 256 = 0.001953125.
    out[0] = v0.Q / 2.0f / static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 15));
    out[1] = v0.Q / 2.0f / static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 15));
}

// Makes the draw one sprite covering `p`, textured from texels `t` and clipped to `s`, and brings
// the vertex trace, draw rectangle and scissor into line with it, so that later steps do not act
// on the old primitives.
void GSRendererHW::ReplaceDrawWithSprite(const GSRect& p, const GSRect& t, const int32_t size[2], const GSRect& s)
{
    if (vertexCapacity < 2)
        GrowBuffer();
    GSDrawVertex* v = vertexQueue->buffer;
    const XYOFFSETRegister off(context->XYOFFSET);
    // The second vertex is the one a sprite takes Z, colour and fog from. Copying them to the
    // first makes both agree, which the constant bounds set below rely on.
    v[0].Z = v[1].Z;
    std::copy(v[1].RGBA, v[1].RGBA + 4, v[0].RGBA);
    v[0].FOG = v[1].FOG;
    v[0].X = static_cast<uint16_t>(p.x0 * 16 + static_cast<int32_t>(off.OFX));
    v[0].Y = static_cast<uint16_t>(p.y0 * 16 + static_cast<int32_t>(off.OFY));
    v[1].X = static_cast<uint16_t>(p.x1 * 16 + static_cast<int32_t>(off.OFX));
    v[1].Y = static_cast<uint16_t>(p.y1 * 16 + static_cast<int32_t>(off.OFY));
    if (PRIMRegister(drawnEnv.PRIM).FST) {
        SetU(v[0], static_cast<uint32_t>(t.x0 * 16));
        SetV(v[0], static_cast<uint32_t>(t.y0 * 16));
        SetU(v[1], static_cast<uint32_t>(t.x1 * 16));
        SetV(v[1], static_cast<uint32_t>(t.y1 * 16));
    } else {
        // S and T are texels divided by the texture size, with 1 as the least divisor. A size of 1
        // x 1 therefore stores the texel coordinates unchanged.
        const float tw = static_cast<float>(std::max(size[0], 1)), th = static_cast<float>(std::max(size[1], 1));
        v[0].S = static_cast<float>(t.x0) / tw;
        v[0].T = static_cast<float>(t.y0) / th;
        v[1].S = static_cast<float>(t.x1) / tw;
        v[1].T = static_cast<float>(t.y1) / th;
    }
    VertexTrace& vt = vertexTrace;
    const float z = static_cast<float>(v[1].Z);
    vt.min.xyzf[0] = static_cast<float>(p.x0);
    vt.min.xyzf[1] = static_cast<float>(p.y0);
    vt.max.xyzf[0] = static_cast<float>(p.x1);
    vt.max.xyzf[1] = static_cast<float>(p.y1);
    vt.min.xyzf[2] = vt.max.xyzf[2] = z;
    vt.min.uvq[0] = static_cast<float>(t.x0);
    vt.min.uvq[1] = static_cast<float>(t.y0);
    vt.max.uvq[0] = static_cast<float>(t.x1);
    vt.max.uvq[1] = static_cast<float>(t.y1);
    for (int c = 0; c < 4; c++)
        vt.min.rgba[c] = vt.max.rgba[c] = v[0].RGBA[c];
    vt.equal |= kEqualAfterReplace;
    vt.primClass = kPrimClassSprite;

    indexQueue->buffer[0] = 0;
    indexQueue->buffer[1] = 1;
    SetQueueCounts(2, 2);
    drawRect[0] = p.x0;
    drawRect[1] = p.y0;
    drawRect[2] = p.x1;
    drawRect[3] = p.y1;
    context->pixelScissor[0] = s.x0;
    context->pixelScissor[1] = s.y0;
    context->pixelScissor[2] = s.x1;
    context->pixelScissor[3] = s.y1;
    drawLists.clear();
    primitiveOverlap = 2;
}

// One rectangle serves as position, texels and scissor, so any tighter scissor the draw had is
// replaced.
void GSRendererHW::ReplaceDrawWithRect(const GSRect& rect, const int32_t textureSize[2])
{
    ReplaceDrawWithSprite(rect, rect, textureSize, rect);
}

// Replaces a draw made wholly of sprites half a page wide and high by one sprite over the draw
// rectangle. Z has to be constant because the new sprite has a single one.
void GSRendererHW::ReplaceHalfPageSprites()
{
    if (!(vertexTrace.equal & VertexTrace::kEqualZ))
        return;
    const GSPixelFormatDesc& f = GSLocalMemory::Format(static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM));
    const int32_t hw = f.pageSize[0] / 2, hh = f.pageSize[1] / 2;
    const GSDrawVertex* v = vertexQueue->buffer;
    const uint32_t count = vertexQueue->tail & ~1u;
    const bool fst = PRIMRegister(drawnEnv.PRIM).FST;
    const TEX0Register ctex0(context->TEX0);
    const float tw = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(ctex0.TW), 15));
    const float th = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(ctex0.TH), 15));
    for (uint32_t i = 0; i < count; i += 2) {
        const GSDrawVertex& a = v[i];
        const GSDrawVertex& b = v[i + 1];
        int32_t w, h;
        // Measured in the texture, not on screen. With a 64-pixel page the width must be 32
        // texels: U from 8 to 520 is 512 / 16 = 32. A mirrored sprite passes as well, since the
        // difference is made absolute.
        if (fst) {
            w = std::abs(static_cast<int32_t>(U(b)) - static_cast<int32_t>(U(a))) / 16;
            h = std::abs(static_cast<int32_t>(V(b)) - static_cast<int32_t>(V(a))) / 16;
        } else {
            w = GSTruncToInt32(std::fabs(b.S / b.Q - a.S / a.Q) * tw);
            h = GSTruncToInt32(std::fabs(b.T / b.Q - a.T / a.Q) * th);
        }
        // One sprite of another size ends the attempt; nothing has been changed up to here.
        if (w != hw || h != hh)
            return;
    }
    // An empty queue passes the loop without a single check, so it has to be turned away here.
    if (count == 0)
        return;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const int32_t size[2] = {1 << std::min<int32_t>(static_cast<int32_t>(tex0.TW), 15),
                             1 << std::min<int32_t>(static_cast<int32_t>(tex0.TH), 15)};
    // The bounds are cut to whole texels: 0.5 to 640.5 becomes 0 to 640.
    const GSRect texture{GSTruncToInt32(vertexTrace.min.uvq[0]), GSTruncToInt32(vertexTrace.min.uvq[1]),
                         GSTruncToInt32(vertexTrace.max.uvq[0]), GSTruncToInt32(vertexTrace.max.uvq[1])};
    // Handing over the current scissor keeps the draw's clipping, unlike ReplaceDrawWithRect.
    const GSRect scissor{context->pixelScissor[0], context->pixelScissor[1], context->pixelScissor[2],
                         context->pixelScissor[3]};
    ReplaceDrawWithSprite({drawRect[0], drawRect[1], drawRect[2], drawRect[3]}, texture, size, scissor);
}
