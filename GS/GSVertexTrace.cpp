// The vertex trace: per-draw bounds of the queued vertices, routines
// specialised by primitive family, texture kind and colour mode.
#include "GSVertexTrace.h"

#include "GSActiveConfig.h"
#include "GSDataAccess.h"
#include "GSLog.h"
#include "GSRegisterFields.h"
#include "GSState.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <smmintrin.h>

namespace {

// The family sets how Scan steps through the indices: singly, in pairs, in threes or in pairs. It
// need not match the primitive class, as smooth-shaded triangles are scanned as points.
enum Family { kPointFamily, kLineFamily, kTriangleFamily, kSpriteFamily };
enum TexKind { kNoTex, kUVTex, kSTQTex };
// Which vertices give colour: none, every vertex, the second of a pair, both
// of a pair, the third of a triangle.
enum ColourMode { kNoColour, kEveryColour, kSecondColour, kBothColour, kThirdColour };

// Bounds in 128-bit lanes: unsigned 32-bit positions, unsigned bytes of
// colour, and float texture lanes in which a NaN never replaces a bound
// (MINPS and MAXPS return their second operand when either is NaN).
struct Accumulator {
    // Minimums start at the top of their range and maximums at the bottom, so the first ordinary
    // value replaces both. A texture lane that meets only NaNs keeps these starting values.
    __m128i posMin = _mm_set1_epi32(-1);
    __m128i posMax = _mm_setzero_si128();
    __m128i colMin = _mm_set1_epi32(-1);
    __m128i colMax = _mm_setzero_si128();
    __m128 texMin = _mm_set1_ps(FLT_MAX);
    __m128 texMax = _mm_set1_ps(-FLT_MAX);
    __m128 nanLanes = _mm_setzero_ps();

    template <bool xy, bool zf>
    void Position(const GSDrawVertex& v)
    {
        const __m128i p = _mm_setr_epi32(v.X, v.Y, static_cast<int32_t>(v.Z), static_cast<int32_t>(v.FOG));
        if constexpr (xy && zf) {
            posMin = _mm_min_epu32(posMin, p);
            posMax = _mm_max_epu32(posMax, p);
        } else {
            // Mask 0x0F takes the four low 16-bit words, which are X and Y, from the new bounds
            // and leaves the Z and FOG lanes as they were.
            posMin = _mm_blend_epi16(posMin, _mm_min_epu32(posMin, p), 0x0F);
            posMax = _mm_blend_epi16(posMax, _mm_max_epu32(posMax, p), 0x0F);
        }
    }
    void Colour(const GSDrawVertex& v)
    {
        uint32_t c;
        std::memcpy(&c, v.RGBA, 4);
        // Colour fills only the low four bytes. The other twelve are zero, and Store does not read
        // them.
        const __m128i x = _mm_cvtsi32_si128(static_cast<int32_t>(c));
        colMin = _mm_min_epu8(colMin, x);
        colMax = _mm_max_epu8(colMax, x);
    }
    void Lanes(__m128 t)
    {
        // The bounds drop NaNs, so their presence is recorded separately here. Below, t must stay
        // the first operand, or a NaN would enter the bounds.
        nanLanes = _mm_or_ps(nanLanes, _mm_cmpunord_ps(t, t));
        texMin = _mm_min_ps(t, texMin);
        texMax = _mm_max_ps(t, texMax);
    }
    template <int tex>
    void Texture(const GSDrawVertex& v, float q)
    {
        if constexpr (tex == kUVTex) {
            const __m128i uv = _mm_cvtepu16_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(v.UV)));
            const __m128 f = _mm_cvtepi32_ps(uv);
            // U and V are copied into the upper lanes too, so for this kind lanes 2 and 3 bound
            // raw U and V, not Q.
            Lanes(_mm_movelh_ps(f, f));
        } else if constexpr (tex == kSTQTex) {
            // Gives S/q, T/q, q, q. The divisor is a parameter because a sprite's first vertex is
            // divided by the second one's Q. A zero q yields an infinity, or a NaN for 0/0, which
            // Lanes records.
            Lanes(_mm_div_ps(_mm_setr_ps(v.S, v.T, q, q), _mm_setr_ps(q, q, 1.0f, 1.0f)));
        }
    }
    void Store(uint32_t* pmin, uint32_t* pmax, uint8_t* cmin, uint8_t* cmax, float* tmin, float* tmax, bool& nan) const
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pmin), posMin);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pmax), posMax);
        const int32_t lo = _mm_cvtsi128_si32(colMin), hi = _mm_cvtsi128_si32(colMax);
        std::memcpy(cmin, &lo, 4);
        std::memcpy(cmax, &hi, 4);
        _mm_storeu_ps(tmin, texMin);
        _mm_storeu_ps(tmax, texMax);
        nan = _mm_movemask_ps(nanLanes) != 0;
    }
};

// Runs one Accumulator over the indexed vertices, then converts the raw bounds to the units kept
// in vt. The family, texture and colour choices are template arguments, so the loops carry no
// per-vertex mode tests.
template <int family, int tex, int col>
void Scan(VertexTrace& vt, const GSDrawVertex* v, const uint16_t* idx, uint32_t count)
{
    Accumulator a;
    auto full = [&](const GSDrawVertex& x, bool colour) {
        a.template Position<true, true>(x);
        if (colour)
            a.Colour(x);
        a.template Texture<tex>(x, x.Q);
    };
    if constexpr (family == kPointFamily) {
        for (uint32_t i = 0; i < count; i++)
            full(v[idx[i]], col != kNoColour);
    } else if constexpr (family == kLineFamily) {
        // With an odd count the last index is still scanned, as the first vertex of a pair.
        for (uint32_t i = 0; i < count; i += 2) {
            full(v[idx[i]], col == kBothColour);
            if (i + 1 < count)
                full(v[idx[i + 1]], col != kNoColour);
        }
    } else if constexpr (family == kTriangleFamily) {
        // An incomplete triangle at the end is ignored: a count of 7 scans indices 0 to 5.
        for (uint32_t i = 0; i + 2 < count; i += 3) {
            full(v[idx[i]], false);
            full(v[idx[i + 1]], false);
            full(v[idx[i + 2]], col != kNoColour);
        }
    } else {
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            const GSDrawVertex& v0 = v[idx[i]];
            const GSDrawVertex& v1 = v[idx[i + 1]];
            // A sprite's first vertex gives only its corner and texture position; Z, fog, colour
            // and Q come from the second.
            a.template Position<true, false>(v0);
            a.template Position<true, true>(v1);
            if (col != kNoColour)
                a.Colour(v1);
            a.template Texture<tex>(v0, v1.Q);
            a.template Texture<tex>(v1, v1.Q);
        }
    }

    uint32_t posMin[4], posMax[4];
    uint8_t colMin[4], colMax[4];
    float texMin[4], texMax[4];
    bool anyNan;
    a.Store(posMin, posMax, colMin, colMax, texMin, texMax, anyNan);
    const GSDrawContext& c = *vt.owner->context;
    const float ofx = static_cast<float>(static_cast<int32_t>(c.xyOffset[0]));
    const float ofy = static_cast<float>(static_cast<int32_t>(c.xyOffset[1]));
    auto xyzf = [&](const uint32_t* p, float* out) {
        // Positions and offsets are in sixteenths of a pixel: X 1616 with offset 1600 gives 1.0.
        out[0] = (static_cast<float>(static_cast<int32_t>(p[0])) - ofx) / 16.0f;
        out[1] = (static_cast<float>(static_cast<int32_t>(p[1])) - ofy) / 16.0f;
        // Z converts as unsigned, and large values round: 16777217 becomes 16777216.0. Measure
        // therefore cannot rely on equal float bounds alone.
        out[2] = static_cast<float>(p[2]);
        out[3] = static_cast<float>(static_cast<int32_t>(p[3]));
    };
    xyzf(posMin, vt.min.xyzf);
    xyzf(posMax, vt.max.xyzf);
    for (int k = 0; k < 4; k++) {
        // Unused colour gets zero for both bounds, replacing the starting values, so Measure finds
        // these channels equal.
        vt.min.rgba[k] = col != kNoColour ? colMin[k] : 0;
        vt.max.rgba[k] = col != kNoColour ? colMax[k] : 0;
    }
    if constexpr (tex == kNoTex) {
        std::memset(vt.min.uvq, 0, sizeof(vt.min.uvq));
        std::memset(vt.max.uvq, 0, sizeof(vt.max.uvq));
        vt.nan = 0;
    } else if constexpr (tex == kUVTex) {
        const float s[4] = {1.0f / 16, 1.0f / 16, 1.0f, 1.0f};
        for (int k = 0; k < 4; k++) {
            vt.min.uvq[k] = texMin[k] * s[k];
            vt.max.uvq[k] = texMax[k] * s[k];
        }
    } else {
        const TEX0Register tex0(c.TEX0);
        // S/Q and T/Q are fractions of the texture size, so scaling by 2^TW and 2^TH gives texels:
        // TW 8 turns 0.5 into 128.
        const float s[4] = {std::ldexp(1.0f, static_cast<int>(tex0.TW)), std::ldexp(1.0f, static_cast<int>(tex0.TH)),
                            1.0f, 1.0f};
        for (int k = 0; k < 4; k++) {
            vt.min.uvq[k] = texMin[k] * s[k];
            vt.max.uvq[k] = texMax[k] * s[k];
        }
        vt.nan = anyNan ? 1 : 0;
    }
}

template <int tex>
void FillForTexture(VertexTrace::ScanBounds* t, uint32_t texBits)
{
    // Slot = class + 4 IIP + 8 TME + 16 FST + 32 colour used.
    for (uint32_t iip = 0; iip < 2; iip++) {
        for (uint32_t used = 0; used < 2; used++) {
            const uint32_t base = 4 * iip + texBits + 32 * used;
            t[base + 0] = used ? Scan<kPointFamily, tex, kEveryColour> : Scan<kPointFamily, tex, kNoColour>;
            t[base + 1] = !used ? Scan<kLineFamily, tex, kNoColour>
                          : iip ? Scan<kLineFamily, tex, kBothColour>
                                : Scan<kLineFamily, tex, kSecondColour>;
            // Smooth triangles take colour from every vertex, so they need no grouping and use the
            // point scan. Flat ones take it from the third vertex. With S/T/Q texture (8), IIP set
            // and colour used, base is 4 + 8 + 32 = 44 and this slot is 46.
            t[base + 2] = iip ? (used ? Scan<kPointFamily, tex, kEveryColour> : Scan<kPointFamily, tex, kNoColour>)
                              : (used ? Scan<kTriangleFamily, tex, kThirdColour> : Scan<kTriangleFamily, tex, kNoColour>);
            t[base + 3] = used ? Scan<kSpriteFamily, tex, kSecondColour> : Scan<kSpriteFamily, tex, kNoColour>;
        }
    }
}

// Approximates log2 by adding the float's exponent to a polynomial in its mantissa m, from 1 up to
// 2. The polynomial term is zero at m = 1, so powers of two are exact: 8 gives 3. The sign bit is
// ignored, and zero gives -127 instead of an infinity.
float FastLog2(float q)
{
    const uint32_t bits = GSFloatToBits(q);
    const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFF) - 127;
    const float m = GSBitsToFloat((bits & 0x007FFFFF) | 0x3F800000);
    return static_cast<float>(e) + (m - 1.0f) * ((0.204446f * m - 1.0491306f) * m + 2.2833028f);
}

}  // namespace

// Must run before Measure, which reads owner and calls through minMaxTable. Also clears the
// earlier results and lets the overflow warning appear again.
void VertexTrace::Bind(GSState* o)
{
    owner = o;
    overflowReported = 0;
    primClass = GS_NO_CLASS;
    std::memset(&min, 0, sizeof(min));
    std::memset(&max, 0, sizeof(max));
    alphaMin = alphaMax = alphaMinFull = alphaMaxFull = 0;
    alphaValid = 0;
    equal = 0;
    nan = 0;
    filter &= ~0xFu;
    filter = 0;
    lodMin = lodMax = 0;
    // TME adds 8 and FST adds 16. Without TME the FST bit makes no difference, so 0 and 16 both
    // get the untextured scans.
    FillForTexture<kNoTex>(minMaxTable, 0);
    FillForTexture<kNoTex>(minMaxTable, 16);
    FillForTexture<kSTQTex>(minMaxTable, 8);
    FillForTexture<kUVTex>(minMaxTable, 24);
}

// Scans the draw first, since the equality flags, Z check and LOD range all derive from the
// bounds. An empty draw returns at once and keeps the previous results.
void VertexTrace::Measure(const GSDrawVertex* vertices, const uint16_t* indices, uint32_t vertexCount,
                          uint32_t indexCount, int32_t cls)
{
    if (indexCount == 0)
        return;
    primClass = cls;
    const PRIMRegister prim(*owner->primAttributes);
    const GSDrawContext& c = *owner->context;
    const TEX0Register tex0(c.TEX0);
    // Vertex colour is skipped only for a textured decal draw with TCC set.
    const uint32_t colourUsed = !(prim.TME && tex0.TFX == kTfxDecal && tex0.TCC == 1);
    // A class outside 0 to 3 uses the point scan, while primClass keeps the value passed in.
    const uint32_t slotClass = cls >= 0 && cls <= 3 ? static_cast<uint32_t>(cls) : 0;
    const uint32_t slot = slotClass + 4 * static_cast<uint32_t>(prim.IIP) + 8 * static_cast<uint32_t>(prim.TME) +
                          16 * static_cast<uint32_t>(prim.FST) + 32 * colourUsed;
    minMaxTable[slot](*this, vertices, indices, indexCount);

    // With FST clear, uvq[2] is the smallest Q, or zero when untextured. The warning is given once
    // per Bind.
    if (!prim.FST && !overflowReported && static_cast<double>(min.uvq[2]) > 1e30) {
        GSWarningPrintf("Vertex Trace: float overflow detected ! min %e max %e", static_cast<double>(min.uvq[2]),
                        static_cast<double>(max.uvq[2]));
        overflowReported = 1;
    }
    // Has to come before the comparison below, so that the forced alpha counts as constant.
    if (prim.AA1 && !prim.ABE && (cls == GS_LINE_CLASS || cls == GS_TRIANGLE_CLASS))
        min.rgba[3] = max.rgba[3] = 128;

    equal = 0;
    // Colour channels take four bits each from bit 0, X, Y, Z and fog one bit each from 16, and
    // texture lanes one each from 20. Constant alpha (k = 3) sets 0xF000.
    for (int k = 0; k < 4; k++) {
        if (min.rgba[k] == max.rgba[k])
            equal |= 0xFu << (4 * k);
        if (min.xyzf[k] == max.xyzf[k])
            equal |= 1u << (16 + k);
        if (min.uvq[k] == max.uvq[k])
            equal |= 1u << (20 + k);
    }
    alphaValid = 0;

    const TESTRegister test(c.TEST);
    if (test.ZTE && (test.ZTST == kZtstGequal || test.ZTST == kZtstGreater) && (equal & kEqualZ)) {
        // 32-bit Z does not fit a float exactly: compare as integers.
        const uint32_t start = cls == GS_SPRITE_CLASS ? 1 : 0, step = cls == GS_SPRITE_CLASS ? 2 : 1;
        if (start < vertexCount) {
            const uint32_t first = vertices[start].Z;
            uint32_t combined = first;
            for (uint32_t i = start; i < vertexCount; i += step)
                combined = (first & 1) ? (combined & vertices[i].Z) : (combined | vertices[i].Z);
            if (combined != first)
                equal &= ~kEqualZ;
        }
    }

    // Untextured draws leave filter and the LOD range as they were.
    if (!prim.TME)
        return;
    const TEX1Register tex1(c.TEX1);
    filter = (filter & ~3u) | (tex1.MMAG ? kMagLinear : 0) |
             ((tex1.MMIN == 1 || tex1.MMIN >= 4) ? kMinLinear : 0);
    if (tex1.MXL != 0) {
        // K counts sixteenths: 24 means an LOD of 1.5. With LCM or FST set, K alone is the LOD, as
        // Q plays no part.
        const float k = static_cast<float>(tex1.K) / 16.0f;
        if (tex1.LCM || prim.FST) {
            lodMin = lodMax = k;
        } else {
            const float scale = static_cast<float>(1u << tex1.L);
            // LOD falls as Q grows: with K and L zero, Q from 0.25 to 1 gives LOD 0 to 2. The ends
            // are sorted afterwards because FastLog2 drops the sign, so negative Q reverses their
            // order.
            const float a = k - scale * FastLog2(max.uvq[2]);
            const float b = k - scale * FastLog2(min.uvq[2]);
            lodMin = a < b ? a : b;
            lodMax = a < b ? b : a;
        }
    }
    bool linear;
    // MXL must be tested first, since without mip levels the LOD range was not updated for this
    // draw. A range wholly at or below zero uses the magnifying filter, one wholly above zero the
    // minifying filter, and a mixed range counts as linear if either is.
    if (tex1.MXL == 0 || lodMax <= 0)
        linear = filter & kMagLinear;
    else if (lodMin > 0)
        linear = filter & kMinLinear;
    else
        linear = filter & (kMagLinear | kMinLinear);
    filter = (filter & ~kLinear) | (linear ? kLinear : 0);
    bool opt;
    // Setting 0 forces nearest and 1 forces linear. Setting 3 forces linear except for sprites,
    // which follow the registers, as do draws under other settings.
    switch (ActiveGSConfig.TextureFiltering) {
    case 0: opt = false; break;
    case 1: opt = true; break;
    case 3: opt = cls == GS_SPRITE_CLASS ? linear : true; break;
    default: opt = linear; break;
    }
    filter = (filter & ~kOptLinear) | (opt ? kOptLinear : 0);
}
