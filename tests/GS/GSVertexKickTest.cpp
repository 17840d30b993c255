// The vertex-kick handlers: which member each table slot holds, the register
// decodes, and per type the queue, indices and draw rectangle a vertex
// sequence leaves.
#include "GSVertexKickSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace gsstate;
using namespace gskick;

namespace {

class VertexKick : public KickTest {
protected:
    void Prim(uint64_t prim) { AD({{kPRIM, prim}}); }
};

bool SameRow(const GSState& g, const KickRecorder::Row& r)
{
    return g.packedHandlers[4] == r.packed[0] && g.packedHandlers[12] == r.packed[1] &&
           g.packedHandlers[5] == r.packed[2] && g.packedHandlers[13] == r.packed[3] &&
           g.adHandlers[4] == r.ad[0] && g.adHandlers[12] == r.ad[1] && g.adHandlers[5] == r.ad[2] &&
           g.adHandlers[13] == r.ad[3] && g.currentRunXYZF2Handler == r.runF2 && g.currentRunXYZ2Handler == r.run2;
}

}  // namespace

// Renderer x hwAutoFlushLevel x swAutoFlush gives each type's build; PRIM, a
// tag's PRE, a reset and a settings change all select the row.
TEST_F(VertexKick, SelectionByRendererAndSettings)
{
    for (int software = 0; software < 2; software++)
        for (uint8_t level = 0; level < 3; level++)
            for (int sw = 0; sw < 2; sw++) {
                ActiveGSConfig = saved;
                ActiveGSConfig.RendererCode = software ? 13 : -1;
                ActiveGSConfig.HwAutoFlushLevel = level;
                ActiveGSConfig.setOption(GSOptionSoftwareAutoFlush, sw != 0);
                const bool autoFlush = software ? sw != 0 : level != 0;
                Make();
                SCOPED_TRACE(testing::Message() << "software " << software << " level " << int(level) << " sw " << sw);
                EXPECT_TRUE(SameRow(*gs, KickRecorder::ExpectedRow(0, true)));  // after the reset
                for (uint32_t t = 0; t < 8; t++) {
                    Prim(t);
                    EXPECT_TRUE(SameRow(*gs, KickRecorder::ExpectedRow(t, autoFlush))) << "PRIM " << t;
                }
                // PRE on a PACKED tag selects too.
                GifStream s;
                s.Tag(1, false, 0, 1, 0xF, true, GS_TRIANGLEFAN);
                s.Unit(0, 0);
                Feed(s);
                EXPECT_TRUE(SameRow(*gs, KickRecorder::ExpectedRow(GS_TRIANGLEFAN, autoFlush)));
                gs->ResetGS(false);
                EXPECT_TRUE(SameRow(*gs, KickRecorder::ExpectedRow(0, true)));
                gs.reset();
            }

    // A settings change refills the tables and selects the current row again.
    ActiveGSConfig = saved;
    ActiveGSConfig.RendererCode = -1;
    Make();
    Prim(GS_SPRITE);
    const GSConfig previous = ActiveGSConfig;
    ActiveGSConfig.HwAutoFlushLevel = 2;
    gs->ApplySettingsChange(previous);
    EXPECT_TRUE(SameRow(*gs, KickRecorder::ExpectedRow(GS_SPRITE, true)));
}

// REGLIST XYZF2 takes the A+D member of the current type: its 64-bit layout.
TEST_F(VertexKick, ReglistTakesTheADMember)
{
    Make();
    Prim(GS_POINTLIST);
    GifStream s;
    s.Tag(1, false, 1, 2, 0x44);  // REGLIST: XYZF2, XYZF2
    s.Unit(Xyz(0x10, 0x20, 0) | (uint64_t{0xAB} << 56), Xyz(0x30, 0x40, 0x123456));
    Feed(s);
    EXPECT_EQ(gs->currentVertex.X, 0x30);
    EXPECT_EQ(gs->currentVertex.Y, 0x40);
    EXPECT_EQ(gs->currentVertex.Z, 0x123456u);
    EXPECT_EQ(gs->indexQueue->count, 2u);
    EXPECT_EQ(gs->vertexQueue->buffer[0].FOG, 0xABu);
}

// The four layouts and the run groups, bit by bit.
TEST_F(VertexKick, DecodingOfEveryForm)
{
    Make();
    Prim(GS_INVALID);  // decode only: nothing is queued
    gs->currentVertex.UV = 0x12345678;
    gs->currentVertex.FOG = 0x77;

    // Packed XYZF2 layout, every bit set: the fields are masked.
    std::array<uint8_t, 16> ones;
    ones.fill(0xFF);
    Packed(0xC, ones);
    EXPECT_EQ(gs->currentVertex.X, 0xFFFF);
    EXPECT_EQ(gs->currentVertex.Y, 0xFFFF);
    EXPECT_EQ(gs->currentVertex.Z, 0xFFFFFFu);
    EXPECT_EQ(gs->currentVertex.FOG, 0xFFu);
    // Packed XYZ2: all 32 bits of Z, FOG kept.
    Packed(0x5, PackedXyz2(1, 2, 0xFEDCBA98));
    EXPECT_EQ(gs->currentVertex.Z, 0xFEDCBA98u);
    EXPECT_EQ(gs->currentVertex.FOG, 0xFFu);
    // 64-bit XYZF3: FOG from bits 56-63, Z 24 bits.
    AD({{0x0C, 0xA1FFFFFF00050006ull}});
    EXPECT_EQ(gs->currentVertex.X, 6);
    EXPECT_EQ(gs->currentVertex.Y, 5);
    EXPECT_EQ(gs->currentVertex.Z, 0xFFFFFFu);
    EXPECT_EQ(gs->currentVertex.FOG, 0xA1u);
    // 64-bit XYZ3: all 32 bits of Z.
    AD({{kXYZ3, 0xA1FFFFFF00050006ull}});
    EXPECT_EQ(gs->currentVertex.Z, 0xA1FFFFFFu);
    EXPECT_EQ(gs->currentVertex.UV, 0x12345678u);
    EXPECT_EQ(gs->vertexQueue->tail, gs->vertexQueue->head);

    // Run groups: Q +0 becomes the smallest normal in the vertex, -0 and NaN
    // stay; pendingQ takes the raw Q of the last group.
    struct QCase {
        uint32_t q, vertexQ, pending;
    };
    const QCase qs[] = {{0, 0x00800000, 0}, {0x80000000, 0x80000000, 0x80000000},
                        {0x7FC00001, 0x7FC00001, 0x7FC00001}, {0x40000000, 0x40000000, 0x40000000}};
    for (const QCase& c : qs) {
        GifStream s;
        AppendRunTag(s, {{1.5f, 2.5f, c.q, {1, 2, 3, 4}, 0x11, 0x22, 0x333333, 0x44, false}}, true);
        Feed(s);
        uint32_t vq, pq;
        std::memcpy(&vq, &gs->currentVertex.Q, 4);
        std::memcpy(&pq, &gs->pendingQ, 4);
        EXPECT_EQ(vq, c.vertexQ) << std::hex << c.q;
        EXPECT_EQ(pq, c.pending) << std::hex << c.q;
        EXPECT_EQ(gs->currentVertex.S, 1.5f);
        EXPECT_EQ(gs->currentVertex.T, 2.5f);
        EXPECT_EQ(gs->currentVertex.RGBA[3], 4);
        EXPECT_EQ(gs->currentVertex.Z, 0x333333u);
        EXPECT_EQ(gs->currentVertex.FOG, 0x44u);
        EXPECT_EQ(gs->currentVertex.UV, 0x12345678u);
    }
}

namespace {

// One write of a vertex sequence.
enum Form { kAd, kStore, kAdc };
struct V {
    int32_t x, y;  // pixels; 12.4 = x * 16 + frac
    Form form = kAd;
    int32_t frac = 8;
};
struct KickCase {
    const char* name;
    uint32_t prim;
    std::vector<V> vertices;
    std::vector<uint16_t> indices;
    uint32_t head, tail, next;
    std::array<int32_t, 4> drawRect;  // checked when indices are queued
};

}  // namespace

// Per type: a sequence of vertices (A+D kicks, XYZ3 stores, packed ADC)
// gives the indices, head/tail/next and drawRect.
TEST_F(VertexKick, SequencesPerType)
{
    const KickCase cases[] = {
        // Points: the subpixel scissor reaches 639 * 16 + 8 exclusive.
        {"points", GS_POINTLIST, {{1, 2}, {640, 0, kAd, -8}, {639, 0, kAd, 7}, {-1, 0, kAd, 7}, {5, 5, kStore}},
         {0, 1}, 2, 2, 2, {1, 0, 640, 3}},
        {"lines", GS_LINELIST, {{0, 0}, {10, 10}, {20, 0, kStore}, {30, 0}, {1, 1, kStore}, {2, 2, kStore}},
         {0, 1, 2, 3}, 4, 4, 4, {0, 0, 31, 11}},
        {"lines culled off the right", GS_LINELIST, {{700, 0}, {800, 0}}, {}, 0, 0, 0, {}},
        // Worked example: a culled segment, then a visible one moved down.
        {"line strip compaction", GS_LINESTRIP, {{700, 0}, {800, 0}, {10, 10}}, {0, 1}, 1, 2, 2, {10, 0, 640, 11}},
        {"line strip store moves on", GS_LINESTRIP, {{0, 0}, {5, 5, kStore}, {10, 10}}, {0, 1}, 1, 2, 2,
         {5, 5, 11, 11}},
        {"triangles", GS_TRIANGLELIST, {{0, 0}, {10, 0}, {0, 10}, {4, 4, kStore}, {20, 20}, {30, 20}},
         {0, 1, 2, 3, 4, 5}, 6, 6, 6, {1, 1, 31, 21}},
        {"triangle coincident culled", GS_TRIANGLELIST, {{0, 0}, {0, 0}, {0, 10}}, {}, 0, 0, 0, {}},
        {"triangle adc dropped", GS_TRIANGLELIST, {{0, 0}, {10, 0}, {0, 10, kAdc}}, {}, 0, 0, 0, {}},
        // Worked example: visible, three culled (flat), visible moved down.
        {"strip compaction", GS_TRIANGLESTRIP,
         {{0, 10, kAd, 0}, {1, 0, kAd, 0}, {2, 0, kAd, 0}, {3, 0, kAd, 0}, {4, 0, kAd, 0}, {5, 0, kAd, 0},
          {6, 10, kAd, 0}},
         {0, 1, 2, 3, 4, 5}, 4, 6, 6, {0, 0, 6, 10}},
        {"fan", GS_TRIANGLEFAN, {{0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {5, 5, kStore}, {-5, 5}},
         {0, 1, 2, 0, 3, 4, 0, 5, 6}, 0, 7, 7, {1, 1, 640, 11}},
        {"sprites", GS_SPRITE, {{0, 0}, {10, 10}, {20, 20, kStore}, {30, 30}, {700, 0}, {800, 10}},
         {0, 1, 2, 3}, 4, 4, 4, {1, 1, 31, 31}},
        {"sprite flat culled", GS_SPRITE, {{0, 0, kAd, 0}, {10, 0, kAd, 0}}, {}, 0, 0, 0, {}},
    };
    Make();
    for (const KickCase& c : cases) {
        SCOPED_TRACE(c.name);
        gs->ResetGS(false);
        GifStream s;
        BasicSetup(s);
        Feed(s);
        Prim(c.prim);
        gs->draws.clear();
        for (const V& v : c.vertices) {
            const uint32_t x = static_cast<uint32_t>(v.x * 16 + v.frac), y = static_cast<uint32_t>(v.y * 16 + v.frac);
            if (v.form == kAdc)
                Packed(0x5, PackedXyz2(x, y, 0, true));
            else
                AD({{v.form == kStore ? kXYZ3 : kXYZ2, Xyz(x & 0xFFFF, y & 0xFFFF, 0)}});
        }
        const GSIndexQueue& iq = *gs->indexQueue;
        EXPECT_EQ(std::vector<uint16_t>(iq.buffer, iq.buffer + iq.count), c.indices);
        EXPECT_EQ(gs->vertexQueue->head, c.head);
        EXPECT_EQ(gs->vertexQueue->tail, c.tail);
        EXPECT_EQ(gs->vertexQueue->next, c.next);
        if (!c.indices.empty()) {
            EXPECT_EQ(std::vector<int32_t>(gs->drawRect, gs->drawRect + 4),
                      std::vector<int32_t>(c.drawRect.begin(), c.drawRect.end()));
        }
        EXPECT_TRUE(gs->draws.empty());
    }
}

// With the scissor empty every completed primitive is dropped; AA1 asks the
// renderer and widens the box by a pixel; nativeResolution snaps it.
TEST_F(VertexKick, ScissorEmptyCoverageAndNativeResolution)
{
    Make();
    AD({{kSCISSOR_1, Scissor(10, 5, 0, 447)}, {kPRIM, GS_TRIANGLELIST}});
    AD({{kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(160, 0, 0)}, {kXYZ2, Xyz(0, 160, 0)}});
    EXPECT_EQ(gs->indexQueue->count, 0u);
    EXPECT_EQ(gs->vertexQueue->tail, 0u);

    // A triangle just left of the scissor: culled unless AA1 widens it.
    AD({{kSCISSOR_1, Scissor(20, 639, 0, 447)}, {kPRIM, GS_TRIANGLELIST | 0x80}});
    const auto tri = [&] { AD({{kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(311, 0, 0)}, {kXYZ2, Xyz(0, 160, 0)}}); };
    tri();
    EXPECT_EQ(gs->indexQueue->count, 0u);
    EXPECT_EQ(gs->coverageQueries, 1);
    gs->coverage = true;
    tri();
    EXPECT_EQ(gs->indexQueue->count, 3u);
    EXPECT_EQ(gs->drawRect[0], 20);
    EXPECT_EQ(gs->drawRect[2], 21);  // (311 + 16) >> 4, +1

    // Native resolution: a triangle inside one pixel column rounds to nothing.
    gs->ResetGS(false);
    GifStream s;
    BasicSetup(s);
    Feed(s);
    gs->nativeResolution = 1;
    Prim(GS_TRIANGLELIST);
    AD({{kXYZ2, Xyz(17, 17, 0)}, {kXYZ2, Xyz(30, 17, 0)}, {kXYZ2, Xyz(17, 30, 0)}});
    EXPECT_EQ(gs->indexQueue->count, 0u);
    AD({{kXYZ2, Xyz(17, 17, 0)}, {kXYZ2, Xyz(50, 17, 0)}, {kXYZ2, Xyz(17, 50, 0)}});
    EXPECT_EQ(gs->indexQueue->count, 3u);
    EXPECT_EQ(std::vector<int32_t>(gs->drawRect, gs->drawRect + 4), (std::vector<int32_t>{2, 2, 4, 4}));
}

// The depth step of 32-bit depth buffers under a hardware renderer.
TEST_F(VertexKick, DepthStep)
{
    struct Case {
        int8_t renderer;
        uint8_t mode;
        uint32_t zpsm;
        uint32_t z;
    };
    const Case cases[] = {{-1, 1, 0x30, 0x00123478}, {-1, 2, 0x30, 0x00345678}, {-1, 0, 0x30, 0x12345678},
                          {13, 1, 0x30, 0x12345678}, {-1, 1, 0x32, 0x12345678}};
    for (const Case& c : cases) {
        ActiveGSConfig = saved;
        ActiveGSConfig.RendererCode = c.renderer;
        ActiveGSConfig.VertexKickOption = c.mode;
        Make();
        AD({{kZBUF_1, 0x100 | (uint64_t{c.zpsm} << 24)}, {kPRIM, GS_POINTLIST}, {kXYZ2, Xyz(16, 16, 0x12345678)}});
        EXPECT_EQ(gs->vertexQueue->buffer[0].Z, c.z) << int(c.renderer) << " " << int(c.mode);
        gs.reset();
    }
}

// The sprite's first corner takes the second's Q under ST/Q, not under FST.
TEST_F(VertexKick, SpriteQCopy)
{
    Make();
    for (uint64_t fst : {0ull, 0x100ull}) {
        gs->ResetGS(false);
        GifStream s;
        BasicSetup(s);
        Feed(s);
        Prim(GS_SPRITE | fst);
        GifStream r;
        AppendRunTag(r, {{0, 0, 0x3F800000, {}, 0, 0, 0, 0, false}, {0, 0, 0x40000000, {}, 160, 160, 0, 0, false}},
                     false);
        Feed(r);
        ASSERT_EQ(gs->indexQueue->count, 2u);
        EXPECT_EQ(gs->vertexQueue->buffer[0].Q, fst ? 1.0f : 2.0f);
    }
}

// Each type draws at its vertex-count limit with VERTEX COUNT, and a run
// goes on with its next group.
TEST_F(VertexKick, VertexCountLimits)
{
    struct Case {
        uint32_t prim;
        uint32_t limit;
    };
    const Case cases[] = {{GS_POINTLIST, 16379}, {GS_LINELIST, 16379}, {GS_LINESTRIP, 16379},
                          {GS_TRIANGLELIST, 65532}, {GS_TRIANGLESTRIP, 65532}, {GS_TRIANGLEFAN, 65532},
                          {GS_SPRITE, 32765}};
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prim);
        gs->ResetGS(false);
        GifStream setup;
        BasicSetup(setup);
        Feed(setup);
        Prim(c.prim);
        gs->draws.clear();
        std::vector<RunVertex> vs;
        const uint32_t vpp = static_cast<uint32_t>(kGSVerticesPerPrim[c.prim]);
        const uint32_t total = (c.limit + vpp) / vpp * vpp + vpp;
        for (uint32_t i = 0; i < total; i++) {
            // Every primitive visible: zig-zag positions, a fan around (0, 0).
            uint32_t x = (i * 16) % 4096 + 16, y = (i & 1) ? 800 : 16;
            if (c.prim == GS_SPRITE)
                x = (i & 1) ? 320 : 16;
            if (c.prim == GS_TRIANGLEFAN && i == 0)
                x = y = 0;
            vs.push_back({0, 0, 0x3F800000, {}, x, y, 0, 0, false});
        }
        GifStream s;
        AppendRunTag(s, vs, false);
        Feed(s);
        ASSERT_GE(gs->draws.size(), 1u);
        EXPECT_EQ(gs->draws[0].reason, GSFlushVertexCount);
        EXPECT_GE(gs->draws[0].vertices.size(), c.limit);
        EXPECT_LT(gs->draws[0].vertices.size(), c.limit + vpp);
        EXPECT_GT(gs->indexQueue->count, 0u);  // the run went on
    }
}

// Strips and fans go on across a draw: the next vertex completes a triangle
// with the kept ones.
TEST_F(VertexKick, StripAndFanContinueAcrossAFlush)
{
    Make();
    for (uint32_t prim : {GS_TRIANGLESTRIP, GS_TRIANGLEFAN, GS_LINESTRIP}) {
        SCOPED_TRACE(prim);
        gs->ResetGS(false);
        GifStream setup;
        BasicSetup(setup);
        Feed(setup);
        Prim(prim);
        gs->draws.clear();
        AD({{kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(160, 0, 0)}, {kXYZ2, Xyz(160, 160, 0)}});
        gs->FlushForReason(GSFlushIdle);
        ASSERT_EQ(gs->draws.size(), 1u);
        AD({{kXYZ2, Xyz(0, 320, 0)}});
        const GSIndexQueue& iq = *gs->indexQueue;
        const std::vector<uint16_t> got(iq.buffer, iq.buffer + iq.count);
        if (prim == GS_LINESTRIP)
            EXPECT_EQ(got, (std::vector<uint16_t>{0, 1}));
        else
            EXPECT_EQ(got, (std::vector<uint16_t>{0, 1, 2}));
        const GSDrawVertex* b = gs->vertexQueue->buffer;
        EXPECT_EQ(b[got[0]].X, prim == GS_TRIANGLEFAN ? 0 : 160);
        EXPECT_EQ(b[got.back()].Y, 320);
    }
}

// Long culled runs keep the buffers bounded: strips and fans move the
// vertices they still need down instead of growing, and a fan's indices stay
// in 16 bits over 70,000 culled vertices.
TEST_F(VertexKick, LongCulledRunsStayBounded)
{
    Make();
    const uint32_t capacity = gs->vertexCapacity;
    for (uint32_t prim : {GS_LINESTRIP, GS_TRIANGLESTRIP, GS_TRIANGLEFAN}) {
        SCOPED_TRACE(prim);
        gs->ResetGS(false);
        GifStream setup;
        BasicSetup(setup);
        Feed(setup);
        Prim(prim);
        gs->draws.clear();
        std::vector<RunVertex> vs;
        // A visible first primitive, then 70,000 culled vertices: off the
        // right edge, and flat with the centre for the fan.
        vs.push_back({0, 0, 0x3F800000, {}, 16, 16, 0, 0, false});
        vs.push_back({0, 0, 0x3F800000, {}, 320, 16, 0, 0, false});
        vs.push_back({0, 0, 0x3F800000, {}, 16, 320, 0, 0, false});
        for (uint32_t i = 0; i < 70000; i++)
            vs.push_back({0, 0, 0x3F800000, {}, 20000 + (i & 255) * 16,
                          (i & 1) && prim != GS_TRIANGLEFAN ? 3000u : 16u, 0, 0, false});
        // Then a visible one again.
        vs.push_back({0, 0, 0x3F800000, {}, 320, 320, 0, 0, false});
        vs.push_back({0, 0, 0x3F800000, {}, 330, 16, 0, 0, false});
        GifStream s;
        AppendRunTag(s, vs, false);
        Feed(s);
        EXPECT_EQ(gs->vertexCapacity, capacity);
        const GSIndexQueue& iq = *gs->indexQueue;
        ASSERT_GT(iq.count, 3u);
        for (uint32_t i = 0; i < iq.count; i++)
            ASSERT_LT(iq.buffer[i], gs->vertexQueue->tail);
        // The last primitive's vertices are the last two sent.
        const GSDrawVertex* b = gs->vertexQueue->buffer;
        EXPECT_EQ(b[iq.buffer[iq.count - 1]].X, 330);
        if (prim == GS_TRIANGLEFAN) {
            EXPECT_EQ(b[iq.buffer[iq.count - 3]].X, 16);  // the centre
            EXPECT_EQ(b[iq.buffer[iq.count - 3]].Y, 16);
        }
        EXPECT_TRUE(gs->draws.empty());
    }
}

// The first accepted primitive of a draw takes the snapshot; a waiting
// vertex and a culled primitive take none.
TEST_F(VertexKick, StartOfDrawSnapshot)
{
    Make();
    AD({{kPRIM, GS_LINELIST}, {kFOGCOL, 0x123456}});
    gs->dirtyRegisters = 0x40;
    AD({{kXYZ2, Xyz(20000, 16, 0)}});
    EXPECT_EQ(gs->drawnContextIndex, -1);
    EXPECT_EQ(gs->dirtyRegisters, 0x40u);
    AD({{kXYZ2, Xyz(30000, 16, 0)}});  // culled
    EXPECT_EQ(gs->drawnContextIndex, -1);
    AD({{kXYZ2, Xyz(16, 16, 0)}, {kXYZ2, Xyz(160, 160, 0)}});
    EXPECT_EQ(gs->drawnContextIndex, 0);
    EXPECT_EQ(gs->dirtyRegisters, 0u);
    EXPECT_EQ(gs->drawnEnv.FOGCOL, 0x123456u);
    EXPECT_EQ(gs->indexQueue->count, 2u);
}
