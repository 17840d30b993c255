// The decisions before a vertex: which register changes draw the queued
// primitives (and with which rule per form), and when a multi-draw queue is
// drawn before the first primitive of a draw it switched to.
#include "GSVertexKickSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace gsstate;
using namespace gskick;

namespace {

using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

class FlushDecision : public KickTest {
protected:
    // One visible primitive of the current type, at pixel x.
    void QueuePrimitive(uint32_t type, uint32_t x)
    {
        const uint32_t n = static_cast<uint32_t>(kGSVerticesPerPrim[type]);
        for (uint32_t k = 0; k < n; k++)
            AD({{kXYZ2, Xyz((x + k * 8) << 4, (k == 1 ? 8u : k * 4) << 4, 0)}});
    }
};

enum VertexForm { kKick, kStoreF3, kPackedAdc, kRunAdc };
constexpr uint32_t kUnchanged = 0xFFFFFFFF;  // dirtyLeft: the bits as before the vertex

struct DecisionCase {
    const char* name;
    uint64_t drawnPrim;
    Writes drawnState;  // before the queued primitive
    Writes writes;      // after it
    VertexForm form;
    bool flush;
    uint32_t dirtyLeft;
    bool queue = true;
};

}  // namespace

// Each row: the state the queued primitive was drawn under, the registers
// written after it, the form of the next vertex; a CONTEXT CHANGE draw or
// none, and the dirty bits left.
TEST_F(FlushDecision, PendingRegisterTable)
{
    constexpr uint64_t kTri = GS_TRIANGLELIST, kTme = 0x10, kFge = 0x20, kAbe = 0x40;
    const DecisionCase cases[] = {
        // Always matter.
        {"DTHE", kTri, {}, {{kDTHE, 1}}, kKick, true, 0},
        {"SCANMSK", kTri, {}, {{kSCANMSK, 2}}, kKick, true, 0},
        {"SCISSOR", kTri, {}, {{kSCISSOR_1, Scissor(0, 300, 0, 447)}}, kKick, true, 0},
        {"TEST", kTri, {}, {{kTEST_1, 0x30000}}, kKick, true, 0},
        {"XYOFFSET", kTri, {}, {{kXYOFFSET_1, 0x100}}, kKick, true, 0},
        // DIMX against dithering.
        {"DIMX, dithering off", kTri, {}, {{kDIMX, 0x1234}}, kKick, false, 0},
        {"DIMX, dithering on", kTri, {{kDTHE, 1}}, {{kDIMX, 0x1234}}, kKick, true, 0},
        // ALPHA, PABE against ABE; FOGCOL against FGE.
        {"ALPHA, ABE clear", kTri, {}, {{kALPHA_1, 0x44}}, kKick, false, 0},
        {"ALPHA, ABE set", kTri | kAbe, {}, {{kALPHA_1, 0x44}}, kKick, true, 0},
        {"PABE, ABE clear", kTri, {}, {{kPABE, 1}}, kKick, false, 0},
        {"PABE, ABE set", kTri | kAbe, {}, {{kPABE, 1}}, kKick, true, 0},
        {"FOGCOL, FGE clear", kTri, {}, {{kFOGCOL, 0x123456}}, kKick, false, 0},
        {"FOGCOL, FGE set", kTri | kFge, {}, {{kFOGCOL, 0x123456}}, kKick, true, 0},
        // FRAME, COLCLAMP, FBA against a TEST that lets no pixel reach the frame.
        {"FRAME, TEST passes", kTri, {}, {{kFRAME_1, Frame(0x40, 10, 0)}}, kKick, true, 0},
        {"FRAME, never KEEP", kTri, {{kTEST_1, 0x1}}, {{kFRAME_1, Frame(0x40, 10, 0)}}, kKick, false, 0},
        {"FRAME, never ZB_ONLY", kTri, {{kTEST_1, 0x2001}}, {{kFRAME_1, Frame(0x40, 10, 0)}}, kKick, false, 0},
        {"FRAME, never FB_ONLY", kTri, {{kTEST_1, 0x1001}}, {{kFRAME_1, Frame(0x40, 10, 0)}}, kKick, true, 0},
        {"FRAME, never DATE", kTri, {{kTEST_1, 0x4001}}, {{kFRAME_1, Frame(0x40, 10, 0)}}, kKick, true, 0},
        {"COLCLAMP", kTri, {}, {{kCOLCLAMP, 1}}, kKick, true, 0},
        {"FBA, never KEEP", kTri, {{kTEST_1, 0x1}}, {{kFBA_1, 1}}, kKick, false, 0},
        // ZBUF against a TEST that lets no pixel reach depth.
        {"ZBUF, TEST passes", kTri, {}, {{kZBUF_1, 0x200}}, kKick, true, 0},
        {"ZBUF, never ZB_ONLY", kTri, {{kTEST_1, 0x2001}}, {{kZBUF_1, 0x200}}, kKick, true, 0},
        {"ZBUF, never KEEP", kTri, {{kTEST_1, 0x1}}, {{kZBUF_1, 0x200}}, kKick, false, 0},
        // Texture registers against TME, the mip bases against MXL.
        {"TEX0, TME set", kTri | kTme, {}, {{kTEX0_1, 0x1000}}, kKick, true, 0},
        {"TEX0, TME clear", kTri, {}, {{kTEX0_1, 0x1000}}, kKick, false, 0},
        {"CLAMP, TME set", kTri | kTme, {}, {{kCLAMP_1, 1}}, kKick, true, 0},
        {"TEX1, TME set", kTri | kTme, {}, {{kTEX1_1, 0x20}}, kKick, true, 0},
        {"TEXA, TME set", kTri | kTme, {}, {{kTEXA, 0x80}}, kKick, true, 0},
        {"MIPTBP1, MXL 0", kTri | kTme, {}, {{kMIPTBP1_1, 0x4000}}, kKick, false, 0},
        {"MIPTBP1, MXL 1", kTri | kTme, {{kTEX1_1, 0x4}}, {{kMIPTBP1_1, 0x4000}}, kKick, true, 0},
        {"MIPTBP2, MXL 4", kTri | kTme, {{kTEX1_1, 0x10}}, {{0x36, 0x4000}}, kKick, true, 0},
        {"MIPTBP1, MXL 1, TME clear", kTri, {{kTEX1_1, 0x4}}, {{kMIPTBP1_1, 0x4000}}, kKick, false, 0},
        // PRIM: a type change within one class, a class change, an attribute.
        {"triangle to fan", kTri, {}, {{kPRIM, GS_TRIANGLEFAN}}, kKick, false, 0},
        {"triangle to fan, FOGCOL unused", kTri, {}, {{kPRIM, GS_TRIANGLEFAN}, {kFOGCOL, 5}}, kKick, false, 0},
        {"triangle to fan, TEST", kTri, {}, {{kPRIM, GS_TRIANGLEFAN}, {kTEST_1, 0x30000}}, kKick, true, 0},
        {"line to triangle", GS_LINELIST, {}, {{kPRIM, kTri}}, kKick, true, 0},
        {"TME toggled", kTri, {}, {{kPRIM, kTri | kTme}}, kKick, true, 0},
        // The store-only rule: within one class only XYOFFSET counts.
        {"store, TEST", kTri, {}, {{kTEST_1, 0x30000}}, kStoreF3, false, kUnchanged},
        {"store, XYOFFSET", kTri, {}, {{kXYOFFSET_1, 0x100}}, kStoreF3, true, 0},
        {"store, class change", kTri, {}, {{kPRIM, GS_LINELIST}}, kStoreF3, true, 0},
        {"ADC, TEST", kTri, {}, {{kTEST_1, 0x30000}}, kPackedAdc, false, kUnchanged},
        {"ADC, XYOFFSET", kTri, {}, {{kXYOFFSET_1, 0x100}}, kPackedAdc, true, 0},
        // A run decides once, with the kicking rule, whatever its ADC bits.
        {"run of ADC groups, TEST", kTri, {}, {{kTEST_1, 0x30000}}, kRunAdc, true, 0},
        // Nothing queued: no decision, the bits wait for the next draw.
        {"empty queue", kTri, {}, {{kTEST_1, 0x30000}}, kKick, false, kUnchanged, false},
        // INVALID after TRIANGLE: the classes differ.
        {"invalid, kick", kTri, {}, {{kPRIM, GS_INVALID}}, kKick, true, 0},
        {"invalid, store", kTri, {}, {{kPRIM, GS_INVALID}}, kStoreF3, true, 0},
    };
    Make();
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        gs->ResetGS(false);
        GifStream s;
        BasicSetup(s);
        Feed(s);
        AD(c.drawnState);
        AD({{kPRIM, c.drawnPrim}});
        if (c.queue)
            QueuePrimitive(static_cast<uint32_t>(c.drawnPrim & 7), 10);
        ASSERT_EQ(gs->indexQueue->count, c.queue ? static_cast<uint32_t>(kGSVerticesPerPrim[c.drawnPrim & 7]) : 0u);
        gs->draws.clear();
        AD(c.writes);
        ASSERT_TRUE(gs->draws.empty());
        const uint32_t before = gs->dirtyRegisters;
        ASSERT_NE(before, 0u);
        const uint32_t x = 200 << 4, y = 100 << 4;
        switch (c.form) {
        case kKick: AD({{kXYZ2, Xyz(x, y, 0)}}); break;
        case kStoreF3: AD({{0x0C, Xyz(x, y, 0)}}); break;
        case kPackedAdc: Packed(0x5, PackedXyz2(x, y, 0, true)); break;
        case kRunAdc: {
            GifStream r;
            AppendRunTag(r, {{0, 0, 0x3F800000, {}, x, y, 0, 0, true}}, false);
            Feed(r);
            break;
        }
        }
        ASSERT_EQ(gs->draws.size(), c.flush ? 1u : 0u);
        if (c.flush) {
            EXPECT_EQ(gs->draws[0].reason, GSFlushContextChange);
            EXPECT_EQ(gs->draws[0].indices.size(), static_cast<size_t>(kGSVerticesPerPrim[c.drawnPrim & 7]));
        }
        EXPECT_EQ(gs->dirtyRegisters, c.dirtyLeft == kUnchanged ? before : c.dirtyLeft);
        if ((gs->env.PRIM & 7) == GS_INVALID) {
            // Nothing of the vertex is queued.
            EXPECT_EQ(gs->indexQueue->count, 0u);
            EXPECT_EQ(gs->vertexQueue->tail, gs->vertexQueue->head);
        }
    }
}

namespace {

uint64_t Tex0(uint32_t tbp) { return tbp | (uint64_t{4} << 14) | (uint64_t{6} << 26) | (uint64_t{6} << 30) | (uint64_t{1} << 34); }
constexpr uint64_t kDepthLess = 0x10000 | (2 << 17);  // ZTE, ZTST GEQUAL
constexpr uint64_t kAlphaLess = 0x1 | (2 << 1);       // ATE, ATST LESS

class Split : public FlushDecision {
protected:
    // Blended, textured triangles: a texture change opens another queued draw.
    void MakeMulti()
    {
        ActiveGSConfig.setOption(GSOptionMultiDraw, true);
        Make();
        AD({{kZBUF_1, 0x100}, {kTEST_1, kDepthLess}, {kALPHA_1, 0x44},
            {kRGBAQ, 0x40000000 | (uint64_t{0x3F800000} << 32)}, {kTEX0_1, Tex0(0x1000)},
            {kPRIM, GS_TRIANGLELIST | 0x10 | 0x40 | 0x100}});
    }
    void Triangle(uint32_t x, uint32_t y)
    {
        AD({{kXYZ2, Xyz(x << 4, y << 4, 0)}, {kXYZ2, Xyz((x + 8) << 4, y << 4, 0)},
            {kXYZ2, Xyz(x << 4, (y + 8) << 4, 0)}});
    }
    // Draw 0 at (0, 0)-(16, 16) with texture 0x1000, draw 1 at x 100 with
    // texture 0x1100 (and test1), then texture 0x1000 again with the first
    // vertex at (x, y): draw 0 is current, with the split test pending.
    void TwoDrawsBackToFirst(uint64_t test1, uint32_t x, uint32_t y)
    {
        MakeMulti();
        Triangle(0, 0);
        Triangle(8, 8);
        AD({{kTEX0_1, Tex0(0x1100)}, {kTEST_1, test1}});
        Triangle(100, 0);
        ASSERT_EQ(gs->queuedDrawCount, 2);
        AD({{kTEX0_1, Tex0(0x1000)}, {kTEST_1, kDepthLess}, {kXYZ2, Xyz(x << 4, y << 4, 0)}});
        ASSERT_EQ(gs->queuedDrawIndex, 0);
        ASSERT_TRUE(gs->splitCheckPending);
        ASSERT_TRUE(gs->draws.empty());
    }
};

}  // namespace

TEST_F(Split, LoneQueuedDrawClearsTheFlag)
{
    MakeMulti();
    Triangle(0, 0);
    gs->splitCheckPending = 1;
    AD({{kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(8 << 4, 0, 0)}});
    EXPECT_TRUE(gs->splitCheckPending);  // no primitive completed yet
    AD({{kXYZ2, Xyz(0, 8 << 4, 0)}});
    EXPECT_FALSE(gs->splitCheckPending);
    EXPECT_TRUE(gs->draws.empty());
    EXPECT_EQ(gs->indexQueue->count, 6u);
}

// After the switch back to draw 0, its first triangle decides.
TEST_F(Split, FirstPrimitiveAfterTheSwitch)
{
    struct Case {
        const char* name;
        uint64_t test1;
        std::array<uint32_t, 6> xy;  // the three vertices, pixels
        bool split;
    };
    const Case cases[] = {
        // Shares two positions with draw 0's last triangle (8, 8), (16, 8), (8, 16).
        {"shared vertices", kDepthLess, {16, 8, 8, 16, 9, 9}, false},
        {"inside the saved rectangle", kDepthLess, {2, 2, 4, 2, 2, 4}, true},
        {"past the saved rectangle", kDepthLess, {2, 2, 40, 2, 2, 4}, false},
        // Over draw 1's area, whose alpha test compares.
        {"next draw compares", kDepthLess | kAlphaLess, {100, 0, 104, 0, 100, 4}, true},
        {"next draw always passes", kDepthLess | 0x1 | (1 << 1), {100, 0, 104, 0, 100, 4}, false},
        {"next draw without alpha test", kDepthLess, {100, 0, 104, 0, 100, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDrawsBackToFirst(c.test1, c.xy[0], c.xy[1]);
        AD({{kXYZ2, Xyz(c.xy[2] << 4, c.xy[3] << 4, 0)}});
        EXPECT_TRUE(gs->splitCheckPending);  // no primitive completed yet
        AD({{kXYZ2, Xyz(c.xy[4] << 4, c.xy[5] << 4, 0)}});
        EXPECT_FALSE(gs->splitCheckPending);
        if (c.split) {
            ASSERT_EQ(gs->draws.size(), 2u);
            EXPECT_EQ(gs->draws[0].reason, GSFlushContextChange);
            EXPECT_EQ(gs->draws[0].indices.size(), 6u);
            EXPECT_EQ(gs->draws[1].reason, GSFlushContextChange);
            EXPECT_EQ(gs->draws[1].indices.size(), 3u);
            EXPECT_EQ(gs->queuedDrawCount, 1);
            EXPECT_EQ(gs->indexQueue->count, 3u);  // the triangle starts the emptied queue
        } else {
            EXPECT_TRUE(gs->draws.empty());
            EXPECT_EQ(gs->queuedDrawCount, 2);
        }
        gs.reset();
        ActiveGSConfig = saved;
    }
}

// Points: the test with one vertex, against a faked second queued draw.
TEST_F(Split, Points)
{
    struct Case {
        const char* name;
        uint32_t x, y;            // the new point, pixels; the queued one is at (10, 10)
        std::array<int32_t, 4> saved, next;
        bool split;
    };
    const Case cases[] = {
        {"same position, inside", 10, 10, {0, 0, 20, 20}, {0, 0, 0, 0}, true},
        {"same position, outside", 10, 10, {0, 0, 5, 5}, {0, 0, 0, 0}, false},
        {"another position", 11, 10, {0, 0, 20, 20}, {0, 0, 0, 0}, false},
        {"the next draw's area never counts", 10, 10, {0, 0, 5, 5}, {0, 0, 100, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveGSConfig = saved;
        ActiveGSConfig.setOption(GSOptionMultiDraw, true);
        Make();
        AD({{kPRIM, GS_POINTLIST}, {kXYZ2, Xyz(10 << 4, 10 << 4, 0)}});
        ASSERT_EQ(gs->indexQueue->count, 1u);
        gs->queuedDrawCount = 2;
        std::memcpy(gs->queuedDraws[0].drawRect, c.saved.data(), 16);
        std::memset(static_cast<void*>(&gs->queuedDraws[1]), 0, sizeof(GSQueuedDraw));
        gs->queuedDraws[1].env.ctxt[0].TEST = kAlphaLess;
        std::memcpy(gs->queuedDraws[1].drawRect, c.next.data(), 16);
        gs->splitCheckPending = 1;
        AD({{kXYZ2, Xyz(c.x << 4, c.y << 4, 0)}});
        EXPECT_FALSE(gs->splitCheckPending);
        if (c.split) {
            ASSERT_EQ(gs->draws.size(), 1u);
            EXPECT_EQ(gs->draws[0].reason, GSFlushContextChange);
            EXPECT_EQ(gs->indexQueue->count, 1u);
        } else {
            EXPECT_TRUE(gs->draws.empty());
            EXPECT_EQ(gs->indexQueue->count, 2u);
        }
        gs.reset();
    }
}

// A fan carries every vertex from its centre into the draw it moves to:
// carried behind that draw's own vertices they pass the buffers' capacity,
// which grow first; the centre's position moves with them.
TEST_F(Split, CarriedFanGrowsTheBuffers)
{
    MakeMulti();
    AD({{kPRIM, GS_TRIANGLEFAN | 0x10 | 0x40 | 0x100}});
    const auto fan = [&](uint32_t from, uint32_t count) {
        std::vector<RunVertex> vs;
        for (uint32_t i = from; i < from + count; i++) {
            const uint32_t x = i == 0 ? 0 : 16 + (i % 97) * 16, y = i == 0 ? 0 : 16 + (i / 97) * 16;
            vs.push_back({0, 0, 0x3F800000, {0, 0, 0, 0x40}, x, y, 0, 0, false});
        }
        GifStream s;
        AppendRunTag(s, vs, false);
        Feed(s);
    };
    fan(0, 6000);
    ASSERT_EQ(gs->vertexQueue->tail, 6000u);
    AD({{kTEX0_1, Tex0(0x1100)}});
    fan(6000, 100);  // a second draw, the fan carried into it
    ASSERT_EQ(gs->queuedDrawCount, 2);
    ASSERT_EQ(gs->queuedDrawIndex, 1);
    ASSERT_EQ(gs->vertexQueue->tail, 6100u);
    const uint32_t capacity = gs->vertexCapacity;
    AD({{kTEX0_1, Tex0(0x1000)}});
    fan(6100, 1);  // back to the first draw, after its 6000 vertices
    ASSERT_EQ(gs->queuedDrawIndex, 0);
    EXPECT_GT(gs->vertexCapacity, capacity);
    const GSVertexQueue& q = *gs->vertexQueue;
    EXPECT_EQ(q.head, 6000u);
    EXPECT_EQ(q.tail, 12101u);
    EXPECT_EQ(q.buffer[6000].X, 0);  // the centre
    EXPECT_EQ(q.buffer[12099].X, 16 + (6099 % 97) * 16);  // the last carried vertex
    EXPECT_EQ(q.fanCentre[0], 0);
    EXPECT_EQ(q.fanCentre[1], 0);
    const GSIndexQueue& iq = *gs->indexQueue;
    ASSERT_GE(iq.count, 3u);
    EXPECT_EQ(std::vector<uint16_t>(iq.buffer + iq.count - 3, iq.buffer + iq.count),
              (std::vector<uint16_t>{6000, 12099, 12100}));
    EXPECT_TRUE(gs->draws.empty());
}
