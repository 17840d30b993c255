// The overlap walk and the draw lists of a queued draw.
#include "GSActiveConfig.h"
#include "GSDrawAnalysisSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <cmath>
#include <random>
#include <set>

using namespace gsanalysis;

namespace {

std::vector<uint32_t> DrawList(AnalysisRenderer& gs, uint8_t* result = nullptr)
{
    gs.drawLists.clear();
    gs.primitiveBoxes.clear();
    const uint8_t r = gs.FindOverlappingPrimitives(true, true, 1.0f, nullptr);
    if (result)
        *result = r;
    return gs.drawLists;
}

// Both boxes of one shape, as the walk sees them (half-open, 12.4 units).
struct RefShape {
    int64_t b[4], r[4];
};
RefShape MakeShape(std::vector<GSDrawVertex> pts, bool sprite, bool widen, bool line = false, bool point = false)
{
    RefShape s{{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN}};
    for (auto& p : pts) {
        s.b[0] = std::min<int64_t>(s.b[0], p.X), s.b[1] = std::min<int64_t>(s.b[1], p.Y);
        s.b[2] = std::max<int64_t>(s.b[2], p.X), s.b[3] = std::max<int64_t>(s.b[3], p.Y);
    }
    if (sprite) {
        s.r[0] = s.b[0] + s.b[1], s.r[1] = s.b[0] - s.b[3], s.r[2] = s.b[2] + s.b[3], s.r[3] = s.b[2] - s.b[1];
    } else {
        for (auto& p : pts) {
            const int64_t u = p.X + p.Y, w = p.X - p.Y;
            s.r[0] = std::min(s.r[0], u), s.r[1] = std::min(s.r[1], w);
            s.r[2] = std::max(s.r[2], u), s.r[3] = std::max(s.r[3], w);
        }
    }
    if (line || point) {
        // A point reaches half a pixel either way, its rotated box a pixel;
        // a line a pixel across and half along, its rotated box a pixel and
        // a half (AA1 with coverage: one more across), and a unit more for
        // the half-open boxes.
        const int64_t box = point ? 8 : widen ? 33 : 17, rotated = point ? 16 : widen ? 41 : 25;
        s.b[0] -= box, s.b[1] -= box, s.b[2] += box, s.b[3] += box;
        s.r[0] -= rotated, s.r[1] -= rotated, s.r[2] += rotated, s.r[3] += rotated;
        return s;
    }
    for (int64_t* q : {s.b, s.r}) {
        if (widen)
            q[0]--, q[1]--, q[2]++, q[3]++;
        if (q[2] == q[0])
            q[2]++;
        if (q[3] == q[1])
            q[3]++;
    }
    return s;
}
bool Hit(const int64_t* a, const int64_t* b)
{
    return std::min(a[2], b[2]) > std::max(a[0], b[0]) && std::min(a[3], b[3]) > std::max(a[1], b[1]);
}
bool Hit(const RefShape& a, const RefShape& b) { return Hit(a.b, b.b) && Hit(a.r, b.r); }

// Batches cut where a shape meets a shape of its batch (the draws below are
// short enough for the walk to try each).
std::vector<uint32_t> ReferenceBatches(const std::vector<RefShape>& shapes)
{
    std::vector<uint32_t> out;
    std::vector<RefShape> batch;
    for (const RefShape& s : shapes) {
        if (std::any_of(batch.begin(), batch.end(), [&](const RefShape& m) { return Hit(s, m); })) {
            out.push_back(static_cast<uint32_t>(batch.size()));
            batch.clear();
        }
        batch.push_back(s);
    }
    if (!batch.empty())
        out.push_back(static_cast<uint32_t>(batch.size()));
    return out;
}

// Batches cut where a shape meets the boxes around all of its batch, as the
// walk once did: never fewer than where shapes meet.
std::vector<uint32_t> UnionBatches(const std::vector<RefShape>& shapes)
{
    std::vector<uint32_t> out;
    RefShape all{};
    for (const RefShape& s : shapes) {
        if (out.empty() || Hit(s, all)) {
            out.push_back(0);
            all = s;
        }
        for (int k = 0; k < 2; k++) {
            all.b[k] = std::min(all.b[k], s.b[k]), all.b[k + 2] = std::max(all.b[k + 2], s.b[k + 2]);
            all.r[k] = std::min(all.r[k], s.r[k]), all.r[k + 2] = std::max(all.r[k + 2], s.r[k + 2]);
        }
        out.back()++;
    }
    return out;
}

}  // namespace

TEST(GSOverlap, SmallCases)
{
    AnalysisRenderer gs;
    uint8_t r;
    gs.Queue(GS_POINTLIST, {}, {});
    uint32_t limit = 5;
    EXPECT_EQ(gs.FindOverlappingPrimitives(false, false, 1.0f, &limit), 2);
    EXPECT_EQ(limit, 0u);

    gs.Queue(GS_POINTLIST, {Pixel(3, 3), Pixel(3, 3)}, {0, 1});
    EXPECT_EQ(DrawList(gs, &r), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(r, 1);

    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(8, 8), Pixel(8, 0), Pixel(16, 8)}, Sequence(4));
    EXPECT_EQ(DrawList(gs, &r), (std::vector<uint32_t>{2}));
    EXPECT_EQ(r, 2);
    EXPECT_EQ(gs.ClassifyPrimitiveOverlap(false), 2);
    gs.coverage = true;
    EXPECT_EQ(DrawList(gs, &r), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(gs.ClassifyPrimitiveOverlap(false), 1);
    gs.coverage = false;

    // Points a sixteenth apart land on one pixel; three are three points.
    gs.Queue(GS_POINTLIST, {Vertex(0xA5, 0xA5), Vertex(0xA4, 0xA4), Vertex(0x9D, 0x9D)}, Sequence(3));
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_NE(gs.ClassifyPrimitiveOverlap(false), 2);
    // Points a pixel apart do not.
    gs.Queue(GS_POINTLIST, {Pixel(3, 3), Pixel(4, 3), Pixel(4, 4)}, Sequence(3));
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{3}));

    // Lines crossing in an X, and two parallel diagonals whose boxes overlap.
    gs.Queue(GS_LINELIST, {Pixel(0, 0), Pixel(8, 8), Pixel(0, 8), Pixel(8, 0)}, Sequence(4));
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{1, 1}));
    gs.Queue(GS_LINELIST, {Pixel(0, 0), Pixel(8, 8), Pixel(4, 0), Pixel(12, 8)}, Sequence(4));
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{2}));

    // Box of 12.4 corners (16, 16)-(32, 32): pixels (0, 0, 3, 3); scaled by 2.
    gs.Queue(GS_SPRITE, {Vertex(16, 16), Vertex(32, 32)}, {0, 1});
    DrawList(gs);
    ASSERT_EQ(gs.primitiveBoxes.size(), 1u);
    EXPECT_EQ(gs.primitiveBoxes[0].x0, 0);
    EXPECT_EQ(gs.primitiveBoxes[0].y1, 3);
    gs.primitiveBoxes.clear();
    gs.FindOverlappingPrimitives(false, true, 2.0f, nullptr);
    EXPECT_EQ(gs.primitiveBoxes[0].x0, 1);
    EXPECT_EQ(gs.primitiveBoxes[0].x1, 5);
    // XYOFFSET moves the box; a huge scale still gives a box.
    gs.env.ctxt[0].xyOffset[0] = gs.env.ctxt[0].xyOffset[2] = 16;
    gs.primitiveBoxes.clear();
    gs.FindOverlappingPrimitives(false, true, 1e30f, nullptr);
    ASSERT_EQ(gs.primitiveBoxes.size(), 1u);
    gs.env.ctxt[0].xyOffset[0] = gs.env.ctxt[0].xyOffset[2] = 0;

    // Batch limit 1.
    gs.Queue(GS_POINTLIST, {Pixel(3, 3), Pixel(3, 3), Pixel(3, 3)}, Sequence(3));
    limit = 1;
    EXPECT_EQ(gs.FindOverlappingPrimitives(false, false, 1.0f, &limit), 1);
    EXPECT_EQ(limit, 1u);
    limit = 10;
    EXPECT_EQ(gs.FindOverlappingPrimitives(false, false, 1.0f, &limit), 1);
    EXPECT_EQ(limit, 3u);
    EXPECT_EQ(gs.FindOverlappingPrimitives(false, false, 1.0f, nullptr), 1);

    // Three vertices: no overlap whatever the class; an unknown class: 0.
    gs.Queue(GS_TRIANGLELIST, {Pixel(0, 0), Pixel(8, 0), Pixel(0, 8)}, {0, 1, 2});
    EXPECT_EQ(gs.ClassifyPrimitiveOverlap(false), 2);
    gs.vertexTrace.primClass = GS_NO_CLASS;
    EXPECT_EQ(gs.FindOverlappingPrimitives(true, true, 1.0f, nullptr), 0);
}

// Shapes that meet or keep apart. Each is tried against every shape of its
// batch: shapes apart from each of them stay in it, though they lie inside
// the box around them all; edges and corners that touch share no pixel.
TEST(GSOverlap, ShapesMeetOnlyWhereTheyTouchAShapeOfTheBatch)
{
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<GSDrawVertex> v;
        bool coverage;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"sprites apart inside their box", GS_SPRITE,
         {Pixel(0, 0), Pixel(24, 8), Pixel(0, 32), Pixel(24, 40), Pixel(4, 16), Pixel(20, 24)}, false, {3}},
        {"sprites sharing edges", GS_SPRITE,
         {Pixel(0, 0), Pixel(8, 8), Pixel(8, 0), Pixel(16, 8), Pixel(0, 8), Pixel(8, 16), Pixel(8, 8), Pixel(16, 16)},
         false, {4}},
        {"sprites sharing a corner", GS_SPRITE, {Pixel(0, 0), Pixel(8, 8), Pixel(8, 8), Pixel(16, 16)}, false, {2}},
        // Their boxes share a sixteenth, though no pixel centre: the boxes
        // cut where no pixel is drawn twice.
        {"sprites a sixteenth over, split by their boxes alone", GS_SPRITE,
         {Pixel(0, 0), Pixel(8, 8), Vertex(127, 0), Pixel(16, 8)}, false, {1, 1}},
        {"sprite meeting the first of two", GS_SPRITE,
         {Pixel(0, 0), Pixel(8, 8), Pixel(16, 16), Pixel(24, 24), Pixel(4, 4), Pixel(6, 6), Pixel(20, 0),
          Pixel(24, 4)},
         false, {2, 2}},
        // The second batch holds two shapes; the slot after them still has
        // the first batch's third, which the last sprite meets.
        {"sprite meeting a shape of the batch before", GS_SPRITE,
         {Pixel(0, 0), Pixel(8, 8), Pixel(16, 0), Pixel(24, 8), Pixel(32, 0), Pixel(40, 8), Pixel(2, 2), Pixel(4, 4),
          Pixel(40, 10), Pixel(42, 12), Pixel(34, 2), Pixel(36, 4)},
         false, {3, 3}},
        {"sprites sharing edges, with coverage", GS_SPRITE,
         {Pixel(0, 0), Pixel(8, 8), Pixel(8, 0), Pixel(16, 8), Pixel(0, 8), Pixel(8, 16), Pixel(8, 8), Pixel(16, 16)},
         true, {1, 1, 1, 1}},
        {"triangles apart in a row", GS_TRIANGLELIST,
         {Pixel(0, 0), Pixel(8, 0), Pixel(0, 8), Pixel(32, 0), Pixel(40, 0), Pixel(32, 8), Pixel(16, 0), Pixel(24, 0),
          Pixel(16, 8)},
         false, {3}},
        {"triangles sharing an edge", GS_TRIANGLELIST,
         {Pixel(0, 0), Pixel(8, 0), Pixel(0, 8), Pixel(32, 0), Pixel(40, 0), Pixel(32, 8), Pixel(8, 0), Pixel(0, 8),
          Pixel(16, 16)},
         false, {3}},
        {"points apart in a row", GS_POINTLIST, {Pixel(0, 0), Pixel(4, 0), Pixel(2, 0), Pixel(2, 0)}, false, {3, 1}},
        {"lines apart in a column", GS_LINELIST,
         {Pixel(0, 0), Pixel(8, 0), Pixel(0, 8), Pixel(8, 8), Pixel(0, 4), Pixel(8, 4)}, false, {3}},
        // Past the shapes tried one by one, the earliest are tried as one box.
        {"sprite meeting the first of a long row", GS_SPRITE,
         [] {
             std::vector<GSDrawVertex> row;
             for (int i = 0; i < 40; i++)
                 row.insert(row.end(), {Pixel(8 * i, 0), Pixel(8 * i + 8, 8)});
             row.insert(row.end(), {Pixel(2, 2), Pixel(4, 4)});
             return row;
         }(),
         false, {40, 1}},
    };
    for (const Case& c : cases) {
        AnalysisRenderer gs;
        gs.coverage = c.coverage;
        gs.Queue(c.type, c.v, Sequence(c.v.size()));
        EXPECT_EQ(DrawList(gs), c.want) << c.name;
        if (c.type == GS_SPRITE) {
            EXPECT_EQ(gs.ClassifyPrimitiveOverlap(false), c.want.size() == 1 ? 2 : 1) << c.name;
        }
    }
}

TEST(GSOverlap, TriangleShapes)
{
    AnalysisRenderer gs;
    // A convex quad as a 2-triangle strip is one shape; folded back it is two.
    gs.Queue(GS_TRIANGLESTRIP, {Pixel(0, 0), Pixel(0, 8), Pixel(8, 0), Pixel(9, 9)}, {0, 1, 2, 1, 2, 3});
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{2}));
    gs.Queue(GS_TRIANGLESTRIP, {Pixel(0, 0), Pixel(0, 8), Pixel(8, 0), Pixel(2, 2)}, {0, 1, 2, 1, 2, 3});
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{1, 1}));
    // A fan around a centre.
    gs.Queue(GS_TRIANGLEFAN, {Pixel(20, 20), Pixel(30, 22), Pixel(22, 30), Pixel(10, 24), Pixel(14, 11)},
             {0, 1, 2, 0, 2, 3, 0, 3, 4});
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{3}));
    // Without the detectors the fan's triangles are cut apart.
    ActiveGSConfig.setOption(GSOptionNoTriangleShapes, true);
    EXPECT_GT(DrawList(gs).size(), 1u);
    ActiveGSConfig.setOption(GSOptionNoTriangleShapes, false);
    // A fan folding back over itself stops at the fold.
    gs.Queue(GS_TRIANGLEFAN, {Pixel(20, 20), Pixel(30, 22), Pixel(22, 30), Pixel(28, 25)}, {0, 1, 2, 0, 2, 3});
    EXPECT_EQ(DrawList(gs).size(), 2u);
    // A fan that winds on past a full turn round its centre: each triangle
    // lies past the edge it shares with the one before, but the third
    // covers part of the first (the first two alone sweep 353 degrees).
    gs.Queue(GS_TRIANGLEFAN, {Pixel(47, 92), Pixel(97, 52), Pixel(0, 134), Pixel(133, 4), Pixel(59, 112)},
             {0, 1, 2, 0, 2, 3, 0, 3, 4});
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{2, 1}));
    // The cached quad answer takes the whole draw as one batch.
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    AddRect(v, idx, 0, 0, 8, 8);
    gs.Queue(GS_TRIANGLELIST, v, idx);
    gs.pairTestsComputed[0] = 1;
    gs.pairTestResults[0] = 1;
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{2}));
    ASSERT_EQ(gs.primitiveBoxes.size(), 1u);
    EXPECT_EQ(gs.primitiveBoxes[0].x0, -1);
    EXPECT_EQ(gs.primitiveBoxes[0].x1, 9);
    EXPECT_EQ(gs.ClassifyPrimitiveOverlap(false), 2);
    gs.coverage = true;
    EXPECT_EQ(gs.ClassifyPrimitiveOverlap(false), 0);
}

namespace {

// A grid of rows x cols cells drawn as one triangle strip per row; a reversed
// row runs right to left.
// Rows are skewed so that single triangles of one cell overlap as boxes.
void QueueGrid(AnalysisRenderer& gs, int rows, int cols, bool reverseOddRows)
{
    std::vector<GSDrawVertex> v;
    for (int y = 0; y <= rows; y++)
        for (int x = 0; x <= cols; x++)
            v.push_back(Pixel(x * 8 + y * 3, y * 8));
    auto at = [&](int x, int y) { return static_cast<uint16_t>(y * (cols + 1) + x); };
    std::vector<uint16_t> idx;
    for (int y = 0; y < rows; y++) {
        std::vector<uint16_t> strip;
        const bool rev = reverseOddRows && (y & 1);
        for (int k = 0; k <= cols; k++) {
            const int x = rev ? cols - k : k;
            strip.push_back(rev ? at(x, y + 1) : at(x, y));
            strip.push_back(rev ? at(x, y) : at(x, y + 1));
        }
        for (size_t t = 0; t + 2 < strip.size(); t++)
            idx.insert(idx.end(), {strip[t], strip[t + 1], strip[t + 2]});
    }
    gs.Queue(GS_TRIANGLELIST, v, idx);
}

}  // namespace

TEST(GSOverlap, StripChains)
{
    AnalysisRenderer gs;
    QueueGrid(gs, 4, 3, false);
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{24}));
    QueueGrid(gs, 4, 3, true);
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{24}));
    ActiveGSConfig.setOption(GSOptionNoTriangleShapes, true);
    EXPECT_GT(DrawList(gs).size(), 4u);
    ActiveGSConfig.setOption(GSOptionNoTriangleShapes, false);
    // The same grid drawn twice overlaps itself once.
    QueueGrid(gs, 2, 2, false);
    const uint32_t n = gs.indexQueue->count;
    std::copy(gs.indexQueue->buffer, gs.indexQueue->buffer + n, gs.indexQueue->buffer + n);
    gs.indexQueue->count = 2 * n;
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{8, 8}));
}

// Up to 20 shapes in a small square, the walk cuts where the reference does.
// Then up to 100 small ones spread wide, whose batches outgrow the shapes the
// walk tries one by one: there it may cut where no shapes meet, but never
// less often than they meet nor more often than the walk that tried the box
// around the whole batch.
TEST(GSOverlap, RandomDrawsMatchTheReference)
{
    std::mt19937 rng(33);
    for (int round = 0; round < 450; round++) {
        AnalysisRenderer gs;
        const uint32_t type = std::array<uint32_t, 3>{GS_POINTLIST, GS_LINELIST, GS_SPRITE}[round % 3];
        gs.coverage = (round / 3) % 2;
        const bool many = round >= 300;
        const uint32_t prims = many ? 33 + rng() % 68 : 1 + rng() % 20;
        const uint32_t per = type == GS_POINTLIST ? 1 : 2;
        std::vector<GSDrawVertex> v;
        std::vector<RefShape> shapes;
        for (uint32_t p = 0; p < prims; p++) {
            std::vector<GSDrawVertex> pts;
            for (uint32_t k = 0; k < per; k++) {
                const uint16_t y = static_cast<uint16_t>(rng() % 1024);  // y before x, as the seeds were first drawn
                const uint16_t x = static_cast<uint16_t>(rng() % 1024);
                // The long draws: in a square 256 pixels a side, each shape
                // within 8 pixels of its first vertex.
                if (!many)
                    pts.push_back(Vertex(x, y));
                else if (k == 0)
                    pts.push_back(Vertex(static_cast<uint16_t>(x * 4), static_cast<uint16_t>(y * 4)));
                else
                    pts.push_back(Vertex(static_cast<uint16_t>(pts[0].X + x % 128),
                                         static_cast<uint16_t>(pts[0].Y + y % 128)));
            }
            v.insert(v.end(), pts.begin(), pts.end());
            shapes.push_back(
                MakeShape(pts, type == GS_SPRITE, gs.coverage, type == GS_LINELIST, type == GS_POINTLIST));
        }
        gs.Queue(type, v, Sequence(v.size()));
        const std::vector<uint32_t> want = ReferenceBatches(shapes);
        const std::vector<uint32_t> got = DrawList(gs);
        if (!many) {
            ASSERT_EQ(got, want) << round;
        } else {
            EXPECT_GE(got.size(), want.size()) << round;
            EXPECT_LE(got.size(), UnionBatches(shapes).size()) << round;
        }
        ASSERT_EQ(gs.primitiveBoxes.size(), got.size());
        size_t first = 0;
        for (size_t b = 0; b < got.size(); b++) {
            for (size_t i = first; i < first + got[b]; i++) {
                for (size_t j = first; j < i; j++)
                    EXPECT_FALSE(Hit(shapes[i], shapes[j])) << round;
                const GSRect& box = gs.primitiveBoxes[b];
                EXPECT_LE(box.x0 * 16, shapes[i].b[0]);
                EXPECT_LE(box.y0 * 16, shapes[i].b[1]);
                EXPECT_GE(box.x1 * 16, shapes[i].b[2]);
                EXPECT_GE(box.y1 * 16, shapes[i].b[3]);
            }
            first += got[b];
        }
        EXPECT_EQ(first, shapes.size()) << round;
        uint32_t limit = 1000;
        gs.FindOverlappingPrimitives(false, false, 1.0f, &limit);
        EXPECT_EQ(limit, got.size());
        EXPECT_EQ(gs.FindOverlappingPrimitives(false, false, 1.0f, nullptr), got.size() > 1 ? 1 : 2);
    }
}

namespace {

int64_t Cross(const GSDrawVertex& p, const GSDrawVertex& q, const GSDrawVertex& v)
{
    return (int64_t{q.X} - p.X) * (int64_t{v.Y} - p.Y) - (int64_t{q.Y} - p.Y) * (int64_t{v.X} - p.X);
}

// The open interiors of two triangles meet: no edge of either has the other
// wholly on its outer side (edges that touch do not count).
bool InteriorsMeet(const GSDrawVertex* a, const GSDrawVertex* b)
{
    for (const auto& [t, o] : {std::pair{a, b}, std::pair{b, a}})
        for (int e = 0; e < 3; e++) {
            const GSDrawVertex &p = t[e], &q = t[(e + 1) % 3];
            const int64_t inside = Cross(p, q, t[(e + 2) % 3]);
            bool outside = true;
            for (int k = 0; k < 3; k++)
                outside = outside && (inside > 0 ? Cross(p, q, o[k]) <= 0 : Cross(p, q, o[k]) >= 0);
            if (outside)
                return false;
        }
    return true;
}

// The triangle list queued, cut into batches: no two triangles of one batch
// whose interiors meet, and every triangle in a batch.
void ExpectBatchesOfTrianglesApart(AnalysisRenderer& gs, const std::vector<GSDrawVertex>& v,
                                   const std::vector<uint16_t>& idx, int round)
{
    gs.Queue(GS_TRIANGLELIST, v, idx);
    const std::vector<uint32_t> batches = DrawList(gs);
    size_t first = 0;
    for (const uint32_t count : batches) {
        for (size_t i = first; i < first + count; i++)
            for (size_t j = first; j < i; j++) {
                const GSDrawVertex a[3] = {v[idx[3 * i]], v[idx[3 * i + 1]], v[idx[3 * i + 2]]};
                const GSDrawVertex b[3] = {v[idx[3 * j]], v[idx[3 * j + 1]], v[idx[3 * j + 2]]};
                if (Cross(a[0], a[1], a[2]) == 0 || Cross(b[0], b[1], b[2]) == 0)
                    continue;
                EXPECT_FALSE(InteriorsMeet(a, b)) << "round " << round << ": triangles " << j << " and " << i;
            }
        first += count;
    }
    EXPECT_EQ(first, idx.size() / 3) << round;
}

}  // namespace

// Fans round a centre, drawn as triangle lists: no two triangles of one
// batch may cover the same pixels, however far the fan winds.
TEST(GSOverlap, RandomFansBatchOnlyTrianglesApart)
{
    std::mt19937 rng(8820);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 600; round++) {
        AnalysisRenderer gs;
        const int n = 4 + static_cast<int>(rng() % 10);
        std::vector<GSDrawVertex> v;
        const double cx = 512 + 200 * unit(rng), cy = 512 + 200 * unit(rng);
        // Each step turns by up to `step` radians: up to five turns in all.
        double angle = 6.3 * unit(rng);
        const double step = 0.3 + 2.0 * unit(rng);
        v.push_back(Vertex(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy)));
        for (int i = 1; i < n; i++) {
            angle += step * unit(rng);
            const double r = 100 + 300 * unit(rng);
            v.push_back(Vertex(static_cast<uint16_t>(cx + r * std::cos(angle)),
                               static_cast<uint16_t>(cy + r * std::sin(angle))));
        }
        std::vector<uint16_t> idx;
        for (int i = 0; i + 2 < n; i++)
            idx.insert(idx.end(), {0, static_cast<uint16_t>(i + 1),
                                   static_cast<uint16_t>(i + 2)});
        ExpectBatchesOfTrianglesApart(gs, v, idx, round);
    }
}

// Strips of random vertices, some folding back over themselves: no two
// triangles of one batch may cover the same pixels.
TEST(GSOverlap, RandomStripsBatchOnlyTrianglesApart)
{
    std::mt19937 rng(12500);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 600; round++) {
        AnalysisRenderer gs;
        const int n = 4 + static_cast<int>(rng() % 12);
        std::vector<GSDrawVertex> v;
        // A ribbon along a wandering line, its rails `width` apart, each
        // step turning by up to `turn` radians.
        double x = 600 + 200 * unit(rng), y = 600 + 200 * unit(rng), angle = 6.3 * unit(rng);
        const double turn = 3.0 * unit(rng), width = 20 + 300 * unit(rng);
        // A rail may wander below zero: truncate to an int and keep its low
        // 16 bits, the wrap these strips were first drawn with.
        auto wrapCoord = [](double c) { return static_cast<uint16_t>(static_cast<int32_t>(c)); };
        for (int i = 0; i < n; i++) {
            const double side = (i & 1 ? 0.5 : -0.5) * width * (0.5 + unit(rng));
            v.push_back(Vertex(wrapCoord(x - side * std::sin(angle)), wrapCoord(y + side * std::cos(angle))));
            if (i & 1) {
                angle += turn * (unit(rng) - 0.3);
                const double step = 30 + 150 * unit(rng);
                x += step * std::cos(angle), y += step * std::sin(angle);
            }
        }
        std::vector<uint16_t> idx;
        for (int i = 0; i + 2 < n; i++)
            idx.insert(idx.end(),
                       {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        ExpectBatchesOfTrianglesApart(gs, v, idx, round);
    }
}

namespace {

// A random strip draw for the batch-equivalence table: ribbons that wander,
// fold back and run past the strip search's bound, rows of a sheared grid
// that chain side by side, and ribbons on a coarse lattice full of repeated
// and collinear vertices; now and then a stray triangle breaks a strip.
void RandomStripDraw(std::mt19937& rng, int round, std::vector<GSDrawVertex>& v, std::vector<uint16_t>& idx)
{
    // From the generator's words alone: a library's distributions may differ.
    auto unit = [&rng] { return rng() * (1.0 / 4294967296.0); };
    auto clampCoord = [](double c) { return static_cast<uint16_t>(std::clamp(c, 0.0, 65535.0)); };
    const int kind = round % 3;
    if (kind == 1) {
        const int rows = 1 + static_cast<int>(rng() % 4), cols = 1 + static_cast<int>(rng() % 160);
        const int cell = 16 + static_cast<int>(rng() % 200), shear = static_cast<int>(rng() % 120) - 60;
        for (int y = 0; y <= rows; y++)
            for (int x = 0; x <= cols; x++)
                v.push_back(Vertex(clampCoord(8000 + x * cell + y * shear), clampCoord(8000 + y * cell)));
        auto at = [&](int x, int y) { return static_cast<uint16_t>(y * (cols + 1) + x); };
        for (int y = 0; y < rows; y++) {
            std::vector<uint16_t> s;
            const bool backwards = (rng() & 3) == 0;
            for (int k = 0; k <= cols; k++) {
                const int x = backwards ? cols - k : k;
                s.push_back(at(x, y)), s.push_back(at(x, y + 1));
            }
            for (size_t t = 0; t + 2 < s.size(); t++)
                idx.insert(idx.end(), {s[t], s[t + 1], s[t + 2]});
        }
        return;
    }
    const int n = 4 + static_cast<int>(rng() % 600);
    double x = 20000 + 2000 * unit(), y = 20000 + 2000 * unit(), angle = 6.3 * unit();
    const double turn = 3.0 * unit(), width = 10 + 300 * unit(), reach = 5 + 200 * unit();
    const int lattice = kind == 2 ? 64 + static_cast<int>(rng() % 128) : 1;
    for (int i = 0; i < n; i++) {
        const double side = (i & 1 ? 0.5 : -0.5) * width * (0.5 + unit());
        const double px = x - side * std::sin(angle), py = y + side * std::cos(angle);
        v.push_back(Vertex(clampCoord(std::round(px / lattice) * lattice), clampCoord(std::round(py / lattice) * lattice)));
        if (i & 1) {
            angle += turn * (unit() - 0.3);
            const double step = reach * unit();
            x += step * std::cos(angle), y += step * std::sin(angle);
        }
    }
    for (int i = 0; i + 2 < n; i++) {
        idx.insert(idx.end(), {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        if (rng() % 97 == 0)
            idx.insert(idx.end(), {static_cast<uint16_t>(rng() % n), static_cast<uint16_t>(rng() % n),
                                   static_cast<uint16_t>(rng() % n)});
    }
}

uint32_t BatchDigest(uint8_t result, const std::vector<uint32_t>& batches)
{
    uint32_t hash = 2166136261u;
    auto add = [&](uint32_t word) {
        for (int b = 0; b < 4; b++)
            hash = (hash ^ ((word >> (8 * b)) & 0xFF)) * 16777619u;
    };
    add(result);
    for (const uint32_t count : batches)
        add(count);
    return hash;
}

}  // namespace

// The digests of these draws' batch lists pin the walk as it stands, and no
// two triangles of a batch meet. They were first taken from the plain strip
// walk, which tried every earlier triangle of a strip in turn; when the walk
// came to try each shape of a batch rather than their union, 39 were taken
// again (38 draws in fewer batches, one in as many cut elsewhere, none in
// more). The vertices come from std::sin and std::cos through truncating
// casts: another maths library could shift one by a unit, and the digests
// would then no longer hold.
TEST(GSOverlap, RandomStripsKeepTheirBatches)
{
    static const uint32_t kDigests[] = {
        0x1DD1C694u, 0x45815F5Du, 0xED4DF6BEu, 0xBF57CAE4u, 0x724B9A47u, 0x01F7E243u,
        0x71A2FD7Au, 0x97552BEBu, 0x36187DFDu, 0xA60C38E2u, 0x0DA76033u, 0xED1BDFD7u,
        0xC1B8A7EEu, 0x4CD38A76u, 0x811895BFu, 0x7A760D45u, 0xF01900DDu, 0x10FFCE61u,
        0x85191510u, 0x9BE365F4u, 0x7C9284F9u, 0x2258963Du, 0x3FF97D3Du, 0x37581B16u,
        0x83330FB5u, 0xAD74B46Bu, 0x269BD777u, 0x93DA8EA3u, 0x2FD0550Au, 0xDDF1E00Eu,
        0x371FD814u, 0x76C1DDEDu, 0xA230CEA3u, 0xCB2AA949u, 0x1979BAA4u, 0xE702C9D1u,
        0xC80B5D79u, 0x750F8B57u, 0x82A90777u, 0x24F88256u, 0x4E1513BFu, 0x4C1DA792u,
        0xECFAA3BFu, 0x5E1F61F5u, 0xAE062BE4u, 0xDA83242Cu, 0x69061F00u, 0x8BC5FCDBu,
        0xFBC4483Eu, 0x278481DAu, 0x92D6B360u, 0xADF0B994u, 0x5C2C11C7u, 0xB532F1F1u,
        0xDBC89875u, 0xF332FE80u, 0xA56C7673u, 0x645AD788u, 0x70ED7224u, 0xBDEAC5B6u,
        0xF49DED00u, 0x940610F1u, 0x943A6DF7u, 0x1DC87F04u, 0xF3AD92CFu, 0xEE370AA2u,
        0xFCA8F7A9u, 0x64BFC629u, 0x71495FE6u, 0x58A37383u, 0xB038A57Bu, 0x5D6DE390u,
        0x8AA7B33Du, 0xB4C6DF84u, 0xE9A3EA18u, 0x49994945u, 0x15680979u, 0x1200E891u,
        0x59F960DBu, 0xF93574EFu, 0xF8264E84u, 0x98C86A35u, 0x759AB541u, 0x718FF7F5u,
        0x216B0498u, 0x5425B58Fu, 0xC0F4CC84u, 0x5518AAF3u, 0x03D6BB02u, 0xC632BA59u,
        0xA7DD9E4Bu, 0x5EF002D7u, 0x47FDCB08u, 0xF6D7B499u, 0x939792C4u, 0x43DE54FDu,
        0x4B0FF499u, 0x52E69680u, 0x271743DAu, 0xDCCD6330u, 0x16DB9870u, 0xDEF40531u,
        0x51A9E377u, 0x32F668CFu, 0x683825A4u, 0x4780630Cu, 0x1E3F0693u, 0xCF2DDF30u,
        0x9372EC54u, 0xE7A42678u, 0xD44D7885u, 0x537649C2u, 0x6477E4F7u, 0x44200454u,
        0x7C161684u, 0xF67183DFu, 0xED50C722u, 0x3FB2E52Fu, 0x38ECC91Cu, 0x17371CA5u,
        0xD90C2945u, 0x8B74C6C9u, 0x4DF32B22u, 0xC5C6F452u, 0x21FC9FBAu, 0xA5134BCAu,
        0xB1CC5234u, 0x7764FE3Au, 0x3351EACEu, 0xDB7E78B1u, 0x61B3F3E7u, 0x5D392EB0u,
        0x73FFD850u, 0x6783B739u, 0x9A670F1Bu, 0xEFBC6FF0u, 0xDF815A7Du, 0x8B106C45u,
        0x7D40533Bu, 0xC72B3917u, 0xB701B1D3u, 0x147A6102u, 0x20094F8Cu, 0x20E68175u,
        0x55C87962u, 0x14F98B4Cu, 0xF73CB99Au, 0x0648178Eu, 0xCB2D80E4u, 0xEE22C349u,
        0xDA267DDCu, 0xA42F3924u, 0x99BEFA62u, 0x2BD519CEu, 0x3628D80Cu, 0x97C3145Bu,
        0xD8B13667u, 0x7B229761u, 0xC80591C2u, 0xAE2EE6FDu, 0xC15B75C5u, 0x1C98994Au,
        0xA8BE9591u, 0x07945429u, 0x54DEA337u, 0x2EA3961Cu, 0x1D455E7Cu, 0x0AD8EF84u,
        0x9072970Cu, 0x1F38AEAAu, 0x3D5BB332u, 0x4C032C72u, 0x18B72473u, 0x955C2DB6u,
        0x67508A07u, 0xA9B71B44u, 0x8D015517u, 0x19F8D454u, 0xCEE9B41Du, 0x69C65064u,
        0xD7DDD188u, 0xC9A748F5u, 0x785016B0u, 0xBC4A9887u, 0xB6BA2FB2u, 0x80750AC2u,
        0x4C0E4B8Eu, 0xA7ECD24Bu, 0x01A2D491u, 0xDC8E0144u, 0x20EE3BD1u, 0x0199C444u,
        0xC78A030Au, 0x55D38EC5u, 0x9DDECDE1u, 0xB2EDC4B0u, 0x4845506Du, 0xE69405EDu,
        0xFB263FBAu, 0xEB61BF9Fu, 0xD30B0EA2u, 0x9A31D42Bu, 0x152A854Cu, 0xA0AA0018u,
        0x5D687C78u, 0xF3AD92CFu, 0xAC9A16BCu, 0x8504AA86u, 0xB88478ABu, 0x29AC2824u,
        0x4AD2603Fu, 0x6D4EE211u, 0x9A4A8C02u, 0xEFDE97D4u, 0xF6FCADC9u, 0xE5F29750u,
        0x8952A73Du, 0xB0C3CF65u, 0x5C8C85DDu, 0x1699E0C2u, 0xC1A356F7u, 0xF1AAA2E6u,
        0x3DFF8F78u, 0x18B72473u, 0xF138C462u, 0x0374ECE6u, 0x991F74E4u, 0xBFD0FF17u,
        0x6521663Bu, 0x9CDD0E0Bu, 0xF283ECA6u, 0xED04C14Cu, 0xF67183DFu, 0x8BA268A4u,
        0xA7F2DA09u, 0xB387C075u, 0x216B5B70u, 0xAFB0C7ECu, 0xB2FC968Bu, 0xF2238976u,
    };
    std::mt19937 rng(4242);
    for (int round = 0; round < static_cast<int>(std::size(kDigests)); round++) {
        std::vector<GSDrawVertex> v;
        std::vector<uint16_t> idx;
        RandomStripDraw(rng, round, v, idx);
        AnalysisRenderer gs;
        gs.Queue(GS_TRIANGLELIST, v, idx);
        uint8_t result = 0;
        const std::vector<uint32_t> batches = DrawList(gs, &result);
        EXPECT_EQ(BatchDigest(result, batches), kDigests[round]) << "round " << round << ", " << idx.size() / 3
                                                                 << " triangles in " << batches.size() << " batches";
        ExpectBatchesOfTrianglesApart(gs, v, idx, round);
    }
}

namespace {

// The pixels a line may draw, a few more than the GS's walk: from the first
// step the diamond rule leaves to the last, at each major coordinate every
// pixel within half a pixel (and the error term's 1/512) of the line across
// it, AA1 drawn with coverage one more on either side.
std::set<std::pair<int, int>> LinePixels(const GSDrawVertex& p, const GSDrawVertex& q, bool coverage)
{
    std::set<std::pair<int, int>> out;
    const double a[2] = {p.X / 16.0, p.Y / 16.0}, b[2] = {q.X / 16.0, q.Y / 16.0};
    const double d[2] = {b[0] - a[0], b[1] - a[1]};
    const int M = std::fabs(d[0]) >= std::fabs(d[1]) ? 0 : 1, N = 1 - M;
    const int sM = d[M] >= 0 ? 1 : -1;
    if (std::fabs(d[M]) * 512 < 1)
        return out;
    auto end = [&](const double* e, bool first) {
        const double r[2] = {std::floor(e[0] + 0.5), std::floor(e[1] + 0.5)};
        const double f[2] = {e[0] - r[0], e[1] - r[1]};
        const double l1 = std::fabs(f[0]) + std::fabs(f[1]);
        const bool leaves = f[M] * sM > 0 && (l1 > 0.5 || (l1 == 0.5 && f[N] >= 0));
        return static_cast<int>(r[M]) + (first ? (leaves ? sM : 0) : (leaves ? 0 : -sM));
    };
    const int first = end(a, true), last = end(b, false);
    const double reach = (coverage ? 1.5 : 0.5) + 1.0 / 64;
    for (int m = first; (last - m) * sM >= 0; m += sM) {
        const double n = a[N] + d[N] * (m - a[M]) / d[M];
        for (int k = static_cast<int>(std::ceil(n - reach)); k <= static_cast<int>(std::floor(n + reach)); k++)
            out.insert(M == 0 ? std::pair{m, k} : std::pair{k, m});
    }
    return out;
}

}  // namespace

// Random strips and lists of short lines at sixteenths of a pixel, many of
// them turning back on themselves: no two lines of one batch may draw the
// same pixel (a strip turning sharply shares a few pixels between its two
// segments, though their shapes only meet at the turn).
TEST(GSOverlap, RandomLinesBatchOnlyLinesApart)
{
    std::mt19937 rng(9700);
    size_t lines = 0, batches = 0;
    for (int round = 0; round < 800; round++) {
        AnalysisRenderer gs;
        gs.coverage = round % 2;
        const bool strip = (round / 2) % 2;
        gs.linesWalked = (round / 4) % 2;
        const int n = 3 + static_cast<int>(rng() % 12);
        std::vector<GSDrawVertex> v;
        for (int i = 0; i < n; i++) {
            const uint16_t y = static_cast<uint16_t>(256 + rng() % 512);  // y before x, as the seeds were first drawn
            v.push_back(Vertex(static_cast<uint16_t>(256 + rng() % 512), y));
        }
        std::vector<uint16_t> idx;
        if (strip) {
            for (int i = 0; i + 1 < n; i++)
                idx.insert(idx.end(), {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1)});
        } else {
            idx = Sequence(n & ~1);
        }
        gs.Queue(strip ? GS_LINESTRIP : GS_LINELIST, v, idx);
        if (strip && n == 3) {
            EXPECT_NE(gs.ClassifyPrimitiveOverlap(false), 2) << round;
        }
        const std::vector<uint32_t> counts = DrawList(gs);
        size_t at = 0;
        for (const uint32_t count : counts) {
            std::vector<std::set<std::pair<int, int>>> drawn;
            for (size_t i = at; i < at + count; i++) {
                drawn.push_back(LinePixels(v[idx[2 * i]], v[idx[2 * i + 1]], gs.coverage));
                for (size_t j = 0; j + 1 < drawn.size(); j++)
                    for (const auto& px : drawn.back())
                        ASSERT_FALSE(drawn[j].count(px))
                            << "round " << round << ": lines " << at + j << " and " << i << " share pixel ("
                            << px.first << ", " << px.second << ")";
            }
            at += count;
        }
        ASSERT_EQ(at, idx.size() / 2) << round;
        lines += at;
        batches += counts.size();
    }
    // Lines apart still share a batch.
    EXPECT_LT(batches, lines);
}

// A strip going one way, as the GS walks it: each segment starts at the
// step after the last of the one before, so all go in one batch; taken as
// shapes grown by their reach, each segment meets the next.
TEST(GSOverlap, WalkedStripGoingOneWayIsOneBatch)
{
    AnalysisRenderer gs;
    const std::vector<GSDrawVertex> v = {Vertex(0x108, 0x203), Vertex(0x2F5, 0x1A0), Vertex(0x4E8, 0x2C4),
                                         Vertex(0x6A1, 0x3F0), Vertex(0x7C9, 0x3E8)};
    const std::vector<uint16_t> idx = {0, 1, 1, 2, 2, 3, 3, 4};
    for (const bool coverage : {false, true}) {
        gs.coverage = coverage;
        gs.linesWalked = true;
        gs.Queue(GS_LINESTRIP, v, idx);
        EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{4})) << coverage;
        gs.linesWalked = false;
        gs.Queue(GS_LINESTRIP, v, idx);
        EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{1, 1, 1, 1})) << coverage;
    }
    // Turning back up the same axis, the next segment starts on the turn's
    // own step: two batches.
    gs.coverage = false;
    gs.linesWalked = true;
    gs.Queue(GS_LINESTRIP, {Vertex(0x108, 0x203), Vertex(0x2F5, 0x2A0), Vertex(0x110, 0x300)}, {0, 1, 1, 2});
    EXPECT_EQ(DrawList(gs), (std::vector<uint32_t>{1, 1}));
}

// Random points at sixteenths of a pixel, close together: each lands on the
// pixel nearest it (halves going up), and no two of one batch on the same.
TEST(GSOverlap, RandomPointsBatchOnlyPointsApart)
{
    std::mt19937 rng(9710);
    size_t points = 0, batches = 0;
    for (int round = 0; round < 400; round++) {
        AnalysisRenderer gs;
        const int n = 2 + static_cast<int>(rng() % 12);
        std::vector<GSDrawVertex> v;
        for (int i = 0; i < n; i++) {
            const uint16_t y = static_cast<uint16_t>(256 + rng() % 96);  // y before x, as the seeds were first drawn
            v.push_back(Vertex(static_cast<uint16_t>(256 + rng() % 96), y));
        }
        gs.Queue(GS_POINTLIST, v, Sequence(n));
        const std::vector<uint32_t> counts = DrawList(gs);
        size_t at = 0;
        for (const uint32_t count : counts) {
            std::set<std::pair<int, int>> drawn;
            for (size_t i = at; i < at + count; i++)
                ASSERT_TRUE(drawn.insert({(v[i].X + 8) >> 4, (v[i].Y + 8) >> 4}).second)
                    << "round " << round << ": point " << i << " on a pixel of its batch";
            at += count;
        }
        ASSERT_EQ(at, v.size()) << round;
        if (n <= 3 && counts.size() > 1) {
            EXPECT_NE(gs.ClassifyPrimitiveOverlap(false), 2) << round;
        }
        points += at;
        batches += counts.size();
    }
    EXPECT_LT(batches, points);
}
