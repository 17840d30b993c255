// The pair, rectangle, strip and coverage tests of a queued draw.
#include "GSDrawAnalysisSupport.h"

#include <gtest/gtest.h>

using namespace gsanalysis;

namespace {

// Feeds small vertex and index lists into an analysis renderer and checks what the draw tests
// conclude about their shape. Queue replaces the pending draw, then a test reads it together with
// state set by hand, such as the draw rectangle, the offset and the texture size. The cases climb
// from pairs of triangles and single quads, through corner sorting and texture rectangles, to
// sprite strips and the coverage mode that sums up the draw. Fields set on a renderer last until
// they are changed, so the order of the cases inside a test matters.
struct PairCase {
    const char* name;
    std::vector<std::array<int, 4>> rects;  // pixels
    bool plain, offset;
};

}  // namespace

TEST(GSQuadTests, RectanglePairsInSequence)
{
    // In the rows accepted with the offset flag, the second rectangle lies 8 pixels sideways from
    // a place the plain test accepts. After {0, 0, 8, 8} the plain neighbour starts at x = 8, so
    // the offset test takes 16 (gap) or 0 (identical). Below it, the plain start is x = 0 and the
    // offset one is 8.
    const PairCase cases[] = {
        {"side by side", {{0, 0, 8, 8}, {8, 0, 16, 8}}, true, false},
        {"8-pixel gap", {{0, 0, 8, 8}, {16, 0, 24, 8}}, false, true},
        {"stacked", {{0, 0, 8, 8}, {0, 8, 8, 16}}, true, false},
        {"identical", {{0, 0, 8, 8}, {0, 0, 8, 8}}, false, true},
        {"left of the first", {{8, 0, 16, 8}, {0, 0, 8, 8}}, true, false},
        {"diagonal neighbour", {{0, 0, 8, 8}, {16, 8, 24, 16}}, false, false},
        {"stacked 8 pixels right", {{0, 0, 8, 8}, {8, 8, 16, 16}}, false, true},
    };
    for (const PairCase& c : cases) {
        // A fresh renderer for each row, so no answer cached for an earlier row can be returned.
        AnalysisRenderer gs;
        std::vector<GSDrawVertex> v;
        std::vector<uint16_t> idx;
        for (auto r : c.rects)
            AddRect(v, idx, r[0], r[1], r[2], r[3]);
        gs.Queue(GS_TRIANGLELIST, v, idx);
        EXPECT_EQ(gs.TrianglePairsFormRects(false), c.plain) << c.name;
        EXPECT_EQ(gs.TrianglePairsFormRects(true), c.offset) << c.name;
    }
}

TEST(GSQuadTests, TwoTrianglesSharingAnEdge)
{
    AnalysisRenderer gs;
    // A square turned by 45 degrees: two triangles on either side of a diagonal.
    gs.Queue(GS_TRIANGLELIST, {Pixel(8, 0), Pixel(16, 8), Pixel(8, 16), Pixel(0, 8)}, {0, 1, 2, 0, 2, 3});
    EXPECT_TRUE(gs.TrianglePairsFormRects(false));
    // Both third vertices on the same side of the shared edge.
    gs.Queue(GS_TRIANGLELIST, {Pixel(8, 0), Pixel(16, 8), Pixel(8, 16), Pixel(12, 8)}, {0, 1, 2, 0, 2, 3});
    EXPECT_FALSE(gs.TrianglePairsFormRects(false));
    // No shared edge.
    gs.Queue(GS_TRIANGLELIST, {Pixel(0, 0), Pixel(1, 0), Pixel(0, 1), Pixel(5, 5), Pixel(6, 5), Pixel(5, 6)},
             {0, 1, 2, 3, 4, 5});
    EXPECT_FALSE(gs.TrianglePairsFormRects(false));
    // Far-apart coordinates whose differences overflow a 32-bit product.
    gs.Queue(GS_TRIANGLELIST, {Vertex(0, 0), Vertex(0xFFFF, 0xFFFF), Vertex(0xFFFF, 0), Vertex(0, 0xFFFF)},
             {0, 1, 2, 1, 0, 3});
    // The differences reach 65535, and 65535 * 65535 = 4294836225 is above the signed 32-bit
    // limit, so the side-of-edge test needs a wider type to get the sign right. The second
    // triangle also names the shared edge in reverse, 1 then 0.
    EXPECT_TRUE(gs.TrianglePairsFormRects(false));
}

TEST(GSQuadTests, CountsAndTheCachedAnswer)
{
    AnalysisRenderer gs;
    // Nine indices make three triangles, which cannot be split into pairs.
    gs.Queue(GS_TRIANGLELIST, {Pixel(0, 0), Pixel(1, 0), Pixel(0, 1)}, {0, 1, 2, 0, 1, 2, 0, 1, 2});
    EXPECT_FALSE(gs.TrianglePairsFormRects(false));
    // An empty draw counts as passing, since there is no pair to break the rule. Queue also has to
    // drop the cached answer, or the false from above would come back.
    gs.Queue(GS_TRIANGLELIST, {}, {});
    EXPECT_TRUE(gs.TrianglePairsFormRects(false));

    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    AddRect(v, idx, 0, 0, 8, 8);
    AddRect(v, idx, 8, 0, 16, 8);
    gs.Queue(GS_TRIANGLELIST, v, idx);
    EXPECT_TRUE(gs.TrianglePairsFormRects(false));
    // Writing straight into the buffer bypasses Queue, so the cached answer stays valid and the
    // next call still returns true.
    gs.vertexQueue->buffer[4] = Pixel(100, 100);  // breaks the second rectangle
    EXPECT_TRUE(gs.TrianglePairsFormRects(false));
    // Slot 0 belongs to the call with false; clearing it forces a new look at the changed
    // vertices.
    gs.pairTestsComputed[0] = 0;
    EXPECT_FALSE(gs.TrianglePairsFormRects(false));
}

TEST(GSQuadTests, FullRectangleQuadWithTextureCoordinates)
{
    AnalysisRenderer gs;
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    AddRect(v, idx, 0, 0, 8, 8);
    // Packs texel coordinates in sixteenths, u in the low half and t in the high half: uv(8, 8) is
    // 128 in each, 0x00800080.
    auto uv = [](int u, int t) { return static_cast<uint32_t>(u * 16) | (static_cast<uint32_t>(t * 16) << 16); };
    // UVs following the positions.
    const int corners[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
    for (int i = 0; i < 4; i++)
        v[i].UV = uv(corners[i][0], corners[i][1]);
    // 0x10 switches texturing on and 0x100 selects the UV field instead of S, T and Q.
    gs.Queue(GS_TRIANGLELIST, v, idx, 0x10 | 0x100);
    GSDrawVertex a, b;
    // ASSERT rather than EXPECT, because a and b are read next and hold the corners only after
    // success. Positions are in sixteenths of a pixel, hence 8 * 16.
    ASSERT_TRUE(gs.IsFullRectangleQuad(gs.vertexQueue->buffer, gs.indexQueue->buffer, a, b));
    EXPECT_EQ(a.X, 0);
    EXPECT_EQ(b.X, 8 * 16);
    EXPECT_EQ(b.Y, 8 * 16);
    // UVs running along the diagonal instead.
    for (int i = 0; i < 4; i++)
        v[i].UV = uv(i, i);
    gs.Queue(GS_TRIANGLELIST, v, idx, 0x10 | 0x100);
    EXPECT_FALSE(gs.IsFullRectangleQuad(gs.vertexQueue->buffer, gs.indexQueue->buffer, a, b));
    // Untextured, the positions alone decide.
    gs.Queue(GS_TRIANGLELIST, v, idx);
    EXPECT_TRUE(gs.IsFullRectangleQuad(gs.vertexQueue->buffer, gs.indexQueue->buffer, a, b));
    // A line list is refused whatever its vertices are.
    gs.Queue(GS_LINELIST, v, {0, 1});
    EXPECT_FALSE(gs.IsFullRectangleQuad(gs.vertexQueue->buffer, gs.indexQueue->buffer, a, b));
}

TEST(GSQuadTests, SortRectCornersSnapsAndReinterpolates)
{
    // Rectangles are stored as x0, y0, x1, y1. With restore set, corners that were swapped for
    // sorting go back to the order they came in.
    struct Case {
        float pos[4], tex[4];
        bool restore;
        float wantPos[4], wantTex[4];
    };
    // The low edge is rounded up to a pixel, the high edge moves to the last pixel inside, and the
    // texture follows at the old slope. In the first row 0.5 to 4 becomes 1 to 3; the slope is 7 /
    // 3.5 = 2, so the texture runs from 0.5 * 2 = 1 to 2.5 * 2 = 5. The last row has no size: its
    // texture must stay at 5 and not become the result of a division by zero.
    const Case cases[] = {
        {{0.5f, 0.5f, 4, 4}, {0, 0, 7, 7}, false, {1, 1, 3, 3}, {1, 1, 5, 5}},
        {{0, 0, 4, 4}, {0, 0, 64, 64}, false, {0, 0, 3, 3}, {0, 0, 48, 48}},
        {{4, 0, 0, 4}, {64, 0, 0, 64}, false, {0, 0, 3, 3}, {0, 0, 48, 48}},
        {{4, 0, 0, 4}, {64, 0, 0, 64}, true, {3, 0, 0, 3}, {48, 0, 0, 48}},
        {{2, 2, 2, 2}, {5, 5, 5, 5}, false, {2, 2, 1, 1}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        float pos[4], tex[4];
        // SortRectCorners rewrites both arrays in place, so it gets copies of the constant case
        // data.
        std::copy(c.pos, c.pos + 4, pos);
        std::copy(c.tex, c.tex + 4, tex);
        GSState::SortRectCorners(pos, tex, c.restore);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(pos[i], c.wantPos[i]) << i;
            EXPECT_FLOAT_EQ(tex[i], c.wantTex[i]) << i;
        }
    }
}

TEST(GSQuadTests, VertexPairTexRect)
{
    AnalysisRenderer gs;
    // The offset is 16 pixels in x and 8 in y, in sixteenths, with y in the upper half. It is
    // taken off the positions: (20, 8) becomes (4, 0) and (16, 40) becomes (0, 32).
    gs.env.ctxt[0].XYOFFSET = 16 * 16 | (uint64_t{8 * 16} << 32);
    gs.env.ctxt[0].TEX0 = uint64_t{8} << 26 | uint64_t{6} << 30;  // 256 x 64
    GSDrawVertex a = Pixel(20, 8), b = Pixel(16, 40);
    // S and T are divided by Q and scaled by the texture size: 0.5 / 2 * 256 = 64 across, and for
    // b 1 / 2 * 64 = 32 down.
    a.S = 0.5f;
    a.T = 0.0f;
    b.S = 0.0f;
    b.T = 1.0f;
    a.Q = b.Q = 2.0f;
    // The same corners as fixed-point texels: 64 / 16 = 4 and 16 / 16 = 1 here, 0 and 160 / 16 =
    // 10 for b.
    a.UV = 64 | (16u << 16);
    b.UV = 0 | (160u << 16);
    struct Case {
        uint64_t primBits;
        bool keep;
        float pos[4], tex[4];
    };
    // The keep flag changes nothing in these rows, because the texture coordinates grow in the
    // same direction as the positions.
    const Case cases[] = {
        {0, false, {0, 0, 4, 32}, {-1, -1, -1, -1}},
        {0x10, false, {0, 0, 4, 32}, {0, 0, 64, 32}},
        {0x10, true, {0, 0, 4, 32}, {0, 0, 64, 32}},
        {0x110, false, {0, 0, 4, 32}, {0, 1, 4, 10}},
        {0x110, true, {0, 0, 4, 32}, {0, 1, 4, 10}},
    };
    for (const Case& c : cases) {
        gs.Queue(GS_SPRITE, {a, b}, {0, 1}, c.primBits);
        // The -1 values show that an untextured draw leaves the texture output untouched.
        float pos[4], tex[4] = {-1, -1, -1, -1};
        gs.GetVertexPairTexRect(a, b, pos, tex, c.keep);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(pos[i], c.pos[i]) << c.primBits << " " << i;
            EXPECT_FLOAT_EQ(tex[i], c.tex[i]) << c.primBits << " " << i;
        }
    }
    // Keeping the pairing swaps the texture lanes with the positions.
    a.UV = 0;
    b.UV = 64 | (160u << 16);
    gs.Queue(GS_SPRITE, {a, b}, {0, 1}, 0x110);
    float pos[4], tex[4];
    gs.GetVertexPairTexRect(a, b, pos, tex, true);
    // Sorting by x puts b (0) before a (4). Keeping the pairing therefore lists b's u of 4 first
    // and a's 0 second; without it the texture values are sorted on their own.
    EXPECT_FLOAT_EQ(tex[0], 4.0f);
    EXPECT_FLOAT_EQ(tex[2], 0.0f);
    gs.GetVertexPairTexRect(a, b, pos, tex, false);
    EXPECT_FLOAT_EQ(tex[0], 0.0f);
    EXPECT_FLOAT_EQ(tex[2], 4.0f);
}

TEST(GSQuadTests, SpritesFormStripLayouts)
{
    AnalysisRenderer gs;
    // Full-width rows.
    gs.hwDrawRectUnclipped[2] = 64;
    // The draw rectangle is 64 x 48, which three rows of 16 pixels fill exactly.
    gs.hwDrawRectUnclipped[3] = 48;
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(64, 16), Pixel(0, 16), Pixel(64, 32), Pixel(0, 32), Pixel(64, 48)},
             Sequence(6));
    EXPECT_TRUE(gs.SpritesFormStrip());
    // The second row starts at 20 although the first ends at 16, and this gap breaks the strip.
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(64, 16), Pixel(0, 20), Pixel(64, 36)}, Sequence(4));
    EXPECT_FALSE(gs.SpritesFormStrip());

    // Full-height columns.
    gs.hwDrawRectUnclipped[2] = 100;
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(16, 48), Pixel(16, 0), Pixel(32, 48), Pixel(32, 0), Pixel(48, 48)},
             Sequence(6));
    EXPECT_TRUE(gs.SpritesFormStrip());
    // The second column starts at 24 instead of 16.
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(16, 48), Pixel(24, 0), Pixel(40, 48)}, Sequence(4));
    EXPECT_FALSE(gs.SpritesFormStrip());

    // Page-tall columns (32 rows for a 32-bit frame), filled top to bottom.
    gs.hwDrawRectUnclipped[3] = 200;
    gs.primitiveOverlap = 0;
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(64, 32), Pixel(0, 32), Pixel(64, 64), Pixel(64, 0), Pixel(128, 32)},
             Sequence(6));
    EXPECT_TRUE(gs.SpritesFormStrip());
    // Accepting the page layout also sets primitiveOverlap; a refused draw leaves it as it was,
    // which is why it is zeroed before both cases.
    EXPECT_EQ(gs.primitiveOverlap, 2);
    gs.primitiveOverlap = 0;
    // The second block starts at 40 instead of 32, so the column has a hole.
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(64, 32), Pixel(0, 40), Pixel(64, 72)}, Sequence(4));
    EXPECT_FALSE(gs.SpritesFormStrip());
    EXPECT_EQ(gs.primitiveOverlap, 0);
}

TEST(GSQuadTests, ComputeCoverageFlags)
{
    AnalysisRenderer gs;
    gs.hwDrawRectUnclipped[2] = 64;
    gs.hwDrawRectUnclipped[3] = 300;
    // A single sprite at the origin: 3 without the strip test.
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(7, 7)}, {0, 1});
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 3);
    // Rows away from the origin: 2; broken rows: 1.
    gs.drawRect[1] = 4;
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(64, 16), Pixel(0, 16), Pixel(64, 32)}, Sequence(4));
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 2);
    // The first row ends at 16 and the second starts at 40.
    gs.Queue(GS_SPRITE, {Pixel(0, 0), Pixel(64, 16), Pixel(0, 40), Pixel(64, 56)}, Sequence(4));
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 1);
    // Triangle pairs: 12 indices need the origin.
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    AddRect(v, idx, 0, 0, 8, 8);
    AddRect(v, idx, 8, 0, 16, 8);
    gs.Queue(GS_TRIANGLELIST, v, idx);
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 1);
    // The same rectangles are queued again, so the move back to the origin is what lifts the
    // result from 1 to 3.
    gs.drawRect[1] = 0;
    gs.Queue(GS_TRIANGLELIST, v, idx);
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 3);
    // Points and lines.
    gs.Queue(GS_POINTLIST, {Pixel(0, 0)}, {0});
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 3);
    // One point at the origin gives full coverage, but two points or a line give 1 even there.
    gs.Queue(GS_POINTLIST, {Pixel(0, 0), Pixel(1, 0)}, {0, 1});
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 1);
    gs.Queue(GS_LINELIST, {Pixel(0, 0), Pixel(1, 0)}, {0, 1});
    gs.ComputeCoverageFlags();
    EXPECT_EQ(gs.coverageMode, 1);
}
