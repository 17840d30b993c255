// The rewrite of perspective texture coordinates too large (or NaN) for the
// renderers' float interpolation. The draw is de-indexed first, so that
// rewriting one primitive cannot change a vertex another one shares.
#include "GSLog.h"
#include "GSState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// 16-bit indices cannot address more de-indexed vertices than this.
constexpr uint32_t kMaxRewriteIndices = 65535;

}  // namespace

// The first two limits apply to S and T of each primitive; all four are tested against the traced
// minimum and maximum. The trace has to describe the current draw on entry, and its texture bounds
// are brought up to date on exit. With respectClamp, an axis that repeats is not rewritten for
// size alone.
void GSState::RewriteLargeST(const float limit[4], bool respectClamp)
{
    const int32_t cls = vertexTrace.primClass;
    // Also keeps the class within the four entries of kPerPrimitive.
    if (cls < GS_POINT_CLASS || cls > GS_SPRITE_CLASS)
        return;
    const PRIMRegister prim = Prim();
    if (!prim.TME || prim.FST)
        return;
    const TEX0Register tex0(context->TEX0);
    const CLAMPRegister clamp(context->CLAMP);
    const float tw = std::ldexp(1.0f, static_cast<int>(tex0.TW));
    const float th = std::ldexp(1.0f, static_cast<int>(tex0.TH));
    const bool axisMask[2] = {!respectClamp || !GSWrapRepeats(clamp.WMS), !respectClamp || !GSWrapRepeats(clamp.WMT)};
    const bool boundMask[4] = {axisMask[0], axisMask[1], !respectClamp, !respectClamp};

    VertexTrace& vt = vertexTrace;
    // The trace holds texels, the limits are in normalized coordinates: with TW 8 a traced 512
    // becomes 512 / 256 = 2.0.
    const float bounds[4] = {vt.min.uvq[0] / tw, vt.min.uvq[1] / th, vt.max.uvq[0] / tw, vt.max.uvq[1] / th};
    bool reached = false;
    for (int i = 0; i < 4; i++)
        reached |= boundMask[i] && limit[i] <= std::fabs(bounds[i]);
    if (!reached && vt.nan == 0)
        return;

    const uint32_t count = indexQueue->count;
    if (count > kMaxRewriteIndices) {
        GSDevWarningPrintf("Large ST detected but too many vertices to rewrite safely.");
        return;
    }
    // Each index gets a vertex of its own, so the buffers need room for count vertices. The
    // pointers below are taken only after the growing is done.
    while (vertexCapacity < count)
        GrowBuffer();

    static constexpr uint32_t kPerPrimitive[4] = {1, 2, 3, 2};
    const uint32_t per = kPerPrimitive[cls];
    const bool sprite = cls == GS_SPRITE_CLASS;
    const GSDrawVertex* src = vertexQueue->buffer;
    GSDrawVertex* dst = vertexQueue->spareBuffer;
    uint16_t* idx = indexQueue->buffer;
    // With triangles and 8 indices, whole is 6 and the last two are copied unchanged.
    const uint32_t whole = count - count % per;
    for (uint32_t p = 0; p < whole; p += per) {
        GSDrawVertex* out = dst + p;
        for (uint32_t k = 0; k < per; k++)
            out[k] = src[idx[p + k]];
        bool rewrite[2];
        float target[2];
        for (int a = 0; a < 2; a++) {
            bool below = false, above = false, nan = false;
            const float lim = limit[a];
            for (uint32_t k = 0; k < per; k++) {
                // A sprite has one Q for both corners, that of its second vertex.
                const float q = sprite ? out[1].Q : out[k].Q;
                const float n = (a == 0 ? out[k].S : out[k].T) / q;
                below |= n <= -lim;
                above |= n >= lim;
                nan |= std::isnan(n);
            }
            // An axis gets one value for the whole primitive: the limit on the side that was
            // passed, or 0 if both sides were passed or a NaN turned up. With a limit of 2047,
            // quotients 5000, 3000 and 100 give 2047 for all three vertices.
            target[a] = (nan || (below && above)) ? 0.0f : above ? lim : below ? -lim : 0.0f;
            // A NaN is rewritten even on an axis that the mask excludes.
            rewrite[a] = ((below || above) && axisMask[a]) || nan;
        }
        // With both axes constant the old Q is no longer needed, and 1.0 also removes a bad one.
        // This has to precede the multiplication below. If only one axis is rewritten, Q stays,
        // because the other axis still depends on it.
        if (rewrite[0] && rewrite[1])
            for (uint32_t k = 0; k < per; k++)
                out[k].Q = 1.0f;
        for (int a = 0; a < 2; a++) {
            if (!rewrite[a])
                continue;
            for (uint32_t k = 0; k < per; k++) {
                // Multiplied by Q, so that the later division gives the target back.
                const float value = target[a] * (sprite ? out[1].Q : out[k].Q);
                (a == 0 ? out[k].S : out[k].T) = value;
            }
        }
    }
    // A partial primitive at the end is copied as it is.
    for (uint32_t i = whole; i < count; i++)
        dst[i] = src[idx[i]];
    for (uint32_t i = 0; i < count; i++)
        idx[i] = static_cast<uint16_t>(i);
    // The new vertices were built in the spare buffer because the old ones could still be read
    // through shared indices; the swap makes them current.
    std::swap(vertexQueue->buffer, vertexQueue->spareBuffer);
    ForgetVertexOrder();
    vertexQueue->head = vertexQueue->tail = vertexQueue->next = count;

    float lo[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, hi[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    const GSDrawVertex* v = vertexQueue->buffer;
    for (uint32_t i = 0; i < count; i++) {
        // For sprites i | 1 is the second vertex of the pair. An unpaired last vertex falls back
        // to its own Q.
        const float q = sprite && (i | 1) < count ? v[i | 1].Q : v[i].Q;
        const float lane[4] = {v[i].S / q, v[i].T / q, q, q};
        for (int k = 0; k < 4; k++) {
            // A NaN lane fails the comparison inside std::min and std::max, so it leaves the
            // bounds as they were.
            lo[k] = std::min(lo[k], lane[k]);
            hi[k] = std::max(hi[k], lane[k]);
        }
    }
    const float scale[4] = {tw, th, 1.0f, 1.0f};
    for (int k = 0; k < 4; k++) {
        vt.min.uvq[k] = lo[k] * scale[k];
        vt.max.uvq[k] = hi[k] * scale[k];
    }
    // Bits 20-23 say which of the four lanes are constant over the draw. They are rebuilt from the
    // new bounds, and the other bits are kept.
    vt.equal &= ~(0xFu << 20);
    for (int k = 0; k < 4; k++)
        if (vt.min.uvq[k] == vt.max.uvq[k])
            vt.equal |= 1u << (20 + k);
}
