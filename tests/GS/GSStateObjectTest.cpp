// The GS state object: construction, reset, register handlers, the display
// state and the per-draw step.
#include "GSActiveConfig.h"
#include "GSDataAccess.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gsstate;

namespace {

// Registers and queued vertices stay in the state between calls, so a test can split its input
// over several feeds and look at the state after each.
void Feed(RecordingRenderer& gs, const GifStream& s) { gs.TransferGIFPath3(s.Data(), s.Units()); }

// A+D writes of a few vertices of one type.
GifStream Vertices(uint32_t prim, const std::vector<std::pair<uint32_t, uint32_t>>& xy)
{
    GifStream s;
    // PRIM leads the packet, so the vertices after it are queued under that type. Coordinates come
    // in whole pixels and the shift by 4 below turns them into sixteenths: pixel 10 is written as
    // 160.
    std::vector<std::pair<uint8_t, uint64_t>> w{{kPRIM, prim}};
    for (auto [x, y] : xy)
        w.push_back({kXYZ2, Xyz(x << 4, y << 4, 0)});
    s.AD(w);
    return s;
}

}  // namespace

TEST(GSStateObject, ConstructionDefaults)
{
    RecordingRenderer gs;
    EXPECT_EQ(gs.env.PRMODECONT & 1, 1u);
    EXPECT_EQ(gs.pendingQ, 1.0f);
    EXPECT_EQ(gs.flushReason, GSFlushIdle);
    EXPECT_EQ(gs.vertexCapacity, 9997u);
    EXPECT_EQ(gs.queuedDrawCount, 1);
    // Memory is sampled, one word in every 4099. The odd step lands at a different offset in
    // successive pages instead of probing the same spot in each.
    for (uint32_t i = 0; i < kGSMemorySize / 4; i += 4099)
        ASSERT_EQ(gs.mem.Words()[i], 0u);
    EXPECT_FALSE(gs.IsCoverageAlphaSupported());
}

TEST(GSStateObject, ResetDrawsQueuedPrimitivesFirstAndKeepsMemory)
{
    RecordingRenderer gs;
    GifStream s;
    BasicSetup(s);
    Feed(gs, s);
    Feed(gs, Vertices(GS_TRIANGLELIST, {{0, 0}, {10, 0}, {0, 10}}));
    // Written straight into memory, not by a transfer. The recorder only copies a draw and
    // rasterises nothing, so the triangle flushed by the reset cannot overwrite this word.
    gs.mem.Words()[100] = 0x12345678;
    // Grow the buffers past their first size.
    gs.GrowBuffer();
    EXPECT_EQ(gs.vertexCapacity, 14992u);
    // The reset has to flush the queued triangle before it clears the registers and returns the
    // buffers to their first size. Flushed later, the triangle would be lost or drawn with cleared
    // state.
    gs.ResetGS(false);
    ASSERT_EQ(gs.draws.size(), 1u);
    EXPECT_EQ(gs.draws[0].reason, GSFlushReset);
    EXPECT_EQ(gs.mem.Words()[100], 0x12345678u);
    EXPECT_EQ(gs.vertexCapacity, 9997u);
    EXPECT_EQ(gs.env.PRIM, 0u);
}

TEST(GSStateObject, SoftResetScissorByRenderer)
{
    RecordingRenderer gs;
    ActiveGSConfig.RendererCode = 13;  // software
    gs.ResetGS(false);
    // A zero SCISSOR gives a left edge of 0 * 16 - 8 = -8 in sixteenths of a pixel. The right edge
    // is 0 * 16 + 8 = 8, which the full reset below yields even with renderer code -1.
    EXPECT_EQ(gs.env.ctxt[0].subpixelScissor[0], -8);
    ActiveGSConfig.RendererCode = -1;
    gs.ResetGS(false);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(gs.env.ctxt[1].subpixelScissor[k], -1);
    gs.ResetGS(true);
    EXPECT_EQ(gs.env.ctxt[1].subpixelScissor[2], 8);
}

// One table of A+D writes: the stored value and the dirty bits after it.
TEST(GSStateHandlers, WritesStoreDeriveAndMarkDirty)
{
    struct Case {
        const char* name;
        uint8_t addr;
        uint64_t value;
        uint64_t GSEnvRegisters::*global;  // or null for a context register
        int ctxReg;                        // index into the context's registers
        uint64_t stored;
        uint32_t dirty;
    };
    // ALPHA 0xFF is four 2-bit fields of 3, each stored as 2, which gives 0xAA. The 0x2C frame
    // becomes a 32-bit one with FBMSK 0x0FFFFFFF, so only the top four bits stay writable.
    // XYOFFSET keeps 16 bits for each axis. A row whose ctxReg is -1 has no stored value to
    // compare and checks the dirty bits alone.
    const Case cases[] = {
        {"alpha 3333 -> 2222", kALPHA_1, 0xFF, nullptr, 7, 0xAA, kDirtyAlpha},
        {"frame FBW 40 -> 32", kFRAME_1, Frame(0, 40, 0), nullptr, 10, Frame(0, 32, 0), kDirtyFrame},
        {"frame P_4HH -> C_32", kFRAME_1, Frame(5, 10, 0x2C), nullptr, 10, Frame(5, 10, 0, 0x0FFFFFFF), kDirtyFrame},
        {"test", kTEST_1, 0x30001, nullptr, 8, 0x30001, kDirtyTest},
        {"clamp", kCLAMP_1, 0x5, nullptr, 3, 0x5, kDirtyClamp},
        {"tex1", kTEX1_1, 0x60, nullptr, 2, 0x60, kDirtyTex1},
        {"xyoffset masked", kXYOFFSET_1, 0xFFFFFFFFFFFFFFFFull, nullptr, 0, 0xFFFF0000FFFFull, kDirtyXyoffset},
        {"scissor", kSCISSOR_1, Scissor(1, 2, 3, 4), nullptr, 6, Scissor(1, 2, 3, 4), kDirtyScissor},
        {"fba", kFBA_1, 1, nullptr, 9, 1, kDirtyFba},
        {"texa", kTEXA, 0x80FF, &GSEnvRegisters::TEXA, 0, 0x80FF, kDirtyTexa},
        {"fogcol", kFOGCOL, 0x123456, &GSEnvRegisters::FOGCOL, 0, 0x123456, kDirtyFogcol},
        {"dimx", kDIMX, 0x7, &GSEnvRegisters::DIMX, 0, 0x7, kDirtyDimx},
        {"dthe", kDTHE, 1, &GSEnvRegisters::DTHE, 0, 1, kDirtyDthe},
        {"colclamp", kCOLCLAMP, 1, &GSEnvRegisters::COLCLAMP, 0, 1, kDirtyColclamp},
        {"pabe", kPABE, 1, &GSEnvRegisters::PABE, 0, 1, kDirtyPabe},
        {"scanmsk", kSCANMSK, 2, &GSEnvRegisters::SCANMSK, 0, 2, kDirtyScanmsk},
        {"texclut no bit", kTEXCLUT, 0x41, &GSEnvRegisters::TEXCLUT, 0, 0x41, 0},
        {"prmodecont bit 0 only", kPRMODECONT, 3, &GSEnvRegisters::PRMODECONT, 0, 1, 0},
        {"address 0x91 is RGBAQ", 0x91, 0, nullptr, -1, 0, 0},
    };
    for (const Case& c : cases) {
        // A new state for each row, so the dirty bits come from that row's single write.
        RecordingRenderer gs;
        GifStream s;
        s.AD({{c.addr, c.value}});
        Feed(gs, s);
        if (c.global) {
            EXPECT_EQ(gs.env.*c.global, c.stored) << c.name;
        } else if (c.ctxReg >= 0) {
            EXPECT_EQ(gs.env.ctxt[0].Registers()[c.ctxReg], c.stored) << c.name;
        }
        // The whole mask is compared, so a handler that also marked some other register would fail
        // here.
        EXPECT_EQ(gs.dirtyRegisters, c.dirty) << c.name;
        // Writing back the draw-time value clears the bit again.
        if (c.dirty && c.global) {
            // A dirty bit means that the register differs from its value at the last draw, held in
            // drawnEnv. Writing that value back must therefore clear the bit, which saves a
            // needless flush. Context rows and rows with no dirty bit skip this step.
            GifStream back;
            back.AD({{c.addr, gs.drawnEnv.*c.global}});
            Feed(gs, back);
            EXPECT_EQ(gs.dirtyRegisters, 0u) << c.name;
        }
    }
}

TEST(GSStateHandlers, FieldRules)
{
    RecordingRenderer gs;
    GifStream s;
    // Scissor derived values; a write to the other context leaves its bit.
    s.AD({{kSCISSOR_1, Scissor(10, 20, 30, 40)}, {kSCISSOR_2, Scissor(1, 1, 1, 1)}});
    Feed(gs, s);
    // The arrays run left, top, right, bottom, while Scissor takes x0, x1, y0, y1. The pixel right
    // edge is exclusive, 20 + 1 = 21. In sixteenths the top is 30 * 16 - 8 = 472 and the bottom 40
    // * 16 + 8 = 648.
    EXPECT_EQ(gs.env.ctxt[0].pixelScissor[0], 10);
    EXPECT_EQ(gs.env.ctxt[0].pixelScissor[2], 21);
    EXPECT_EQ(gs.env.ctxt[0].subpixelScissor[1], 30 * 16 - 8);
    EXPECT_EQ(gs.env.ctxt[0].subpixelScissor[3], 40 * 16 + 8);
    EXPECT_EQ(gs.dirtyRegisters, kDirtyScissor);

    // ZBUF Z_16 under C_32 stays 0x32; under a Z_32 frame it reads as C_16.
    GifStream z;
    z.AD({{kZBUF_1, uint64_t{0x32} << 24}});
    Feed(gs, z);
    EXPECT_EQ((gs.env.ctxt[0].ZBUF >> 24) & 0x3F, 0x32u);
    GifStream z2;
    // FRAME goes first so that the ZBUF write meets a Z format frame. The same 0x32 then ends up
    // as 0x02 in bits 24 to 29.
    z2.AD({{kFRAME_1, Frame(0, 10, 0x30)}, {kZBUF_1, uint64_t{0x32} << 24}});
    Feed(gs, z2);
    EXPECT_EQ((gs.env.ctxt[0].ZBUF >> 24) & 0x3F, 0x02u);

    // PRIM with AC 0 changes only the type; PRMODE with AC 1 changes nothing.
    GifStream p;
    // With AC still 1, PRIM sets type and attributes to 0x3F3 and the PRMODE write is ignored.
    // Once AC is 0, PRIM 1 replaces the type alone and leaves 0x3F1.
    p.AD({{kPRIM, 0x3F0 | 3}, {kPRMODE, 0}, {kPRMODECONT, 0}, {kPRIM, 1}});
    Feed(gs, p);
    EXPECT_EQ(gs.env.PRIM, 0x3F0u | 1);
    GifStream pm;
    // AC is still 0 from the packet before, so PRMODE now supplies the attributes: 0x3F1 becomes
    // 0x11, with type 1 kept.
    pm.AD({{kPRMODE, 0x10}});
    Feed(gs, pm);
    EXPECT_EQ(gs.env.PRIM, 0x10u | 1);
}

TEST(GSStateHandlers, QSubstitutions)
{
    RecordingRenderer gs;
    GifStream s;
    // Packed ST with Q = 0 then packed RGBAQ: the smallest normal float.
    s.Tag(1, false, 0, 2, 0x12);
    s.Unit(0, 0);
    s.Unit(0, 0);
    Feed(gs, s);
    EXPECT_EQ(GSFloatToBits(gs.currentVertex.Q), 0x00800000u);
    GifStream a;
    // The A+D form carries Q itself, in the upper word, and a positive zero there becomes 1.0
    // instead of the smallest normal float.
    a.AD({{kRGBAQ, 0}});
    Feed(gs, a);
    EXPECT_EQ(gs.currentVertex.Q, 1.0f);
    GifStream n;
    n.AD({{kRGBAQ, uint64_t{0x80000000} << 32}});
    Feed(gs, n);
    // Compared as bits because -0.0f == 0.0f holds for floats. Negative zero must pass through
    // unchanged, while the NaN below turns into the largest finite float.
    EXPECT_EQ(GSFloatToBits(gs.currentVertex.Q), 0x80000000u);
    GifStream nan;
    nan.AD({{kRGBAQ, uint64_t{0x7FC00000} << 32}});
    Feed(gs, nan);
    EXPECT_EQ(GSFloatToBits(gs.currentVertex.Q), 0x7F7FFFFFu);
}

TEST(GSStateHandlers, SettingsChangeKeepsTheCurrentTypeInstalled)
{
    RecordingRenderer gs;
    GifStream s;
    BasicSetup(s);
    s.AD({{kPRIM, GS_SPRITE}});
    Feed(gs, s);
    // The copy is taken before the option flips, since ApplySettingsChange is given the old
    // settings. It also restores the global configuration at the end, which other tests share.
    const GSConfig previous = ActiveGSConfig;
    ActiveGSConfig.setOption(GSOptionPackedUV, !previous.trackPackedUV());
    gs.ApplySettingsChange(previous);
    GifStream v;
    // No PRIM is written after the settings change. The two vertices form a sprite only if the
    // vertex handling for the current type is still installed.
    v.AD({{kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(160, 160, 0)}});
    Feed(gs, v);
    EXPECT_EQ(gs.indexQueue->count, 2u);
    ActiveGSConfig = previous;
}

TEST(GSStateFlush, ReasonTexts)
{
    EXPECT_STREQ(GSFlushReasonText(2), "RESET");
    EXPECT_STREQ(GSFlushReasonText(8), "CLUT CHANGE (RELOAD REQ)");
    EXPECT_STREQ(GSFlushReasonText(256), "GS LOCAL TO LOCAL OVERWRITES CURRENT TEXTURE OR CLUT");
    EXPECT_STREQ(GSFlushReasonText(32768), "VERTEX COUNT");
    // Each reason is a single bit. 3 is two bits together, so it matches no text.
    EXPECT_STREQ(GSFlushReasonText(3), "UNKNOWN");
}

TEST(GSStateFlush, ReasonRulesAndContextChange)
{
    RecordingRenderer gs;
    GifStream s;
    BasicSetup(s);
    Feed(gs, s);
    Feed(gs, Vertices(GS_SPRITE, {{0, 0}, {10, 10}}));
    // Reason 16 is asked for, but the draw is recorded with reason 4.
    gs.DrawQueuedPrimitives(false, false, 16);
    gs.ResetVertexQueue();
    Feed(gs, Vertices(GS_SPRITE, {{0, 0}, {10, 10}}));
    gs.DrawQueuedPrimitives(false, false, GSFlushVSync);
    gs.ResetVertexQueue();
    ASSERT_EQ(gs.draws.size(), 1u);  // no display circuit: the V-sync flush keeps it
    EXPECT_EQ(gs.draws[0].reason, 4);
    // The sprite held back at V-sync must survive ResetVertexQueue, so its two indices are still
    // queued and go into the next draw.
    EXPECT_EQ(gs.indexQueue->count, 2u);
    // A changed register before the next primitive flushes with reason 4.
    GifStream t;
    // 0x10000 turns the depth test on and the 2 at bit 17 selects a comparison that can pass. With
    // 0 there the later draw would be dropped instead of recorded.
    t.AD({{kTEST_1, 0x10000 | (2 << 17)}, {kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(16, 16, 0)}});
    Feed(gs, t);
    ASSERT_EQ(gs.draws.size(), 2u);
    EXPECT_EQ(gs.draws[1].reason, 4);
    // The queued sprite is drawn with the TEST value it was queued under, not the one that caused
    // the flush. The new value appears only in the draw after it.
    EXPECT_EQ(gs.draws[1].context.TEST, 0u);
    gs.FlushForReason(GSFlushReopen);
    ASSERT_EQ(gs.draws.size(), 3u);
    EXPECT_EQ(gs.draws[2].reason, GSFlushReopen);
    EXPECT_EQ(gs.draws[2].context.TEST, 0x10000u | (2 << 17));
}

TEST(GSStateFlush, VSyncFilterKeepsDrawsOffTheDisplay)
{
    RecordingRenderer gs;
    GSPrivilegedRegisters priv{};
    priv.PMODE = 1;
    priv.DISPFB1 = 0 | (10u << 9);  // FBP 0, FBW 10, C_32
    priv.DISPLAY1 = (uint64_t{639} << 32) | (uint64_t{447} << 44);
    gs.SetPrivilegedRegisters(&priv);
    // The registers are reached through the pointer, but the display circuits are derived only
    // here, so this must run before a V-sync flush is judged against them.
    gs.RefreshDisplayState();
    GifStream s;
    BasicSetup(s);
    // A 640 x 448 C_32 buffer covers 10 x 14 = 140 pages, so the display at FBP 0 ends before page
    // 200 and the two buffers do not overlap.
    s.AD({{kFRAME_2, Frame(200, 10, 0)}, {kSCISSOR_2, Scissor(0, 639, 0, 447)}});
    Feed(gs, s);
    // Drawn into FBP 200 through context 2: off the displayed buffer.
    Feed(gs, Vertices(GS_SPRITE | 0x200, {{0, 0}, {32, 32}}));
    gs.FlushForReason(GSFlushVSync);
    EXPECT_TRUE(gs.draws.empty());
    // The V-sync flush left the sprite queued, so another reason still draws it. Had it been
    // discarded, no draw would be recorded here.
    gs.FlushForReason(GSFlushReopen);
    ASSERT_EQ(gs.draws.size(), 1u);
    // Into the displayed buffer it is drawn at V-sync.
    Feed(gs, Vertices(GS_SPRITE, {{0, 0}, {32, 32}}));
    gs.FlushForReason(GSFlushVSync);
    ASSERT_EQ(gs.draws.size(), 2u);
    EXPECT_EQ(gs.draws[1].reason, GSFlushVSync);
    EXPECT_EQ(gs.perf.spriteCopies, 1u);
}

TEST(GSStateFlush, DepthNeverIsCountedButNotDrawn)
{
    RecordingRenderer gs;
    GifStream s;
    BasicSetup(s);
    // Depth test on with comparison 0, which never passes, so no pixel could be written.
    s.AD({{kTEST_1, 0x10000}});
    Feed(gs, s);
    Feed(gs, Vertices(GS_TRIANGLELIST, {{0, 0}, {10, 0}, {0, 10}}));
    // The serial is static and carries over from earlier tests, so only its change can be checked.
    const int64_t serial = GSState::drawSerial;
    gs.FlushForReason(GSFlushReopen);
    EXPECT_TRUE(gs.draws.empty());
    EXPECT_EQ(GSState::drawSerial, serial + 1);
    EXPECT_EQ(gs.perf.Get(GSPerfCounters::Draw), 1.0);
    EXPECT_EQ(gs.perf.Get(GSPerfCounters::Prim), 1.0);
    EXPECT_EQ(gs.indexQueue->count, 0u);
}

TEST(GSStateFlush, GrowBufferSizes)
{
    RecordingRenderer gs;
    EXPECT_EQ(gs.vertexCapacity, 9997u);
    gs.GrowBuffer();
    // 9997 * 3 / 2 is 14995 in integers, and three less gives 14992.
    EXPECT_EQ(gs.vertexCapacity, 14995u - 3);
    // A long run of points grows the buffers on its own and flushes at 16379.
    GifStream s;
    BasicSetup(s);
    Feed(gs, s);
    std::vector<std::pair<uint32_t, uint32_t>> xy;
    // The points walk a 64 x 64 grid that stays inside the scissor. Of the 16400 points, 16379 go
    // out in the one draw and 21 remain queued.
    for (uint32_t i = 0; i < 16400; i++)
        xy.push_back({i & 63, (i >> 6) & 63});
    Feed(gs, Vertices(GS_POINTLIST, xy));
    ASSERT_EQ(gs.draws.size(), 1u);
    EXPECT_EQ(gs.draws[0].reason, GSFlushVertexCount);
    EXPECT_EQ(gs.draws[0].indices.size(), 16379u);
}

// The vertices an unfinished primitive keeps across a draw, per type.
TEST(GSStateSubmit, KeptVerticesPerType)
{
    struct Case {
        uint32_t prim;
        uint32_t count;
        std::vector<uint32_t> keptX;
    };
    // Vertex i has X = i, so keptX names the vertices that survive. Lists keep an incomplete
    // remainder: of five triangle-list vertices, 0 to 2 are drawn and 3 and 4 stay. Strips keep
    // the vertices that the next primitive shares. A fan keeps its hub 0 and the last vertex, 4.
    const Case cases[] = {
        {GS_POINTLIST, 3, {}},
        {GS_LINELIST, 3, {2}},
        {GS_LINESTRIP, 3, {2}},
        {GS_TRIANGLELIST, 5, {3, 4}},
        {GS_TRIANGLESTRIP, 5, {3, 4}},
        {GS_TRIANGLEFAN, 5, {0, 4}},
        {GS_SPRITE, 3, {2}},
    };
    for (const Case& c : cases) {
        RecordingRenderer gs;
        GifStream s;
        BasicSetup(s);
        Feed(gs, s);
        std::vector<std::pair<uint32_t, uint32_t>> xy;
        for (uint32_t i = 0; i < c.count; i++)
            xy.push_back({i, i * 2});
        Feed(gs, Vertices(c.prim, xy));
        gs.FlushForReason(GSFlushReopen);
        // This stops the test on a mismatch, because the loop below indexes the buffer by the
        // expected count. The kept vertices must have moved to the front, with head back at 0.
        ASSERT_EQ(gs.vertexQueue->tail, c.keptX.size()) << c.prim;
        for (size_t k = 0; k < c.keptX.size(); k++)
            EXPECT_EQ(gs.vertexQueue->buffer[k].X, c.keptX[k] << 4) << c.prim;
        EXPECT_EQ(gs.vertexQueue->head, 0u);
        EXPECT_LE(gs.vertexQueue->next, gs.vertexQueue->tail);
        // The next vertex completes the primitive with the kept ones.
        GifStream more;
        more.AD({{kXYZ2, Xyz(100 << 4, 100 << 4, 0)}});
        Feed(gs, more);
        if (c.prim != GS_POINTLIST && c.prim != GS_TRIANGLELIST) {
            EXPECT_GT(gs.indexQueue->count, 0u) << c.prim;
        }
    }
}

TEST(GSStateSubmit, StPrecisionAndSpriteQ)
{
    RecordingRenderer gs;
    GifStream s;
    BasicSetup(s);
    s.AD({{kTEX0_1, (uint64_t{8} << 26) | (uint64_t{8} << 30)}, {kPRIM, GS_SPRITE | 0x10}});
    const float q1 = 0.7f, q2 = 3.3f;
    const float st = 1.2345678f;
    const uint64_t stBits = GSFloatToBits(st) | (uint64_t{GSFloatToBits(st)} << 32);
    s.AD({{kST, stBits}, {kRGBAQ, uint64_t{GSFloatToBits(q1)} << 32}, {kXYZ2, Xyz(0, 0, 0)},
          {kST, stBits}, {kRGBAQ, uint64_t{GSFloatToBits(q2)} << 32}, {kXYZ2, Xyz(160, 160, 0)}});
    Feed(gs, s);
    gs.FlushForReason(GSFlushReopen);
    ASSERT_EQ(gs.draws.size(), 1u);
    // Both sprite vertices take the Q of the second one with its low 8 bits cleared: 3.3f is
    // 0x40533333 and becomes 0x40533300.
    const uint32_t q2Cleared = GSFloatToBits(q2) & 0xFFFFFF00u;
    EXPECT_EQ(GSFloatToBits(gs.draws[0].vertices[0].Q), q2Cleared);
    EXPECT_EQ(GSFloatToBits(gs.draws[0].vertices[1].Q), q2Cleared);
    // e(Q) - e(S) = 1 here: S keeps its sign, exponent and top 13 mantissa bits.
    EXPECT_EQ(GSFloatToBits(gs.draws[0].vertices[1].S), GSFloatToBits(st) & 0xFFFFFC00u);

    // A non-sprite draw with varying Q keeps its S and T.
    GifStream t;
    t.AD({{kPRIM, GS_TRIANGLELIST | 0x10}, {kST, stBits}, {kRGBAQ, uint64_t{GSFloatToBits(q1)} << 32},
          {kXYZ2, Xyz(0, 0, 0)}, {kRGBAQ, uint64_t{GSFloatToBits(q2)} << 32}, {kXYZ2, Xyz(160, 0, 0)},
          {kXYZ2, Xyz(0, 160, 0)}});
    Feed(gs, t);
    gs.FlushForReason(GSFlushReopen);
    ASSERT_EQ(gs.draws.size(), 2u);
    EXPECT_EQ(GSFloatToBits(gs.draws[1].vertices[0].S), GSFloatToBits(st));
    EXPECT_EQ(GSFloatToBits(gs.draws[1].vertices[0].Q), GSFloatToBits(q1));
}

TEST(GSStateDisplay, VideoModesAndFrequencies)
{
    struct Case {
        uint32_t cmod, lc, interlace;
        int32_t mode;
        float freq;
    };
    // Interlacing separates modes that share a clock: LC 22 gives mode 5 interlaced and 4
    // progressive. An unknown combination is -1, and a frequency of 0 means none is known.
    const Case cases[] = {
        {2, 0, 1, 0, 59.94f}, {3, 0, 1, 1, 50.0f}, {0, 22, 1, 5, 60.0f}, {0, 22, 0, 4, 60.0f},
        {0, 32, 0, 3, 59.94f}, {0, 32, 1, 2, 0.0f}, {1, 0, 0, -1, 0.0f}, {0, 5, 0, 2, 0.0f},
    };
    RecordingRenderer gs;
    GSPrivilegedRegisters priv{};
    // The state keeps this pointer, so the changes made to priv in the loop are seen without
    // setting it again.
    gs.SetPrivilegedRegisters(&priv);
    const GSConfig saved = ActiveGSConfig;
    ActiveGSConfig.setOption(GSOptionCircuitMerge, false);
    for (const Case& c : cases) {
        priv.SMODE1 = (uint64_t{c.lc} << 3) | (uint64_t{c.cmod} << 13);
        priv.SMODE2 = c.interlace;
        // DW is stored less one and MAGH 3 means a magnification of 4, so the framebuffer width is
        // 2560 / 4 = 640 in every row.
        priv.DISPLAY1 = (uint64_t{2559} << 32) | (uint64_t{447} << 44) | (uint64_t{3} << 23);
        priv.DISPFB1 = 10u << 9;
        priv.PMODE = 1;
        // DecodeVideoMode returns the mode plus one, so an unknown mode comes back as 0.
        EXPECT_EQ(gs.DecodeVideoMode(), c.mode + 1) << c.cmod << " " << c.lc;
        EXPECT_EQ(gs.VerticalFrequency(), c.freq) << c.cmod << " " << c.lc;
        gs.RefreshDisplayState();
        EXPECT_EQ(gs.display.videoMode, c.mode);
        // An unknown mode reads mode 2's rows: width divisor 1.
        const int32_t divisor = kGSVideoModeDividers[gs.display.TimingMode()][0];
        EXPECT_EQ(gs.display.circuit[0].framebufferRect[2], 2560 / 4);
        // With divisor 1 the width would be 2560 / 2 = 1280, and the limit brings it to 640.
        EXPECT_EQ(gs.display.circuit[0].displayRect[2], std::min(2560 / (divisor + 1), 640));
    }
    ActiveGSConfig = saved;
}

TEST(GSStateDisplay, DisabledCircuitAndFieldHeight)
{
    RecordingRenderer gs;
    GSPrivilegedRegisters priv{};
    gs.SetPrivilegedRegisters(&priv);
    priv.PMODE = 3;
    priv.SMODE1 = uint64_t{2} << 13;
    priv.SMODE2 = 3;  // interlaced, FFMD
    priv.DISPLAY1 = (uint64_t{2559} << 32) | (uint64_t{447} << 44) | (uint64_t{3} << 23);
    priv.DISPFB1 = 10u << 9;
    priv.DISPLAY2 = 0;
    priv.DISPFB2 = 0;
    gs.RefreshDisplayState();
    EXPECT_EQ(gs.display.circuit[0].enabled, 1);
    // In interlaced frame mode each field takes half the lines: 448 / 2 = 224.
    EXPECT_EQ(gs.display.circuit[0].framebufferRect[3], 224);
    // PMODE enables both circuits, but an all-zero DISPLAY2 and DISPFB2 leave the second one off.
    EXPECT_EQ(gs.display.circuit[1].enabled, 0);
}
