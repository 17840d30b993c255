// The vertex trace against a plain per-vertex reference on random draws of
// every class, shading, texture kind and colour use.
#include "GSDataAccess.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using namespace gsstate;

namespace {

// Bounds lanes line up with VertexTrace's own, so the test can compare them index by index; nan
// records that some texture lane had no ordered value.
struct Reference {
    VertexTrace::Bounds min, max;
    bool nan = false;
};

// Straight from the rules: which vertices count, and what each contributes.
Reference Measure(const std::vector<GSDrawVertex>& v, const std::vector<uint16_t>& idx, int cls, bool iip, bool tme,
                  bool fst, bool colourUsed, uint32_t tw, uint32_t th, int32_t ofx, int32_t ofy)
{
    Reference r;
    // Minima start at the top of their range and maxima at the bottom, so the first vertex counted
    // replaces both. A lane that nothing reaches keeps these values.
    uint32_t pmin[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX}, pmax[4] = {0, 0, 0, 0};
    int cmin[4] = {255, 255, 255, 255}, cmax[4] = {0, 0, 0, 0};
    float tmin[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, tmax[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    const int n = static_cast<int>(idx.size());
    // Vertices taken per step. Shaded triangles (class 2 with iip) go one at a time because their
    // three corners count alike; flat ones need the group of 3 to know which corner is last. Lines
    // and sprites go in pairs. The loop condition drops an incomplete group at the end.
    const int group = cls == 0 || (cls == 2 && iip) ? 1 : cls == 2 ? 3 : 2;
    for (int i = 0; i + group <= n; i += group) {
        for (int k = 0; k < group; k++) {
            const GSDrawVertex& x = v[idx[static_cast<size_t>(i + k)]];
            const bool sprite = cls == 3;
            const GSDrawVertex& last = v[idx[static_cast<size_t>(i + group - 1)]];
            const uint32_t p[4] = {x.X, x.Y, x.Z, x.FOG};
            for (int l = 0; l < 4; l++) {
                // A sprite takes Z and fog from its second vertex alone, while X and Y still come
                // from both corners.
                if (sprite && k == 0 && l >= 2)
                    continue;
                pmin[l] = std::min(pmin[l], p[l]);
                pmax[l] = std::max(pmax[l], p[l]);
            }
            bool colour = colourUsed;
            // With flat shading the last vertex of a primitive supplies the colour: k 1 for a
            // line, k 2 for a triangle. A sprite takes its second vertex's colour whatever iip
            // says.
            if (cls == 1)
                colour = colourUsed && (iip || k == 1);
            if (cls == 2 && !iip)
                colour = colourUsed && k == 2;
            if (cls == 3)
                colour = colourUsed && k == 1;
            if (colour)
                for (int l = 0; l < 4; l++) {
                    cmin[l] = std::min<int>(cmin[l], x.RGBA[l]);
                    cmax[l] = std::max<int>(cmax[l], x.RGBA[l]);
                }
            if (tme) {
                float t[4];
                if (fst) {
                    t[0] = t[2] = static_cast<float>(x.UV & 0xFFFF);
                    t[1] = t[3] = static_cast<float>(x.UV >> 16);
                } else {
                    // Both corners of a sprite are divided by the second vertex's Q, so the first
                    // vertex's own Q never enters the bounds.
                    const float q = sprite ? last.Q : x.Q;
                    t[0] = x.S / q;
                    t[1] = x.T / q;
                    t[2] = t[3] = q;
                }
                for (int l = 0; l < 4; l++) {
                    // 0/0 gives NaN, which sets the flag and leaves this lane's bounds alone. A
                    // nonzero S over Q 0 gives infinity instead, which is no NaN and does raise
                    // the maximum.
                    if (std::isnan(t[l])) {
                        r.nan = true;
                        continue;
                    }
                    tmin[l] = std::min(tmin[l], t[l]);
                    tmax[l] = std::max(tmax[l], t[l]);
                }
            }
        }
    }
    // Positions are in sixteenths of a pixel. With ofx 0x100, an X of 0x180 becomes (384 - 256) /
    // 16 = 8, and an X of 0 becomes -16, which is why the subtraction is done in float and not in
    // unsigned integers. Z converts from unsigned, so values above 0x7FFFFFFF stay positive.
    auto pos = [&](const uint32_t* p, float* out) {
        out[0] = (static_cast<float>(static_cast<int32_t>(p[0])) - static_cast<float>(ofx)) / 16.0f;
        out[1] = (static_cast<float>(static_cast<int32_t>(p[1])) - static_cast<float>(ofy)) / 16.0f;
        out[2] = static_cast<float>(p[2]);
        out[3] = static_cast<float>(static_cast<int32_t>(p[3]));
    };
    pos(pmin, r.min.xyzf);
    pos(pmax, r.max.xyzf);
    for (int l = 0; l < 4; l++) {
        // Without this choice an unused colour would report the starting values 255 and 0.
        r.min.rgba[l] = colourUsed ? cmin[l] : 0;
        r.max.rgba[l] = colourUsed ? cmax[l] : 0;
        // UV lanes 0 and 1 drop their four fraction bits, while lanes 2 and 3 keep the raw number:
        // U 40 gives 2.5 and 40. S and T are scaled to texels by the texture size, so tw 5
        // multiplies S by 32.
        const float scale = !tme ? 0.0f : fst ? (l < 2 ? 1.0f / 16 : 1.0f) : (l == 0 ? std::ldexp(1.0f, static_cast<int>(tw)) : l == 1 ? std::ldexp(1.0f, static_cast<int>(th)) : 1.0f);
        r.min.uvq[l] = tme ? tmin[l] * scale : 0;
        r.max.uvq[l] = tme ? tmax[l] * scale : 0;
    }
    return r;
}

}  // namespace

TEST(GSVertexTrace, EveryRoutineAgainstTheReference)
{
    RecordingRenderer gs;
    // A fixed seed repeats the same draws on each run, so the round printed by a failure leads
    // back to the same draw.
    std::mt19937 rng(7);
    // The X offset sits in the low half and the Y offset in the high half. Both must agree with
    // the 0x100 and 0x80 passed to the reference below.
    gs.env.ctxt[0].XYOFFSET = 0x100 | (uint64_t{0x80} << 32);
    gs.env.ctxt[0].UpdateScissor();
    gs.SelectCurrentContext();
    for (int round = 0; round < 600; round++) {
        const int cls = static_cast<int>(rng() % 4);
        const bool iip = rng() & 1, tme = rng() & 1, fst = rng() & 1;
        const bool decal = rng() % 3 == 0;
        gs.env.PRIM = (uint64_t{iip} << 3) | (uint64_t{tme} << 4) | (uint64_t{fst} << 8);
        // Width exponent 5 and height exponent 7 make a 32 by 128 texture. The decal choice sets
        // bits 34 and 35 together, the pair that takes both colour and alpha from the texture and
        // so leaves vertex colour unused.
        gs.env.ctxt[0].TEX0 = (uint64_t{5} << 26) | (uint64_t{7} << 30) | (uint64_t{decal} << 34) | (uint64_t{decal} << 35);
        const bool colourUsed = !(tme && decal);
        // Unlike the step in the reference, this stays 3 for shaded triangles, so the draw holds
        // whole primitives.
        const int group = cls == 0 ? 1 : cls == 2 ? 3 : 2;
        const int prims = 1 + static_cast<int>(rng() % 9);
        std::vector<GSDrawVertex> v(static_cast<size_t>(prims * group));
        std::vector<uint16_t> idx;
        for (size_t k = 0; k < v.size(); k++) {
            GSDrawVertex& x = v[k];
            x.X = static_cast<uint16_t>(rng());
            x.Y = static_cast<uint16_t>(rng());
            x.Z = rng();
            x.FOG = rng() & 0xFF;
            for (auto& c : x.RGBA)
                c = static_cast<uint8_t>(rng());
            x.S = static_cast<float>(rng() % 1000) / 100.0f;
            x.T = static_cast<float>(rng() % 1000) / 100.0f;
            x.Q = rng() % 8 == 0 ? 0.0f : static_cast<float>(1 + rng() % 100) / 10.0f;
            if (rng() % 8 == 0)
                x.S = 0.0f;  // with Q 0: a NaN lane
            x.UV = rng() & 0x3FFF3FFF;
            idx.push_back(static_cast<uint16_t>(k));
        }
        // Only points can lose an index without leaving a broken primitive. The vertex count
        // passed on still includes the unreferenced vertex, which must not affect the bounds; a
        // draw of one point becomes empty and is skipped.
        if (cls == 0 && rng() % 2)
            idx.pop_back();  // an odd point count
        if (idx.empty())
            continue;
        gs.vertexTrace.Measure(v.data(), idx.data(), static_cast<uint32_t>(v.size()),
                               static_cast<uint32_t>(idx.size()), cls);
        const Reference r = Measure(v, idx, cls, iip, tme, fst, colourUsed, 5, 7, 0x100, 0x80);
        const VertexTrace& t = gs.vertexTrace;
        for (int l = 0; l < 4; l++) {
            ASSERT_EQ(t.min.rgba[l], r.min.rgba[l]) << round;
            ASSERT_EQ(t.max.rgba[l], r.max.rgba[l]) << round;
            // Equality is exact, so the trace must round as the reference does. Infinite bounds
            // compare equal, but a NaN that leaked into a bound would fail.
            ASSERT_EQ(t.min.xyzf[l], r.min.xyzf[l]) << round << " lane " << l;
            ASSERT_EQ(t.max.xyzf[l], r.max.xyzf[l]) << round << " lane " << l;
            ASSERT_EQ(t.min.uvq[l], r.min.uvq[l]) << round << " lane " << l;
            ASSERT_EQ(t.max.uvq[l], r.max.uvq[l]) << round << " lane " << l;
        }
        // The trace's nan is reduced to zero or nonzero, since the reference doesn't record which
        // lane was hit.
        if (tme && !fst) {
            ASSERT_EQ(t.nan != 0, r.nan) << round;
        }
        if (!tme) {
            ASSERT_EQ(t.nan, 0u);
        }
        ASSERT_EQ(t.primClass, cls);
    }
}

TEST(GSVertexTrace, PartRules)
{
    // The steps below share one renderer and one vertex pair, and each inherits the registers set
    // before it, so their order matters.
    RecordingRenderer gs;
    gs.SelectCurrentContext();
    VertexTrace& t = gs.vertexTrace;
    GSDrawVertex v[2] = {};
    uint16_t idx[2] = {0, 1};
    // No indices: nothing changes.
    t.primClass = 5;
    // The 5 lies outside classes 0 to 3, so its survival shows that the call did not store the
    // class.
    t.Measure(v, idx, 2, 0, GS_SPRITE_CLASS);
    EXPECT_EQ(t.primClass, 5);
    // A sprite reports the second vertex's Z.
    v[0].Z = 10;
    v[1].Z = 20;
    t.Measure(v, idx, 2, 2, GS_SPRITE_CLASS);
    EXPECT_EQ(t.min.xyzf[2], 20.0f);
    EXPECT_EQ(t.max.xyzf[2], 20.0f);
    // Integer Z check under GEQUAL.
    gs.env.ctxt[0].TEST = 0x10000 | (2 << 17);
    // These are 2^24 and 2^24 + 1. A float has 24 significant bits and rounds both to 16777216, so
    // the bounds meet although the depths differ; the equal-Z bit therefore has to come from the
    // integers.
    v[0].Z = 0x01000000;
    v[1].Z = 0x01000001;
    t.Measure(v, idx, 2, 2, GS_LINE_CLASS);
    EXPECT_EQ(t.min.xyzf[2], t.max.xyzf[2]);
    EXPECT_EQ(t.equal & VertexTrace::kEqualZ, 0u);
    // A decal draw with TCC 1: rgba zero, all colour bits equal.
    gs.env.PRIM = 0x10 | 0x100;
    gs.env.ctxt[0].TEX0 = (uint64_t{1} << 34) | (uint64_t{1} << 35);
    // The two vertices now differ in red, which would give a maximum of 5 and clear an equal bit
    // if vertex colour were looked at.
    v[0].RGBA[0] = 5;
    t.Measure(v, idx, 2, 2, GS_LINE_CLASS);
    EXPECT_EQ(t.max.rgba[0], 0);
    EXPECT_EQ(t.equal & 0xFFFF, 0xFFFFu);
    // MXL 0: linear = MMAG whatever MMIN.
    gs.env.ctxt[0].TEX1 = (1u << 5) | (0u << 6);
    t.Measure(v, idx, 2, 2, GS_LINE_CLASS);
    EXPECT_EQ(t.filter & VertexTrace::kLinear, VertexTrace::kLinear);
    // The opposite pairing, MMAG 0 with a nonzero MMIN, must not report linear.
    gs.env.ctxt[0].TEX1 = 4u << 6;
    t.Measure(v, idx, 2, 2, GS_LINE_CLASS);
    EXPECT_EQ(t.filter & VertexTrace::kLinear, 0u);
    // An untextured draw leaves filter and LOD alone.
    const uint32_t filter = t.filter;
    gs.env.PRIM = 0;
    t.Measure(v, idx, 2, 2, GS_LINE_CLASS);
    EXPECT_EQ(t.filter, filter);
    EXPECT_EQ(t.max.uvq[0], 0.0f);
    // Q above 1e30 warns once.
    gs.env.PRIM = 0x10;
    // PRIM 0x10 selects texturing without UV, so Q is read. Both vertices pass the limit, yet the
    // value is 1 after the call.
    v[0].Q = v[1].Q = 1e31f;
    t.Measure(v, idx, 2, 2, GS_LINE_CLASS);
    EXPECT_EQ(t.overflowReported, 1);
}
