// The sampled texture range of a queued draw and its clamp-edge flags.
#include "GSActiveConfig.h"
#include "GSDrawAnalysisSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

using namespace gsanalysis;

namespace {

constexpr int8_t kSoftwareRenderer = 13, kHardwareRenderer = 12;

// Packs the two wrap modes and the region bounds. Each bound has 10 bits and is not masked, so a
// larger value would spill into its neighbour. The bounds are widened first because minv at bit 24
// and maxv at bit 34 reach past 32 bits. In the tables mode 0 is repeat, 1 clamp, 2 region clamp
// and 3 region repeat.
uint64_t Clamp(uint32_t wms, uint32_t wmt, uint32_t minu = 0, uint32_t maxu = 0, uint32_t minv = 0,
               uint32_t maxv = 0)
{
    return wms | wmt << 2 | uint64_t{minu} << 4 | uint64_t{maxu} << 14 | uint64_t{minv} << 24 |
           uint64_t{maxv} << 34;
}
// Only the size exponents are set. A th of 8 at bit 30 sets bit 33, hence the 64-bit operands.
uint64_t Tex0(uint32_t tw, uint32_t th) { return uint64_t{tw} << 26 | uint64_t{th} << 30; }

// The member initialiser saves the old code before the constructor body replaces it.
// ComputeTextureRange is not passed a renderer, so the scope must be open when it is called.
struct RendererScope {
    int8_t saved = ActiveGSConfig.RendererCode;
    explicit RendererScope(int8_t code) { ActiveGSConfig.RendererCode = code; }
    ~RendererScope() { ActiveGSConfig.RendererCode = saved; }
};

// A sprite sampling u0..u1, v0..v1 over a pixel span of (w, h).
void QueueSampled(AnalysisRenderer& gs, float u0, float v0, float u1, float v1, float w = 100, float h = 100)
{
    // The bounds are written over the trace after queueing, so the range follows from the given
    // numbers and not from the two corners. The span sets how many texels fall on a pixel.
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(8, 8)}, {0, 1}, 0x10);
    gs.vertexTrace.min.uvq[0] = u0, gs.vertexTrace.min.uvq[1] = v0;
    gs.vertexTrace.max.uvq[0] = u1, gs.vertexTrace.max.uvq[1] = v1;
    gs.vertexTrace.min.xyzf[0] = gs.vertexTrace.min.xyzf[1] = 0;
    gs.vertexTrace.max.xyzf[0] = w, gs.vertexTrace.max.xyzf[1] = h;
}

}  // namespace

// Runs each wrap mode from hand-set bounds. Ends are exclusive, so 10.2 to 20.7 gives 10 to 21.
// The hardware path drops the last texel when 10.5 texels fall on 2 pixels, giving 20, but keeps
// it when the span is 100 pixels. Repeat from 250 to 260 crosses the edge at 256 and takes the
// full width, while 260 to 270 stays in one tile and becomes 4 to 15.
TEST(GSTextureRange, Table)
{
    struct Case {
        const char* name;
        int8_t renderer;
        uint64_t tex0, clamp;
        float st[4];
        float span;
        bool bilinear, toSize;
        int32_t rect[4];
        uint8_t boundary;
    };
    // Stands for a coordinate without a usable bound. In the unbounded row one such value widens
    // the range to the whole texture on both axes; in the last row the result must still be one
    // texel wide, 255 to 256, and not empty.
    const float big = FLT_MAX;
    const Case cases[] = {
        {"clamp, software", kSoftwareRenderer, Tex0(8, 8), Clamp(1, 1), {10.2f, 0, 20.7f, 15.9f}, 2, false, false,
         {10, 0, 21, 16}, 0},
        {"clamp, hardware", kHardwareRenderer, Tex0(8, 8), Clamp(1, 1), {10.2f, 0, 20.7f, 15.9f}, 2, false, false,
         {10, 0, 20, 15}, 0},
        {"clamp, hardware, fine gradient", kHardwareRenderer, Tex0(8, 8), Clamp(1, 1), {10.2f, 0, 20.7f, 15.9f},
         100, false, false, {10, 0, 21, 16}, 0},
        {"clamp, bilinear", kSoftwareRenderer, Tex0(8, 8), Clamp(1, 1), {0.2f, 3, 255.9f, 4}, 100, true, false,
         {0, 2, 256, 5}, 4},
        {"region clamp", kSoftwareRenderer, Tex0(8, 8), Clamp(2, 1, 16, 31), {0, 0, 100, 10}, 100, false, false,
         {16, 0, 32, 11}, 5},
        {"repeat across a tile", kSoftwareRenderer, Tex0(8, 8), Clamp(0, 0), {250, 0, 260, 10}, 100, false, false,
         {0, 0, 256, 11}, 4},
        {"repeat in one tile", kSoftwareRenderer, Tex0(8, 8), Clamp(0, 0), {260, 0, 270, 10}, 100, false, false,
         {4, 0, 15, 11}, 4},
        {"region repeat", kSoftwareRenderer, Tex0(8, 8), Clamp(3, 1, 0x0F, 0x30), {0x32, 0, 0x3A, 10}, 100, false,
         false, {0x32, 0, 0x3B, 11}, 5},
        {"region repeat, moved", kSoftwareRenderer, Tex0(8, 8), Clamp(3, 1, 0x0F, 0x30), {0x02, 0, 0x0A, 10}, 100,
         false, false, {0x32, 0, 0x3B, 11}, 5},
        {"unbounded", kSoftwareRenderer, Tex0(8, 8), Clamp(1, 1), {-big, 0, 10, 10}, 100, false, false,
         {0, 0, 256, 256}, 15},
        {"empty at the right edge", kSoftwareRenderer, Tex0(8, 8), Clamp(2, 1, 400, 400), {big, 0, big, 10}, 100,
         false, true, {255, 0, 256, 256}, 15},
    };
    for (const Case& c : cases) {
        for (int8_t renderer : {c.renderer}) {
            RendererScope scope(renderer);
            AnalysisRenderer gs;
            QueueSampled(gs, c.st[0], c.st[1], c.st[2], c.st[3], c.span, c.span);
            // Zeroed so that a field the call leaves alone has a known value in the comparison.
            GSState::TextureRange r{};
            gs.ComputeTextureRange(r, c.tex0, c.clamp, c.bilinear, c.toSize);
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(r.rect[i], c.rect[i]) << c.name << " " << i;
            EXPECT_EQ(r.boundary, c.boundary) << c.name;
        }
    }
}

// A hardware-renderer sprite or triangle of more than one texel a pixel
// leaves out the texel of its largest coordinate only where that lies on its
// far edge: a coordinate falling as the position rises is sampled there on
// the first pixel (a sprite from v 56 down to 46 read row 56 that was never
// uploaded). ST sprites take both corners' Q from the second vertex.
TEST(GSTextureRange, AHardwareSpriteKeepsTheLargestTexelItSamplesFirst)
{
    // For ST corners u and v are not yet divided by q: 60 with a q of 2 is texel 30.
    struct Corner {
        int x, y;
        float u, v, q;
    };
    struct Case {
        const char* name;
        bool fst;
        std::vector<Corner> corners;  // a sprite's two, or a triangle's three
        int32_t rect[4];
    };
    // An end of 30 or 10 means the largest texel was left out, 31 or 11 that it was kept. With a
    // negative first Q, 30 to 0 counts as falling because both corners are divided by the second Q
    // of 1; the first corner's own Q would give -30 and make it rise. Likewise -40 to 30 is
    // rising, where its own Q would give 40.
    const Case cases[] = {
        {"both rising", true, {{0, 0, 0, 0, 1}, {10, 4, 30, 10, 1}}, {0, 0, 30, 10}},
        {"u falling", true, {{0, 0, 30, 0, 1}, {10, 4, 0, 10, 1}}, {0, 0, 31, 10}},
        {"v falling", true, {{0, 0, 0, 10, 1}, {10, 4, 30, 0, 1}}, {0, 0, 30, 11}},
        {"both falling", true, {{0, 0, 30, 10, 1}, {10, 4, 0, 0, 1}}, {0, 0, 31, 11}},
        {"ST, both rising", false, {{0, 0, 0, 0, 2}, {10, 4, 60, 20, 2}}, {0, 0, 30, 10}},
        {"ST, both falling", false, {{0, 0, 60, 20, 2}, {10, 4, 0, 0, 2}}, {0, 0, 31, 11}},
        {"ST, u falling, negative first Q", false, {{0, 0, 30, 0, -1}, {10, 4, 0, 10, 1}}, {0, 0, 31, 10}},
        {"ST, u rising, negative first Q", false, {{0, 0, -40, 0, -1}, {10, 4, 30, 10, 1}}, {0, 0, 30, 10}},
        {"triangle rising", true, {{0, 0, 0, 0, 1}, {10, 0, 30, 0, 1}, {0, 4, 0, 10, 1}}, {0, 0, 30, 10}},
        {"triangle, u falling", true, {{0, 0, 30, 0, 1}, {10, 0, 0, 0, 1}, {0, 4, 30, 10, 1}}, {0, 0, 31, 10}},
        {"ST triangle, v falling", false, {{0, 0, 0, 10, 1}, {10, 0, 30, 10, 1}, {0, 4, 0, 0, 1}},
         {0, 0, 30, 11}},
    };
    RendererScope scope(kHardwareRenderer);
    // One renderer for every case: nothing worked out for a draw outlives it.
    AnalysisRenderer gs;
    for (const Case& c : cases) {
        std::vector<GSDrawVertex> v;
        for (const Corner& k : c.corners) {
            // UV holds sixteenths of a texel, u in the low half and v in the high half: texel (30,
            // 10) is stored as 480 and 160. The multiplication comes before the shift.
            GSDrawVertex p = Pixel(k.x, k.y);
            if (c.fst)
                p.UV = static_cast<uint32_t>(k.u) * 16 | static_cast<uint32_t>(k.v) * 16 << 16;
            p.S = k.u, p.T = k.v, p.Q = k.q;
            v.push_back(p);
        }
        const bool sprite = v.size() == 2;
        // The extra 0x100 makes the draw take its coordinates from UV; without it S, T and Q are
        // used.
        gs.Queue(sprite ? GS_SPRITE : GS_TRIANGLELIST, v, Sequence(v.size()), c.fst ? 0x110 : 0x10);
        // The bounds are the same in every case: 30 texels over 10 pixels and 10 over 4, so more
        // than one texel a pixel on both axes. Only the order of the corners differs, so the
        // result must depend on that.
        gs.vertexTrace.min.uvq[0] = 0, gs.vertexTrace.min.uvq[1] = 0;
        gs.vertexTrace.max.uvq[0] = 30, gs.vertexTrace.max.uvq[1] = 10;
        gs.vertexTrace.min.xyzf[0] = gs.vertexTrace.min.xyzf[1] = 0;
        gs.vertexTrace.max.xyzf[0] = 10, gs.vertexTrace.max.xyzf[1] = 4;
        GSState::TextureRange r{};
        gs.ComputeTextureRange(r, Tex0(6, 6), Clamp(1, 1), false, false);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(r.rect[i], c.rect[i]) << c.name << " " << i;
    }
}

// Comparisons with NaN are false and converting it to an integer is undefined, so a bound can slip
// through a clamp written the wrong way round. Every wrap mode is tried on both renderers, and the
// range must come out non-empty on both axes and within 0 to 64 across.
TEST(GSTextureRange, NaNBoundsStayInsideTheTexture)
{
    for (int8_t renderer : {kSoftwareRenderer, kHardwareRenderer}) {
        RendererScope scope(renderer);
        AnalysisRenderer gs;
        for (uint32_t wrap = 0; wrap < 4; wrap++) {
            QueueSampled(gs, NAN, NAN, NAN, 5);
            GSState::TextureRange r{};
            gs.ComputeTextureRange(r, Tex0(6, 6), Clamp(wrap, wrap, 3, 40, 3, 40), true, true);
            EXPECT_GE(r.rect[0], 0);
            EXPECT_LE(r.rect[2], 64);
            EXPECT_LT(r.rect[0], r.rect[2]);
            EXPECT_LT(r.rect[1], r.rect[3]);
        }
    }
}

TEST(GSTextureRange, ScissoredSpriteLosesTheCutTexels)
{
    RendererScope scope(kSoftwareRenderer);
    AnalysisRenderer gs;
    // 64 pixels mapping 64 texels, scissored to x 16..47.
    gs.env.ctxt[0].pixelScissor[0] = 16;
    gs.env.ctxt[0].pixelScissor[1] = 0;
    gs.env.ctxt[0].pixelScissor[2] = 48;
    gs.env.ctxt[0].pixelScissor[3] = 64;
    GSDrawVertex a = Pixel(0, 0), b = Pixel(64, 64);
    // 64 texels in sixteenths is 1024, in both halves, so the sprite maps one texel to each pixel.
    b.UV = 64 * 16 | (64u * 16 << 16);
    gs.Queue(GS_SPRITE, {a, b}, {0, 1}, 0x110);
    gs.vertexTrace.min.uvq[0] = gs.vertexTrace.min.uvq[1] = 0;
    gs.vertexTrace.max.uvq[0] = gs.vertexTrace.max.uvq[1] = 64;
    gs.vertexTrace.min.xyzf[0] = gs.vertexTrace.min.xyzf[1] = 0;
    gs.vertexTrace.max.xyzf[0] = gs.vertexTrace.max.xyzf[1] = 64;
    // With this mode the range may be cut along with the pixels. At one texel a pixel the
    // scissor's 16 to 48 becomes texels 16 to 48, and the exclusive end is 49.
    gs.coverageMode = 2;
    GSState::TextureRange r{};
    gs.ComputeTextureRange(r, Tex0(8, 8), Clamp(1, 1), false, false);
    EXPECT_EQ(r.rect[0], 16);
    EXPECT_EQ(r.rect[2], 49);
    // A gappy draw keeps the whole range.
    gs.coverageMode = 1;
    gs.ComputeTextureRange(r, Tex0(8, 8), Clamp(1, 1), false, false);
    EXPECT_EQ(r.rect[0], 0);
}

// Tries every 5-bit pair of fixed bits and mask with every ordered interval, and compares the
// result with one found by mapping each coordinate in turn.
TEST(GSTextureRange, RegionRepeatCoversEveryMappedTexel)
{
    for (int32_t f = 0; f < 32; f++) {
        for (int32_t m = 0; m < 32; m++) {
            for (int32_t a = 0; a < 32; a++) {
                for (int32_t b = a; b < 32; b++) {
                    // Starting at the opposite extremes lets the first mapped value set both; b
                    // starts at a, so there is at least one.
                    int32_t lo = INT32_MAX, hi = INT32_MIN;
                    bool moved = false;
                    for (int32_t c = a; c <= b; c++) {
                        const int32_t mapped = (c & m) | f;
                        lo = std::min(lo, mapped);
                        hi = std::max(hi, mapped);
                        moved |= mapped != c;
                    }
                    int32_t first, end;
                    const bool flag = GSState::RegionRepeatRange(f, m, a, b, first, end);
                    // The range may be wider than needed but must not miss a mapped texel, whereas
                    // the flag has to be exact. ASSERT stops at the first failure instead of
                    // reporting thousands of combinations.
                    ASSERT_LE(first, lo) << f << " " << m << " " << a << " " << b;
                    ASSERT_GE(end, hi + 1) << f << " " << m << " " << a << " " << b;
                    ASSERT_EQ(flag, moved) << f << " " << m << " " << a << " " << b;
                }
            }
        }
    }
    int32_t first, end;
    // A negative start, which the loops do not reach: -2 and -1 map to 0x3E and 0x3F, and 0 to 5
    // map to 0x30 to 0x35. The interval wraps inside the block, so the range is the whole of 0x30
    // to 0x40.
    EXPECT_TRUE(GSState::RegionRepeatRange(0x30, 0x0F, -2, 5, first, end));
    EXPECT_EQ(first, 0x30);
    EXPECT_EQ(end, 0x40);
}
