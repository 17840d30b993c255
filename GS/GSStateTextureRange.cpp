// Which texels of the base level a textured draw can sample, and whether it
// reaches the edges of its clamp region.
#include "GSDataAccess.h"
#include "GSPsm.h"
#include "GSState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Turns a draw's traced texture coordinates and wrap settings into a rectangle of texels with
// exclusive far edges, plus a mask of the region edges the coordinates reach: 1 left, 2 top, 4
// right, 8 bottom. ComputeTextureRange starts from the region the wrap mode allows and narrows it
// per axis, after CorrectForScissor has trimmed the coordinates for pixels outside the scissor.
// The vertex trace, the queues and the context must describe the same draw. largestFirst keeps the
// answer of the search through the primitives between calls.
constexpr uint8_t kLeftRight = 5, kTopBottom = 10;

// v must not be zero, where __builtin_clz is undefined; the callers test for that.
int HighestBit(uint32_t v) { return 31 - __builtin_clz(v); }

}  // namespace

// Bounds (u & andMask) | orValue for u from lowest to highest and returns whether the masks change
// some u among them. Mask 7 with OR value 0 turns 5 to 10 into first 0, end 8 and true; 2 to 5
// gives 2, 6 and false.
bool GSState::RegionRepeatRange(int32_t orValue, int32_t andMask, int32_t lowest, int32_t highest, int32_t& first,
                                int32_t& end)
{
    const uint32_t f = static_cast<uint32_t>(orValue), m = static_cast<uint32_t>(andMask);
    // Such a range holds -1 and 0, all bits set and all clear, which map to the largest and
    // smallest results there are.
    if ((lowest < 0) != (highest < 0)) {
        first = orValue;
        end = static_cast<int32_t>((m | f) + 1);
        return true;
    }
    const uint32_t a = static_cast<uint32_t>(lowest), b = static_cast<uint32_t>(highest);
    const uint32_t diff = a ^ b;
    const uint32_t d = diff ? (0xFFFFFFFFu >> (31 - HighestBit(diff))) : 0;
    const uint32_t z = ~m & ~f;
    const uint32_t fixed = (f | z) & d;
    const uint32_t lowFixed = fixed & ~a, highFixed = fixed & b;
    // If the masks fix a varying bit that is 0 in the low end, some value in the range has that
    // bit set and all lower bits clear, so the low end's lower bits drop out of the minimum. The
    // next line mirrors this for the maximum, with the lower bits set.
    const uint32_t l = lowFixed ? ~((1u << HighestBit(lowFixed)) - 1) : 0xFFFFFFFFu;
    const uint32_t h = highFixed ? b | ((1u << HighestBit(highFixed)) - 1) : b;
    first = static_cast<int32_t>((a & m & l) | f);
    end = static_cast<int32_t>(((m & h) | f) + 1);
    return ((d | a) & z) != 0 || (f & ~(a & ~d)) != 0;
}

GSState::TextureRange& GSState::ComputeTextureRange(TextureRange& result, uint64_t tex0Value, uint64_t clampValue,
                                                     bool bilinear, bool clampToTextureSize)
{
    const TEX0Register tex0(tex0Value);
    const CLAMPRegister clamp(clampValue);
    const uint32_t twExp = std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 30);
    const uint32_t thExp = std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 30);
    const int32_t tw = 1 << twExp, th = 1 << thExp;
    const uint32_t wrap[2] = {static_cast<uint32_t>(clamp.WMS), static_cast<uint32_t>(clamp.WMT)};
    const int32_t minField[2] = {static_cast<int32_t>(clamp.MINU), static_cast<int32_t>(clamp.MINV)};
    const int32_t maxField[2] = {static_cast<int32_t>(clamp.MAXU), static_cast<int32_t>(clamp.MAXV)};
    const uint32_t sizeExp[2] = {twExp, thExp};
    const int32_t size[2] = {tw, th};

    int32_t tr[4] = {0, 0, tw, th};
    int32_t vr[4] = {0, 0, tw, th};
    for (int a = 0; a < 2; a++) {
        if (wrap[a] == kWrapRegionClamp) {
            vr[a] = minField[a];
            vr[a + 2] = maxField[a] + 1;
        } else if (wrap[a] == kWrapRegionRepeat) {
            // Region repeat takes MAX as the OR value and MIN as the AND mask: 16 and 7 give
            // texels 16 up to 24.
            vr[a] = maxField[a];
            vr[a + 2] = (maxField[a] | minField[a]) + 1;
        }
    }
    for (int a = 0; a < 2; a++) {
        // Either the region is cut to the texture or the limits grow to hold it. A region of 32 to
        // 128 on a 64-texel axis becomes 32 to 64, or else tr becomes 0 to 128.
        if (clampToTextureSize) {
            vr[a] = std::clamp(vr[a], 0, size[a]);
            vr[a + 2] = std::clamp(vr[a + 2], 0, size[a]);
        } else {
            tr[a] = std::min(tr[a], vr[a]);
            tr[a + 2] = std::max(tr[a + 2], vr[a + 2]);
        }
    }
    uint8_t boundary = 15;

    const VertexTrace& vt = vertexTrace;
    const bool unbounded = vt.max.uvq[0] >= FLT_MAX || vt.min.uvq[0] <= -FLT_MAX || vt.max.uvq[1] >= FLT_MAX ||
                           vt.min.uvq[1] <= -FLT_MAX;
    if (!unbounded) {
        float st[4] = {vt.min.uvq[0], vt.min.uvq[1], vt.max.uvq[0], vt.max.uvq[1]};
        if (bilinear) {
            st[0] -= 0.5f, st[1] -= 0.5f, st[2] += 0.5f, st[3] += 0.5f;
            // A lowest coordinate inside texel 0 is held at 0. Otherwise 0.25 would become -0.25,
            // floor to -1 and make a repeating axis keep its full width.
            if (!clampToTextureSize) {
                for (int a = 0; a < 2; a++)
                    if (std::floor(vt.min.uvq[a]) == 0.0f)
                        st[a] = std::max(st[a], 0.0f);
            }
        }
        const float g[2] = {(vt.max.uvq[0] - vt.min.uvq[0]) / std::max(1.0f, vt.max.xyzf[0] - vt.min.xyzf[0]),
                            (vt.max.uvq[1] - vt.min.uvq[1]) / std::max(1.0f, vt.max.xyzf[1] - vt.min.xyzf[1])};

        const int32_t cls = vt.primClass;
        const uint32_t n = indexQueue->count;
        // The index counts matter because CorrectForScissor reads the first two or three indices
        // unchecked.
        const bool spriteLike = (cls == GS_SPRITE_CLASS && n >= 2) ||
                                (cls == GS_TRIANGLE_CLASS && n >= 3 && g[0] == 1.0f && g[1] == 1.0f &&
                                 TrianglePairsFormRects(false));
        if (coverageMode != 1 && spriteLike)
            CorrectForScissor(st, g, wrap, sizeExp);

        int32_t uv[4];
        for (int i = 0; i < 4; i++)
            uv[i] = GSFloatToInt32Floor(st[i]);
        // Compared with the region before it is narrowed below. In a region of 0 to 64, a highest
        // texel of 64 sets the right bit and 63 does not.
        boundary = static_cast<uint8_t>((vr[0] > uv[0] ? 1 : 0) | (vr[1] > uv[1] ? 2 : 0) |
                                        (vr[2] <= uv[2] ? 4 : 0) | (vr[3] <= uv[3] ? 8 : 0));

        for (int a = 0; a < 2; a++) {
            int32_t edge = 1;
            // The last texel is left out only where it lies on the far,
            // undrawn edge; a primitive whose coordinate falls as its
            // position rises samples it on its first pixel.
            if (GSIsHardwareRenderer() && (cls == GS_TRIANGLE_CLASS || cls == GS_SPRITE_CLASS) &&
                g[a] >= 1.0f && !SomePrimitiveSamplesItsLargestCoordinateFirst(a)) {
                // At exactly one texel per pixel the last texel stays only if the primitive ends
                // inside a pixel: a far position of 64.5 keeps it, 64.0 drops it.
                if (g[a] > 1.0f)
                    edge = 0;
                else
                    edge = vt.max.xyzf[a] != std::floor(vt.max.xyzf[a]) ? 1 : 0;
            }
            int32_t& lo = vr[a];
            int32_t& hi = vr[a + 2];
            switch (wrap[a]) {
            case kWrapClamp:
            case kWrapRegionClamp:
                // hi - 1 leaves one texel when the coordinates lie wholly past the region: 100 to
                // 120 on 0 to 64 gives 63 to 64.
                if (lo < uv[a])
                    lo = std::min(uv[a], hi - 1);
                if (hi > static_cast<int64_t>(uv[a + 2]) + 1)
                    hi = std::max(uv[a + 2], lo) + edge;
                break;
            case kWrapRegionRepeat:
                if (RegionRepeatRange(maxField[a], minField[a], uv[a], uv[a + 2], lo, hi) ||
                    static_cast<uint32_t>(maxField[a]) >= sizeExp[a])
                    boundary |= a == 0 ? kLeftRight : kTopBottom;
                break;
            default:
                // Repeat is narrowed only if both ends fall in the same copy of the texture. On 64
                // texels, 70 to 90 becomes 6 to 27 with edge at 1, while 60 to 70 crosses into the
                // next copy and keeps the full width.
                if (((uv[a] ^ uv[a + 2]) >> sizeExp[a]) == 0) {
                    lo = std::max(lo, uv[a] & (size[a] - 1));
                    hi = std::min((uv[a + 2] & (size[a] - 1)) + edge, hi);
                }
                break;
            }
        }
    }

    auto clampInto = [&] {
        for (int a = 0; a < 2; a++) {
            vr[a] = std::clamp(vr[a], tr[a], tr[a + 2]);
            vr[a + 2] = std::clamp(vr[a + 2], tr[a], tr[a + 2]);
        }
    };
    clampInto();
    bool widened = false;
    for (int a = 0; a < 2; a++) {
        // An empty range is widened to one texel, upwards where the limits leave room: within 0 to
        // 64, 10 to 10 becomes 10 to 11 and 64 to 64 becomes 63 to 64.
        if (vr[a + 2] <= vr[a]) {
            if (tr[a + 2] > vr[a])
                vr[a + 2] = vr[a] + 1;
            else
                vr[a] = vr[a + 2] - 1;
            widened = true;
        }
    }
    if (widened)
        clampInto();
    std::copy(vr, vr + 4, result.rect);
    result.boundary = boundary;
    return result;
}

bool GSState::SomePrimitiveSamplesItsLargestCoordinateFirst(int axis)
{
    // A negative entry means not yet worked out. Nothing here sets it back, so it must be reset
    // before another draw is asked about.
    if (largestFirst[axis] >= 0)
        return largestFirst[axis] != 0;
    largestFirst[axis] = 0;
    const bool sprite = vertexTrace.primClass == GS_SPRITE_CLASS;
    const uint32_t perPrimitive = sprite ? 2 : 3;
    const bool fst = Prim().FST;
    for (uint32_t i = 0; i + perPrimitive <= indexQueue->count; i += perPrimitive) {
        const GSDrawVertex* v[3];
        for (uint32_t k = 0; k < perPrimitive; k++)
            v[k] = &vertexQueue->buffer[indexQueue->buffer[i + k]];
        auto position = [&](uint32_t k) { return axis == 0 ? v[k]->X : v[k]->Y; };
        auto coordinate = [&](uint32_t k) {
            if (fst)
                return static_cast<float>(axis == 0 ? (v[k]->UV & 0x3FFF) : ((v[k]->UV >> 16) & 0x3FFF));
            // A sprite's two corners share the second vertex's Q.
            const float q = sprite ? v[1]->Q : v[k]->Q;
            return (axis == 0 ? v[k]->S : v[k]->T) / q;
        };
        uint32_t far = 0;
        // Among vertices that share the greatest position the largest coordinate wins, so a
        // slanted mapping along the far edge does not by itself count as falling.
        for (uint32_t k = 1; k < perPrimitive; k++)
            if (position(k) > position(far) || (position(k) == position(far) && coordinate(k) > coordinate(far)))
                far = k;
        for (uint32_t k = 0; k < perPrimitive; k++) {
            if (coordinate(k) > coordinate(far)) {
                largestFirst[axis] = 1;
                return true;
            }
        }
    }
    return false;
}

void GSState::CorrectForScissor(float st[4], const float g[2], const uint32_t wrap[2], const uint32_t sizeExp[2])
{
    const VertexTrace& vt = vertexTrace;
    const float r[4] = {std::ceil(vt.min.xyzf[0]), std::ceil(vt.min.xyzf[1]), std::floor(vt.max.xyzf[0]),
                        std::floor(vt.max.xyzf[1])};
    const int32_t* sc = context->pixelScissor;
    const float c[4] = {std::max(r[0], static_cast<float>(sc[0])), std::max(r[1], static_cast<float>(sc[1])),
                        std::min(r[2], static_cast<float>(sc[2])), std::min(r[3], static_cast<float>(sc[3]))};
    if (c[0] == r[0] && c[1] == r[1] && c[2] == r[2] && c[3] == r[3])
        return;
    const bool triangle = vertexTrace.primClass == GS_TRIANGLE_CLASS;
    // The first primitive alone decides the direction for the whole draw.
    const GSDrawVertex& v0 = vertexQueue->buffer[indexQueue->buffer[0]];
    const GSDrawVertex& v1 = vertexQueue->buffer[indexQueue->buffer[1]];
    const GSDrawVertex& v2 = triangle ? vertexQueue->buffer[indexQueue->buffer[2]] : v1;
    const bool fst = Prim().FST;
    auto coord = [&](const GSDrawVertex& v, int a, float q) {
        if (fst)
            return static_cast<float>(a == 0 ? (v.UV & 0x3FFF) : ((v.UV >> 16) & 0x3FFF));
        return (a == 0 ? v.S : v.T) / q;
    };
    for (int a = 0; a < 2; a++) {
        const uint32_t p0 = a == 0 ? v0.X : v0.Y, p1 = a == 0 ? v1.X : v1.Y, p2 = a == 0 ? v2.X : v2.Y;
        const float u0 = coord(v0, a, v0.Q), u1 = coord(v1, a, v0.Q), u2 = coord(v2, a, v2.Q);
        const bool positionUp = p0 < p1 || (triangle && p0 < p2);
        const bool textureUp = u1 > u0 || (triangle && u2 > u0);
        const bool flipped = positionUp != textureUp;
        float lo = st[a], hi = st[a + 2];
        // The cut pixels times texels per pixel come off the end they sampled. With 10 columns cut
        // on the left at 2 texels each, lo rises by 20, or hi falls by 20 if the texture runs
        // against the position.
        if (c[a] > r[a]) {
            const float k = std::floor((c[a] - r[a]) * g[a]);
            (flipped ? hi : lo) += flipped ? -k : k;
        }
        if (r[a + 2] > c[a + 2]) {
            const float k = std::floor((r[a + 2] - c[a + 2]) * g[a]);
            (flipped ? lo : hi) += flipped ? k : -k;
        }
        bool keep;
        switch (wrap[a]) {
        case kWrapClamp:
        case kWrapRegionClamp: keep = true; break;
        case kWrapRepeat:
            // hi is exclusive here, hence the - 1: on 64 texels, 64 to 128 is still one copy. A
            // trimmed range that spans two copies is discarded and st stays as it was.
            keep = ((GSFloatToInt32Truncated(lo) ^ GSFloatToInt32Truncated(hi - 1.0f)) >> sizeExp[a]) == 0;
            break;
        default:
            keep = false;
            break;
        }
        if (keep) {
            st[a] = lo;
            st[a + 2] = hi;
        }
    }
}
