// Primitive rasterization and the walkers, through a recording drawer: which
// spans and edge pixels each primitive hands to its routines.
#include "GSRasterizerTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace rastertest;
using isa_native::GSEdgeFunction;
using isa_native::GSRasterizer;

namespace {

class Rasterize : public testing::Test {
protected:
    // The recorder is shared by all tests and keeps appending. A test that compares several draws
    // one by one has to clear it between them.
    void SetUp() override { Recorder().calls.clear(); }
    // Draws through a rasterizer of worker `id` of `threads`.
    void Draw(RecordedDraw& d, int id = 0, int threads = 1, int edgeCapacity = GSRasterizer::kEdgeCapacity)
    {
        // No drawer is passed, as the record brings the recording routines with it. A fresh
        // rasterizer for each call makes pixels the count of the latest draw, not a running sum.
        GSRasterizer r(nullptr, id, threads, edgeCapacity);
        r.Draw(d.data);
        pixels = r.m_pixels;
    }
    // Gives left, row and pixel count in the order the spans were drawn, so comparisons check the
    // order too.
    static std::vector<std::tuple<int, int, int>> Spans()
    {
        std::vector<std::tuple<int, int, int>> out;
        for (const Call& c : Recorder().Of('s'))
            out.emplace_back(c.left, c.top, c.pixels);
        return out;
    }
    static std::vector<std::tuple<int, int, int>> Edges()
    {
        std::vector<std::tuple<int, int, int>> out;
        // For edge pixels the first lane of p holds the coverage as an integer, from 0 to 65535,
        // in place of a position.
        for (const Call& c : Recorder().Of('e'))
            out.emplace_back(c.left, c.top, c.scan.p.i[0]);
        return out;
    }
    uint32_t pixels = 0;
};

// Row y runs from column 0 up to, but not including, 4 - y, so the centres lying exactly on the
// long edge, such as (4, 0) and (3, 1), stay out. That leaves 4 + 3 + 2 + 1 = 10 pixels.
TEST_F(Rasterize, TriangleFillsTopAndLeftEdgesOnly)
{
    RecordedDraw d(2, {V(0, 0), V(4, 0), V(0, 4)});
    Draw(d);
    using S = std::tuple<int, int, int>;
    EXPECT_EQ(Spans(), (std::vector<S>{S{0, 0, 4}, S{0, 1, 3}, S{0, 2, 2}, S{0, 3, 1}}));
    EXPECT_EQ(pixels, 10u);
    EXPECT_EQ(Recorder().calls.front().kind, 'p');
    // The set-up call comes before the spans and carries the change per pixel, so its x is 1.
    EXPECT_EQ(Recorder().calls.front().scan.p.f[0], 1.0f);
}

// The long edge runs through the centres of these five pixels, which is why each has full
// coverage. They count towards the total: 10 + 5 = 15.
TEST_F(Rasterize, AntiAliasedLongEdgeAddsTheFivePixelsTheFillLeftOut)
{
    RecordedDraw d(2, {V(0, 0), V(4, 0), V(0, 4)}, true);
    Draw(d);
    using E = std::tuple<int, int, int>;
    EXPECT_EQ(Edges(), (std::vector<E>{E{4, 0, 65535}, E{3, 1, 65535}, E{2, 2, 65535}, E{1, 3, 65535},
                                       E{0, 4, 65535}}));
    // Spans first with their set-up, then the edge pass with a zero gradient.
    const auto setups = Recorder().Of('p');
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[1].scan.p.f[0], 0.0f);
    EXPECT_EQ(pixels, 15u);
}

// The first triangle has no height; in the second, 2 * 4 - 2 * 4 = 0. Anti-aliasing is on, so the
// edge pass must skip them as well. The final check covers set-up calls too, not just pixels.
TEST_F(Rasterize, DegenerateTrianglesAndEmptySpritesDrawNothing)
{
    const std::vector<std::vector<GSVertexSW>> triangles = {
        {V(0, 3), V(5, 3), V(9, 3)},  // one y
        {V(0, 0), V(2, 2), V(4, 4)},  // cross product 0
    };
    for (const auto& t : triangles) {
        RecordedDraw d(2, t, true);
        Draw(d);
    }
    // Both 2.5 and 2.9 round up to 3, giving the columns from 3 up to but excluding 3.
    RecordedDraw s1(3, {V(2.5f, 2), V(2.9f, 8)});  // rounds to an empty column range
    Draw(s1);
    RecordedDraw s2(3, {V(0, 0), V(10, 10)});
    s2.Scissor(20, 20, 30, 30);
    Draw(s2);
    EXPECT_TRUE(Recorder().calls.empty());
}

// Half a pixel is added and the fraction cut off: 10.5 becomes 11 and 3.49 becomes 3. For -0.7 the
// sum is -0.2, which truncates to 0, where rounding down would give -1 and lose the point.
TEST_F(Rasterize, PointsLandOnTheNearestPixelTruncatedTowardZero)
{
    RecordedDraw d(0, {V(10.5f, 3.49f), V(-0.7f, 2)});
    Draw(d);
    using S = std::tuple<int, int, int>;
    EXPECT_EQ(Spans(), (std::vector<S>{S{11, 3, 1}, S{0, 2, 1}}));
    EXPECT_EQ(Recorder().Of('p').size(), 2u);
}

TEST_F(Rasterize, ScanlineMaskTwoSkipsEvenRows)
{
    // Covers rows 6 and 7. Row 6 is even and skipped, and its pixels are not counted either.
    RecordedDraw d(3, {V(0, 6), V(5, 8)});
    d.data.scanmsk = 2;
    Draw(d);
    using S = std::tuple<int, int, int>;
    EXPECT_EQ(Spans(), (std::vector<S>{S{0, 7, 5}}));
    EXPECT_EQ(pixels, 5u);
}

TEST_F(Rasterize, AWorkerVisitsOnlyTheRowsOfItsBands)
{
    // So large that every row of the scissor gets a span, and a row missing from the set can only
    // come from the choice of bands.
    RecordedDraw d(2, {V(0, 0), V(4000, 0), V(0, 4000)});
    d.Scissor(0, 0, 640, 448);
    Draw(d, 1, 4);
    std::set<int> rows;
    for (const auto& [l, t, n] : Spans())
        rows.insert(t);
    std::set<int> expected;
    // Worker 1 of 4 owns bands 1, 5, 9 and so on up to 25. The last one ends at row 415, so the
    // inner loop never passes the scissor's bottom.
    for (int band = 1; band * 16 < 448; band += 4)
        for (int y = band * 16; y < band * 16 + 16; y++)
            expected.insert(y);
    EXPECT_EQ(rows, expected);
    // Checks the rule with plain numbers: bands 1 and 5 are rows 16 to 31 and 80 to 95, and row 32
    // belongs to the next worker.
    EXPECT_TRUE(rows.count(16) && rows.count(31) && rows.count(80) && rows.count(95) && !rows.count(32));
}

TEST_F(Rasterize, SpriteTakesEachCornerFromItsSmallerVertex)
{
    // The smaller x is in the second vertex and the smaller y in the first, so the top left corner
    // mixes the two: s comes from b and t from a.
    GSVertexSW a = V(10, 5), b = V(2, 20);
    a.t.f[0] = 100, a.t.f[1] = 200, b.t.f[0] = 1, b.t.f[1] = 2;
    b.c.f[0] = 4096;
    a.c.f[0] = 128;
    RecordedDraw d(3, {a, b});
    Draw(d);
    const auto spans = Recorder().Of('s');
    ASSERT_EQ(spans.size(), 15u);
    EXPECT_EQ(spans[0].left, 2);
    EXPECT_EQ(spans[0].top, 5);
    EXPECT_EQ(spans[0].pixels, 8);
    EXPECT_EQ(spans[0].scan.p.f[0], 2.0f);
    EXPECT_EQ(spans[0].scan.p.f[1], 5.0f);
    EXPECT_EQ(spans[0].scan.t.f[0], 1.0f);    // s of V1
    EXPECT_EQ(spans[0].scan.t.f[1], 200.0f);  // t of V0
    // The colour is that of the second vertex, whichever corner it sits at.
    EXPECT_EQ(spans[0].scan.c.f[0], 4096.0f);
    // t goes from 200 to 2 over 15 rows, a step of -13.2, so the second row has 186.8.
    EXPECT_FLOAT_EQ(spans[1].scan.t.f[1], 200.0f + (2.0f - 200.0f) / 15);
}

TEST_F(Rasterize, AFlatSpriteOnADitheredSixteenBitFrameGoesPixelByPixel)
{
    // Untextured, unblended, no tests: a fill but for the dither, which the
    // GS applies to every pixel of a 16-bit frame.
    GSScanlineKey key{};
    key.prim = 3;
    key.tfx = 4;
    key.fwrite = 1;
    key.fpsm = 2;
    key.dthe = 1;
    RecordedDraw d(3, {V(2, 5), V(10, 20)});
    // Replaces the whole key that RecordedDraw set up, so nothing but the fields above is switched
    // on.
    d.data.scanlineParams.key = key;
    Draw(d);
    // One span for each of rows 5 to 19 shows that the sprite was walked row by row.
    EXPECT_EQ(Recorder().Of('s').size(), 15u);
    EXPECT_EQ(pixels, 8u * 15u);
}

struct LineCase {
    const char* name;
    float x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
};

// A pixel is drawn when the line leaves its diamond, the points whose distances in x and y add up
// to less than half a pixel. An end at (4.4, 0.2) gives 0.4 + 0.2 = 0.6, outside, so pixel 4 is
// drawn. An end at (8, 3.3) gives 0.3, inside, so pixel 8 is not. A start at (2.3, 3.3) gives 0.6,
// already past the diamond of pixel 2.
TEST_F(Rasterize, LinesFollowTheDiamondRule)
{
    const LineCase cases[] = {
        {"horizontal", 2.5f, 3, 6.5f, 3, {{3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"end on a centre", 0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"end outside its diamond", 0, 0, 4.4f, 0.2f, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"start outside its diamond", 2.3f, 3.3f, 8, 3.3f, {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
        {"zero length", 5.3f, 5.3f, 5.3f, 5.3f, {}},
        {"zero length on a centre", 5, 5, 5, 5, {}},
    };
    for (const LineCase& c : cases) {
        Recorder().calls.clear();
        RecordedDraw d(1, {V(c.x0, c.y0), V(c.x1, c.y1)});
        Draw(d);
        std::vector<std::pair<int, int>> got;
        for (const auto& [l, t, n] : Spans())
            got.emplace_back(l, t);
        EXPECT_EQ(got, c.pixels) << c.name;
    }
}

// Each column yields two entries, the pixel and its neighbour one row down, whose coverages add up
// to 65535. The line lies exactly on row 2, so the neighbour gets 0. Column 3, where the line
// ends, is left out.
TEST_F(Rasterize, AntiAliasedLineSplitsCoverageWithItsNeighbour)
{
    RecordedDraw d(1, {V(0, 2), V(3, 2)}, true);
    Draw(d);
    using E = std::tuple<int, int, int>;
    EXPECT_EQ(Edges(), (std::vector<E>{E{0, 2, 65535}, E{0, 3, 0}, E{1, 2, 65535}, E{1, 3, 0}, E{2, 2, 65535},
                                       E{2, 3, 0}}));
}

TEST_F(Rasterize, WalkerEntriesAreClampedToTheirFormats)
{
    for (uint32_t zpsm : {0u, 1u}) {
        Recorder().calls.clear();
        GSVertexSW a = V(0, 0), b = V(3, 0);
        // 5e9 exceeds 32 bits. Format 0 must clamp it to 2^32 - 1 and format 1 to 2^24 - 1. The
        // colour and t.f[3] values of 40000 are held to 32640, which is 255 * 128.
        a.p.d[1] = b.p.d[1] = 5e9;
        for (int i = 0; i < 4; i++)
            a.c.f[i] = b.c.f[i] = 40000;
        a.t.f[3] = b.t.f[3] = 40000;
        RecordedDraw d(1, {a, b});
        d.data.scanlineParams.key.zpsm = zpsm;
        Draw(d);
        const auto spans = Recorder().Of('s');
        ASSERT_EQ(spans.size(), 3u);
        EXPECT_EQ(spans[0].scan.p.d[1], zpsm == 0 ? 4294967295.0 : 16777215.0);
        EXPECT_EQ(spans[0].scan.c.f[2], 32640.0f);
        EXPECT_EQ(spans[0].scan.t.f[3], 32640.0f);
    }
}

// Direct walks of one edge, with the other two edge functions always positive
// unless a case says otherwise.
class EdgeWalk : public Rasterize {
protected:
    // Calls one edge walker directly and returns x, y and coverage of what it left in the edge
    // buffer. Nothing draws the buffer here, so the edge must be short enough not to fill it.
    std::vector<std::tuple<int, int, int>> Walk(GSVertexSW a, GSVertexSW b, int bias,
                                                GSEdgeFunction other = {0, 0, 1})
    {
        GSRasterizer r(nullptr, 0, 1);
        const int32_t s[4] = {0, 0, 2048, 2048};
        // Draw is bypassed, so the scissor has to be set by hand.
        std::memcpy(r.m_scissor, s, sizeof(s));
        GSVertexSW d = V(b.p.f[0] - a.p.f[0], b.p.f[1] - a.p.f[1]);
        const float dx = d.p.f[0], dy = d.p.f[1];
        const bool xMajor = std::fabs(dx) >= std::fabs(dy);
        const int side = bias ^ (xMajor && dy != 0 && ((dx >= 0) == (dy >= 0)));
        // The walker is picked by five bits: steepness, the signs of dx and dy, bias and side. For
        // (0, 0) to (4, 8) the edge is y-major with both signs positive, so bias 0 gives 8 + 4 =
        // 12 and bias 1 gives 8 + 4 + 2 + 1 = 15.
        const int i = 16 * xMajor + 8 * (dx >= 0) + 4 * (dy >= 0) + 2 * bias + side;
        (r.*GSRasterizer::RasterizeEdgeTable[i])(a, b, d, other, GSEdgeFunction{0, 0, 1});
        std::vector<std::tuple<int, int, int>> out;
        for (int k = 0; k < r.m_edge.count; k++)
            out.emplace_back(r.m_edge.buff[k].edgeData.i[1], r.m_edge.buff[k].edgeData.i[2],
                             r.m_edge.buff[k].p.i[0]);
        return out;
    }
};

TEST_F(EdgeWalk, ThroughAPixelCentreBiasPicksThePixelOrItsOutwardNeighbour)
{
    // (1, 2) lies on the edge from (0, 0) to (4, 8).
    const auto bias0 = Walk(V(0, 0), V(4, 8), 0);
    const auto bias1 = Walk(V(0, 0), V(4, 8), 1);
    EXPECT_NE(std::find(bias0.begin(), bias0.end(), std::make_tuple(1, 2, 65535)), bias0.end());
    EXPECT_NE(std::find(bias1.begin(), bias1.end(), std::make_tuple(0, 2, 0)), bias1.end());
    for (const auto& [x, y, c] : bias1)
        EXPECT_NE(std::make_pair(x, y), std::make_pair(1, 2));
}

TEST_F(EdgeWalk, PixelsBeyondACornerAreNotEmitted)
{
    const auto all = Walk(V(0, 0), V(4, 8), 0);
    // The function is 0 * x - y + 4, positive up to row 3 and exactly 0 on row 4, which must
    // already be left out.
    const auto cut = Walk(V(0, 0), V(4, 8), 0, GSEdgeFunction{0, -1, 4});  // rows below 4 only
    ASSERT_FALSE(all.empty());
    size_t below = 0;
    for (const auto& [x, y, c] : all)
        below += y < 4;
    EXPECT_EQ(cut.size(), below);
    for (const auto& [x, y, c] : cut)
        EXPECT_LT(y, 4);
}

// Past 2048 entries the buffer is drawn early: the same calls in the same order
// as with a buffer that never fills.
TEST_F(Rasterize, AFullEdgeBufferIsDrawnEarlyWithTheSameResult)
{
    const std::vector<std::vector<GSVertexSW>> draws = {
        {V(0, 10), V(2000, 10.5f)},                         // 4000 anti-aliased line entries
        {V(1000.3f, 0.2f), V(2047.7f, 2047.1f), V(0.6f, 2040.9f)},  // three long edges
    };
    for (const auto& v : draws) {
        // Two vertices make a line, three a triangle.
        const uint32_t prim = v.size() == 2 ? 1 : 2;
        Recorder().calls.clear();
        RecordedDraw bounded(prim, v, true);
        Draw(bounded);
        const std::vector<Call> withLimit = Recorder().calls;
        Recorder().calls.clear();
        RecordedDraw unbounded(prim, v, true);
        // Room for 65,536 entries, so this run never has to draw the buffer early.
        Draw(unbounded, 0, 1, 1 << 16);
        // Proves that the draw exceeds the normal capacity; otherwise both runs would take the
        // same path and the comparison would show nothing.
        EXPECT_GT(Recorder().Of('e').size(), 2048u);
        EXPECT_TRUE(withLimit == Recorder().calls) << prim;
    }
}

// Triangles of a mesh over an integer rectangle with shared, jittered inner
// vertices cover each pixel of the rectangle exactly once.
TEST_F(Rasterize, MeshesSharingEdgesDrawEveryPixelOnce)
{
    std::mt19937 rng(68);
    for (int round = 0; round < 8; round++) {
        Recorder().calls.clear();
        const int cols = 6, rows = 5, cell = 24;
        std::vector<GSVertexSW> v;
        std::uniform_int_distribution<int> jitter(-100, 100);
        for (int j = 0; j <= rows; j++)
            for (int i = 0; i <= cols; i++) {
                // Only inner vertices move, by at most 100 / 16 = 6.25 pixels each way, so the
                // outline remains exactly 144 by 120 pixels. Neighbours in a row stay at least 24
                // - 12.5 = 11.5 pixels apart in x.
                const bool inner = i > 0 && i < cols && j > 0 && j < rows;
                const float x = static_cast<float>(i * cell) + (inner ? jitter(rng) / 16.0f : 0);
                const float y = static_cast<float>(j * cell) + (inner ? jitter(rng) / 16.0f : 0);
                v.push_back(V(x, y));
            }
        RecordedDraw d(2, v);
        for (int j = 0; j < rows; j++)
            for (int i = 0; i < cols; i++) {
                // Corners of the cell: a and b on top, c and e below. A row has cols + 1 = 7
                // vertices, so cell i = 1, j = 2 uses 15, 16, 22 and 23.
                const uint16_t a = static_cast<uint16_t>(j * (cols + 1) + i), b = a + 1;
                const uint16_t c = static_cast<uint16_t>(a + cols + 1), e = c + 1;
                // Chooses at random which diagonal splits the cell, a to e or b to c, so shared
                // edges of both directions are covered.
                const bool flip = rng() & 1;
                const std::vector<uint16_t> t =
                    flip ? std::vector<uint16_t>{a, b, e, a, e, c} : std::vector<uint16_t>{a, b, c, b, e, c};
                d.indices.insert(d.indices.end(), t.begin(), t.end());
            }
        // Taken only after the last insert, because a growing vector moves its storage and would
        // leave the pointer dangling.
        d.data.indices = d.indices.data();
        d.data.indexCount = static_cast<int32_t>(d.indices.size());
        Draw(d);
        std::map<std::pair<int, int>, int> hits;
        for (const auto& [l, t, n] : Spans())
            for (int x = l; x < l + n; x++)
                hits[{x, t}]++;
        // The map holds distinct pixels, so a gap lowers this count below 144 * 120 = 17280. An
        // overlap does not change it and is caught by the hit counts below.
        EXPECT_EQ(hits.size(), static_cast<size_t>(cols * cell * rows * cell)) << round;
        for (const auto& [p, n] : hits) {
            EXPECT_EQ(n, 1) << p.first << "," << p.second;
            // Needed along with the total, since a pixel outside the rectangle could otherwise
            // make up for a gap inside.
            EXPECT_TRUE(p.first >= 0 && p.first < cols * cell && p.second >= 0 && p.second < rows * cell);
        }
    }
}

} // namespace
