// Whether a draw's triangles pair into rectangles, its sprites tile the
// target, and the rectangle of two corner vertices snapped to pixels.
#include "GSRectPairTest.h"
#include "GSState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// A rectangle right after another one in 8-pixel steps, in 12.4 units.
constexpr int32_t kOffsetVariantShift = 128;
// Sprite edges within this many 12.4 units count as touching.
constexpr int32_t kEdgeSlack = 15;

// Compares every edge of the first triangle with every edge of the second by vertex position. The
// first edge found in both decides the answer: the two leftover corners must lie on opposite sides
// of it. With no common edge the answer is false.
bool SharedEdgeSeparates(const GSDrawVertex* v, const uint16_t* idx)
{
    const GSDrawVertex* p[6];
    for (int i = 0; i < 6; i++)
        p[i] = &v[idx[i]];
    for (int i = 0; i < 3; i++) {
        const GSDrawVertex& e = *p[i];
        const GSDrawVertex& f = *p[(i + 1) % 3];
        for (int j = 0; j < 3; j++) {
            const uint32_t g = gsrect::XYWord(*p[3 + j]);
            const uint32_t h = gsrect::XYWord(*p[3 + (j + 1) % 3]);
            const uint32_t ew = gsrect::XYWord(e), fw = gsrect::XYWord(f);
            // The second triangle may run along the edge in either direction, so both orders count
            // as a match.
            if (!((ew == g && fw == h) || (ew == h && fw == g)))
                continue;
            // The corner off the edge: for i = 2 the edge joins corners 2 and 0, and (2 + 2) % 3
            // picks corner 1.
            const GSDrawVertex& r = *p[(i + 2) % 3];
            const GSDrawVertex& t = *p[3 + (j + 2) % 3];
            return gsrect::NegativeSide(e, f, r) != gsrect::NegativeSide(e, f, t);
        }
    }
    return false;
}

}  // namespace

// Each variant's answer is kept until SubmitVertices clears pairTestsComputed, so it holds for one
// draw and must not be asked for before that draw's vertices are final.
bool GSState::TrianglePairsFormRects(bool offsetVariant)
{
    const int k = offsetVariant ? 1 : 0;
    if (pairTestsComputed[k])
        return pairTestResults[k] != 0;
    pairTestsComputed[k] = 1;

    const uint32_t count = indexQueue->count;
    const GSDrawVertex* v = vertexQueue->buffer;
    const uint16_t* idx = indexQueue->buffer;
    bool result;
    if (count % 6 != 0) {
        result = false;
    } else if (count == 0) {
        result = true;
    } else if (count == 6) {
        // A lone pair gets the looser test: a common edge with opposite corners is enough, and
        // RectanglePair is not consulted.
        result = SharedEdgeSeparates(v, idx);
    } else {
        result = true;
        int32_t prev[4] = {};
        for (uint32_t i = 0; i < count && result; i += 6) {
            gsrect::PairResult pr;
            if (!gsrect::RectanglePair<gsrect::PositionEquality>(v, idx + i, pr)) {
                result = false;
                break;
            }
            int32_t* r = pr.rect;
            // The first rectangle has no neighbour to compare with and is never shifted. In the
            // offset variant a first rectangle at x 0 to 128 and a second at 256 to 384 touch,
            // because the second is moved to 128 to 256.
            if (i != 0) {
                if (offsetVariant) {
                    r[0] -= kOffsetVariantShift;
                    r[2] -= kOffsetVariantShift;
                }
                // Neighbours on the same rows must meet on exactly one side, left or right.
                // Otherwise they must share both x edges and meet on exactly one of top and
                // bottom. Gaps and overlaps fail both ways.
                if (r[1] == prev[1] && r[3] == prev[3])
                    result = (r[0] == prev[2]) != (r[2] == prev[0]);
                else
                    result = r[0] == prev[0] && r[2] == prev[2] && ((r[1] == prev[3]) != (r[3] == prev[1]));
            }
            std::copy(r, r + 4, prev);
        }
    }
    pairTestResults[k] = result ? 1 : 0;
    return result;
}

// Reads two indices for a sprite and six for a triangle pair, so the caller must have that many.
// On false the two corners are left unwritten.
bool GSState::IsFullRectangleQuad(const GSDrawVertex* vertices, const uint16_t* indices, GSDrawVertex& cornerA,
                                  GSDrawVertex& cornerB) const
{
    const int32_t cls = vertexTrace.primClass;
    if (cls == GS_SPRITE_CLASS) {
        cornerA = vertices[indices[0]];
        cornerB = vertices[indices[1]];
        return true;
    }
    if (cls != GS_TRIANGLE_CLASS)
        return false;
    // The equality handed to RectanglePair follows the coordinates the draw reads: position alone
    // without texturing, with UV when FST is set, and with ST otherwise.
    const PRIMRegister prim = Prim();
    gsrect::PairResult pr;
    bool ok;
    if (!prim.TME)
        ok = gsrect::RectanglePair<gsrect::PositionEquality>(vertices, indices, pr);
    else if (prim.FST)
        ok = gsrect::RectanglePair<gsrect::PositionUVEquality>(vertices, indices, pr);
    else
        ok = gsrect::RectanglePair<gsrect::PositionSTEquality>(vertices, indices, pr);
    if (!ok)
        return false;
    cornerA = *pr.corner[0];
    cornerB = *pr.corner[1];
    return true;
}

// The size of the first sprite picks which of three layouts is tested, and the other sprites are
// then checked against it. Vertices are read in queue order, not through the indices, so sprite k
// is vertices 2k and 2k + 1.
bool GSState::SpritesFormStrip()
{
    const GSDrawVertex* v = vertexQueue->buffer;
    const uint32_t sprites = vertexQueue->next / 2;
    auto X = [&](uint32_t i) { return static_cast<int32_t>(v[i].X); };
    auto Y = [&](uint32_t i) { return static_cast<int32_t>(v[i].Y); };
    // With no sprites there is no vertex to read, so the size is taken as 0.
    const int32_t dx = sprites ? X(1) - X(0) : 0;
    const int32_t dy = sprites ? Y(1) - Y(0) : 0;
    const XYOFFSETRegister xyoffset(context->XYOFFSET);
    const int32_t ofx = static_cast<int32_t>(xyoffset.OFX);
    const int32_t ofy = static_cast<int32_t>(xyoffset.OFY);

    // Rows as wide as the draw.
    if (((dx + 8) >> 4) == hwDrawRectUnclipped[2]) {
        // Each row must keep the first one's height and begin where the previous sprite's second
        // vertex ended. The width test before this rounds to the nearest pixel: 10232 to 10247
        // units all give 640.
        for (uint32_t k = 1; k < sprites; k++) {
            if (std::abs(Y(2 * k) + dy - Y(2 * k + 1)) > kEdgeSlack ||
                std::abs(Y(2 * k) - Y(2 * k - 1)) > kEdgeSlack)
                return false;
        }
        return true;
    }
    // Columns as tall as the draw, in bands from the left edge.
    if (((dy + 8) >> 4) == hwDrawRectUnclipped[3]) {
        int32_t previousLeft = sprites ? X(0) : 0;
        for (uint32_t k = 1; k < sprites; k++) {
            const int32_t left = X(2 * k);
            if (left < previousLeft) {
                // Moving left means a new band. It must start at the draw offset and end where the
                // previous sprite began: with ofx 0 and previousLeft 1024, a sprite from 0 to 1024
                // gives a difference of 0.
                if (std::abs(ofx - previousLeft - left + X(2 * k + 1)) > kEdgeSlack ||
                    std::abs(left - ofx) > kEdgeSlack)
                    return false;
            } else {
                // The last sprite may differ in height, since the final band can be cut short.
                if (std::abs(Y(2 * k) + dy - Y(2 * k + 1)) > kEdgeSlack && k + 1 != sprites)
                    return false;
                // Only a gap to the previous sprite's right edge is refused here; an overlap
                // passes.
                if (left - X(2 * k - 1) > kEdgeSlack)
                    return false;
            }
            previousLeft = left;
        }
        return true;
    }
    // Columns one page tall, filled top to bottom.
    const FRAMERegister frame(context->FRAME);
    if (((dy + 8) >> 4) == GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).pageSize[1]) {
        for (uint32_t k = 1; k < sprites; k++) {
            const uint32_t a = 2 * k, b = 2 * k + 1, pa = a - 2, pb = a - 1;
            // This layout is compared exactly, without kEdgeSlack.
            if (Y(b) - Y(a) != dy)
                return false;
            // A sprite's two vertices may come in either order, so the edges are sorted before
            // comparing.
            const int32_t top = std::min(Y(a), Y(b));
            const int32_t previousBottom = std::max(Y(pa), Y(pb));
            const int32_t previousRight = std::max(X(pa), X(pb));
            if (top == previousBottom) {
                // Going on down a column keeps the width and the right edge.
                if (X(b) - X(a) != dx || std::max(X(a), X(b)) != previousRight)
                    return false;
            } else if (top == ofy) {
                // Back at the top of the draw, the next column must start at the previous column's
                // right edge.
                if (std::min(X(a), X(b)) != previousRight)
                    return false;
            } else {
                return false;
            }
        }
        primitiveOverlap = 2;
        return true;
    }
    return false;
}

// Starts at 3 for a draw rectangle at the origin and 1 elsewhere, then adjusts by primitive class.
// Sprites that form a strip keep 3 at the origin and turn 1 into 2 elsewhere; shapes that fail
// their test end at 1. drawRect and vertexTrace must already describe this draw.
void GSState::ComputeCoverageFlags()
{
    coverageMode = 3;
    const bool origin = drawRect[0] == 0 && drawRect[1] == 0;
    if (!origin)
        coverageMode = 1;
    const uint32_t count = indexQueue->count;
    switch (vertexTrace.primClass) {
    case GS_SPRITE_CLASS:
        if (origin && count == 2)
            return;
        if (SpritesFormStrip())
            coverageMode = coverageMode == 1 ? 2 : coverageMode;
        else
            coverageMode = 1;
        return;
    case GS_TRIANGLE_CLASS:
        // Away from the origin only a single pair is tested, and there the mode is 1 whatever the
        // answer.
        if (count == 6 || (count % 6 == 0 && origin)) {
            if (!TrianglePairsFormRects(false))
                coverageMode = 1;
        } else {
            coverageMode = 1;
        }
        return;
    case GS_POINT_CLASS:
        if (vertexQueue->next >= 2)
            coverageMode = 1;
        return;
    default:
        coverageMode = 1;
        return;
    }
}

// Outputs are written only where they apply: nothing for points and lines, and no texture values
// for an untextured draw. Callers must not read what was not filled.
void GSState::GetVertexPairTexRect(const GSDrawVertex& a, const GSDrawVertex& b, float position[4],
                                   float texture[4], bool keepPairing) const
{
    const int32_t cls = vertexTrace.primClass;
    if (cls != GS_TRIANGLE_CLASS && cls != GS_SPRITE_CLASS)
        return;
    const XYOFFSETRegister xyoffset(context->XYOFFSET);
    const float ofx = static_cast<float>(xyoffset.OFX), ofy = static_cast<float>(xyoffset.OFY);
    // Subtracting in float lets a vertex left of the offset go negative. X 32832 with OFX 32768
    // gives 64 / 16 = 4 pixels.
    const float pa[2] = {(a.X - ofx) / 16.0f, (a.Y - ofy) / 16.0f};
    const float pb[2] = {(b.X - ofx) / 16.0f, (b.Y - ofy) / 16.0f};
    const PRIMRegister prim = Prim();
    if (!prim.TME) {
        position[0] = std::min(pa[0], pb[0]);
        position[1] = std::min(pa[1], pb[1]);
        position[2] = std::max(pa[0], pb[0]);
        position[3] = std::max(pa[1], pb[1]);
        return;
    }
    float ta[2], tb[2];
    if (!prim.FST) {
        const TEX0Register tex0(context->TEX0);
        const float tw = static_cast<float>(1u << std::min<uint32_t>(tex0.TW, 31));
        const float th = static_cast<float>(1u << std::min<uint32_t>(tex0.TH, 31));
        // A sprite has one Q for both corners, taken from its second vertex.
        const float qa = cls == GS_SPRITE_CLASS ? b.Q : a.Q;
        ta[0] = a.S / qa * tw;
        ta[1] = a.T / qa * th;
        tb[0] = b.S / b.Q * tw;
        tb[1] = b.T / b.Q * th;
    } else {
        // U sits in the low half and V in the high half, each with four fraction bits: 0x0108 is
        // 16.5 texels.
        ta[0] = static_cast<float>(a.UV & 0x3FFF) / 16.0f;
        ta[1] = static_cast<float>((a.UV >> 16) & 0x3FFF) / 16.0f;
        tb[0] = static_cast<float>(b.UV & 0x3FFF) / 16.0f;
        tb[1] = static_cast<float>((b.UV >> 16) & 0x3FFF) / 16.0f;
    }
    // Sorting position and texture separately loses any mirroring; the paired path below keeps it.
    if (!keepPairing) {
        for (int i = 0; i < 2; i++) {
            position[i] = std::min(pa[i], pb[i]);
            position[i + 2] = std::max(pa[i], pb[i]);
            texture[i] = std::min(ta[i], tb[i]);
            texture[i + 2] = std::max(ta[i], tb[i]);
        }
        return;
    }
    // Texture values follow their positions when an axis is swapped. Positions 10 and 2 with
    // texture 0 and 8 become 2 to 10 with 8 to 0.
    for (int i = 0; i < 2; i++) {
        position[i] = pa[i];
        position[i + 2] = pb[i];
        texture[i] = ta[i];
        texture[i + 2] = tb[i];
        if (pb[i] < pa[i]) {
            std::swap(position[i], position[i + 2]);
            std::swap(texture[i], texture[i + 2]);
        }
    }
}

// Moves both edges onto whole pixels, the far one inclusive, and slides the texture values along
// by the same distance. Position 2.25 to 10 with texture 0 to 7.75 becomes 3 to 9 with 0.75 to
// 6.75.
void GSState::SortRectCorners(float position[4], float texture[4], bool restoreOrientation)
{
    bool inverted[2];
    for (int i = 0; i < 2; i++) {
        inverted[i] = position[i + 2] < position[i];
        if (inverted[i]) {
            std::swap(position[i], position[i + 2]);
            std::swap(texture[i], texture[i + 2]);
        }
    }
    for (int i = 0; i < 2; i++) {
        const float near = position[i], far = position[i + 2];
        float newNear = std::ceil(near);
        float newFar = std::floor(far);
        // The far edge is exclusive, so a whole value steps back one pixel: 10 gives 9, while 10.5
        // gives 10. A span such as 2.25 to 2.75 holds no pixel and comes out as 3 to 2.
        if (newFar == far)
            newFar -= 1.0f;
        const float span = far - near;
        // A zero-width rectangle has no slope to re-interpolate along.
        const float slope = span != 0.0f ? (texture[i + 2] - texture[i]) / span : 0.0f;
        texture[i] = (newNear - near) * slope + texture[i];
        texture[i + 2] = (newFar - far) * slope + texture[i + 2];
        position[i] = newNear;
        position[i + 2] = newFar;
    }
    // Snapping needs near before far, so the swap recorded in inverted is undone only afterwards.
    if (restoreOrientation) {
        for (int i = 0; i < 2; i++) {
            if (inverted[i]) {
                std::swap(position[i], position[i + 2]);
                std::swap(texture[i], texture[i + 2]);
            }
        }
    }
}
