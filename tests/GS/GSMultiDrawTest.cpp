// The multi-draw queue: blended triangles alternating between textures stay
// in up to three queued draws, drawn in order with their own registers.
#include "GSActiveConfig.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

using namespace gsstate;

namespace {

// Packs a GS TEX0 value: block pointer in the low 14 bits, buffer width 4 (256 pixels), then width
// and height as powers of two, 2^6 = 64 texels each, and bit 34 to take alpha from the texture.
uint64_t Tex0(uint32_t tbp) { return tbp | (uint64_t{4} << 14) | (uint64_t{6} << 26) | (uint64_t{6} << 30) | (uint64_t{1} << 34); }

class MultiDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The config is global, so it is kept here and put back in TearDown; otherwise the option
        // would leak into later tests.
        saved = ActiveGSConfig;
        ActiveGSConfig.setOption(GSOptionMultiDraw, true);
        gs = std::make_unique<RecordingRenderer>();
        GifStream s;
        BasicSetup(s);
        // Depth test on with GEQUAL, source-over alpha blending, vertex alpha 0x40 and Q = 1.0.
        // The PRIM bits add texturing (0x10), blending (0x40) and UV coordinates (0x100).
        s.AD({{kZBUF_1, 0x100}, {kTEST_1, 0x10000 | (2 << 17)}, {kALPHA_1, 0x44}, {kRGBAQ, 0x40000000 | (uint64_t{0x3F800000} << 32)},
              {kTEX0_1, Tex0(0x1000)}, {kPRIM, GS_TRIANGLELIST | 0x10 | 0x40 | 0x100}});
        Feed(s);
    }
    void TearDown() override
    {
        // The renderer goes first, so that it is destroyed with the test's option still set.
        gs.reset();
        ActiveGSConfig = saved;
    }
    void Feed(const GifStream& s) { gs->TransferGIFPath3(s.Data(), s.Units()); }
    // Writes TEX0 even when the texture is unchanged, then three vertices per triangle. Vertex k
    // of triangle t lies at pixel (x + 4k, 4t + k), shifted left by 4 into 12.4 units.
    void Triangles(uint32_t tbp, int count, uint32_t x)
    {
        GifStream s;
        std::vector<std::pair<uint8_t, uint64_t>> w{{kTEX0_1, Tex0(tbp)}};
        for (int t = 0; t < count; t++)
            for (uint32_t k = 0; k < 3; k++)
                w.push_back({kXYZ2, Xyz((x + k * 4) << 4, (static_cast<uint32_t>(t) * 4 + k) << 4, 0)});
        s.AD(w);
        Feed(s);
    }
    GSConfig saved;
    std::unique_ptr<RecordingRenderer> gs;
};

}  // namespace

TEST_F(MultiDraw, NewNextThirdAndCompaction)
{
    Triangles(0x1000, 2, 0);
    EXPECT_EQ(gs->queuedDrawCount, 1);
    // Another texture opens a second draw instead of flushing.
    Triangles(0x1100, 1, 100);
    EXPECT_EQ(gs->queuedDrawCount, 2);
    EXPECT_EQ(gs->queuedDrawIndex, 1);
    EXPECT_TRUE(gs->draws.empty());
    // Back to the first texture: the next draw in turn takes the triangles.
    Triangles(0x1000, 1, 200);
    EXPECT_EQ(gs->queuedDrawCount, 2);
    EXPECT_EQ(gs->queuedDrawIndex, 0);
    // Two triangles from the first call and one from the third: 3 * 3 indices.
    EXPECT_EQ(gs->indexQueues[0].count, 9u);
    // A third texture from draw 0: not the second draw current, so it flushes.
    Triangles(0x1200, 1, 300);
    ASSERT_EQ(gs->draws.size(), 2u);
    EXPECT_EQ(TEX0Register(gs->draws[0].context.TEX0).TBP0, 0x1000u);
    EXPECT_EQ(gs->draws[0].indices.size(), 9u);
    EXPECT_EQ(TEX0Register(gs->draws[1].context.TEX0).TBP0, 0x1100u);
    EXPECT_EQ(gs->draws[1].indices.size(), 3u);
    // The triangle that caused the flush is not among the recorded draws; it waits alone in the
    // restarted queue.
    EXPECT_EQ(gs->queuedDrawCount, 1);
    gs->FlushForReason(GSFlushReopen);
    ASSERT_EQ(gs->draws.size(), 3u);
    EXPECT_EQ(TEX0Register(gs->draws[2].context.TEX0).TBP0, 0x1200u);
    EXPECT_EQ(gs->draws[2].reason, GSFlushReopen);
}

TEST_F(MultiDraw, ThreeDrawsThenAFourthFlushes)
{
    Triangles(0x1000, 1, 0);
    Triangles(0x1100, 1, 100);
    // The second draw is current here, so a third texture can open a third draw.
    Triangles(0x1200, 1, 200);
    EXPECT_EQ(gs->queuedDrawCount, 3);
    EXPECT_TRUE(gs->draws.empty());
    Triangles(0x1300, 1, 300);
    ASSERT_EQ(gs->draws.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(TEX0Register(gs->draws[static_cast<size_t>(i)].context.TEX0).TBP0, 0x1000u + 0x100u * i);
    EXPECT_EQ(gs->queuedDrawCount, 1);
    EXPECT_EQ(gs->indexQueue->count, 3u);
}

TEST_F(MultiDraw, PendingVerticesCarryIntoANewDraw)
{
    Triangles(0x1000, 1, 0);
    // Two vertices of an unfinished triangle, then a texture change.
    GifStream s;
    // The triangle completes only after the TEX0 write, so all three of its vertices must end up
    // in the second draw.
    s.AD({{kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(160, 0, 0)}, {kTEX0_1, Tex0(0x1100)}, {kXYZ2, Xyz(0, 160, 0)}});
    Feed(s);
    EXPECT_EQ(gs->queuedDrawCount, 2);
    EXPECT_EQ(gs->indexQueue->count, 3u);
    EXPECT_EQ(gs->vertexQueue->tail, 3u);
    // Coordinates here are raw 12.4 units: 160 is the second vertex, carried over unchanged.
    EXPECT_EQ(gs->vertexQueue->buffer[1].X, 160u);
}

// Runs without the fixture, so it relies on the option being off by default.
TEST(MultiDrawOff, NeverMoreThanOneDraw)
{
    RecordingRenderer gs;
    EXPECT_FALSE(gs.TryMergeIntoQueuedDraw());
    GifStream s;
    BasicSetup(s);
    s.AD({{kTEST_1, 0x10000 | (2 << 17)}, {kALPHA_1, 0x44}, {kPRIM, GS_TRIANGLELIST | 0x10 | 0x40 | 0x100},
          {kTEX0_1, Tex0(0x1000)}, {kXYZ2, 0}, {kXYZ2, 0x10}, {kXYZ2, 0x100000},
          {kTEX0_1, Tex0(0x1100)}, {kXYZ2, 0}, {kXYZ2, 0x10}, {kXYZ2, 0x100000}});
    gs.TransferGIFPath3(s.Data(), s.Units());
    EXPECT_EQ(gs.queuedDrawCount, 1);
    // The second TEX0 flushes the first triangle, leaving one draw recorded and one queued.
    EXPECT_EQ(gs.draws.size(), 1u);
}
