// The per-game fix table: which rows the settings select, the skip-draw
// range, and this game's before-draw fix over GIF streams.
#include "GSRendererHWFallbackSupport.h"

#include <gtest/gtest.h>

using namespace fallbacktest;

namespace {

// The settings select a row by its position, before-draw rows first, then draw overrides, then
// moves. Inserting or moving a row would change what an index already in use selects, so three
// names are pinned; rows 18 and 24 are the first override and the first move.
TEST(FixTable, RowsKeepTheirOrderAndNames)
{
    EXPECT_STREQ(GSHWFixTable[4].name, "GSC_Lyrant");
    EXPECT_STREQ(GSHWFixTable[18].name, "OI_PointListPalette");
    EXPECT_STREQ(GSHWFixTable[24].name, "MV_Fix00");
    for (int row = 0; row < kGSHWFixRows; row++) {
        const GSHWFixEntry& e = GSHWFixTable[row];
        const int kinds = (e.beforeDraw != nullptr) + (e.drawOverride != nullptr) + (e.move != nullptr);
        // One handler per row, together with the position check below, means the other two
        // pointers are null.
        EXPECT_EQ(kinds, 1) << e.name;
        if (row < kGSHWBeforeDrawFixes)
            EXPECT_NE(e.beforeDraw, nullptr) << e.name;
        else if (row < kGSHWBeforeDrawFixes + kGSHWDrawOverrideFixes)
            EXPECT_NE(e.drawOverride, nullptr) << e.name;
        else
            EXPECT_NE(e.move, nullptr) << e.name;
    }
}

// An index counts within its own kind: override 5 is table row 18 + 5 = 23 and move 1 is row 24 +
// 1 = 25. An index of -1, one past the end of its kind, or the fixes being switched off leaves the
// renderer's pointer null.
TEST(FixTable, SelectionFollowsTheIndices)
{
    struct Case {
        int16_t before, override, move;
        bool off;
        int beforeRow, overrideRow, moveRow;  // -1 none
    };
    const Case cases[] = {
        {-1, -1, -1, false, -1, -1, -1},  // the defaults
        {4, -1, -1, false, 4, -1, -1},
        {0, 0, 0, false, 0, 18, 24},
        {17, 5, 1, false, 17, 23, 25},
        {18, 6, 2, false, -1, -1, -1},   // one past each kind
        {4, 0, 0, true, -1, -1, -1},     // switched off
    };
    for (const Case& c : cases) {
        // The guard is declared before the rig and so outlives it. The settings are written before
        // the rig is built because the pointers are checked right after, with no draw in between.
        ConfigGuard guard;
        ActiveGSConfig.GameFixValues[0] = c.before;
        ActiveGSConfig.GameFixValues[1] = c.override;
        ActiveGSConfig.GameFixValues[2] = c.move;
        ActiveGSConfig.setOption(GSOptionGameFixesOff, c.off);
        FallbackRig rig;
        const GSRendererHW& r = *rig.r;
        EXPECT_EQ(r.m_fix_before_draw, c.beforeRow < 0 ? nullptr : GSHWFixTable[c.beforeRow].beforeDraw) << c.before;
        EXPECT_EQ(r.m_fix_draw_override, c.overrideRow < 0 ? nullptr : GSHWFixTable[c.overrideRow].drawOverride)
            << c.override;
        EXPECT_EQ(r.m_fix_move, c.moveRow < 0 ? nullptr : GSHWFixTable[c.moveRow].move) << c.move;
    }
    // The last case switched the fixes off, so this fails if a case's settings outlive its guard.
    EXPECT_FALSE(GSConfig().GameFixesOff());
}

// Textured draws reading their own frame buffer (or not), one sprite each.
GifStream TexturedDraws(int count, bool ownFrame, bool textured = true)
{
    GifStream s;
    Common(s);
    // Base 0 is the frame's own address, so the sprites then sample what they draw into.
    s.AD({{kTEX0_1, Tex0(ownFrame ? 0 : kTbp, kFbw, PSM_C_32, 8, 8, 1, 1)}, {kTEXFLUSH, 0}});
    // A TEST write between sprites makes each its own draw (ATE off: no effect).
    for (int i = 0; i < count; i++) {
        // The written value alternates between 0 and 1, so it differs from the one before; an
        // unchanged value might not split the draws.
        s.AD({{kTEST_1, TestReg(0, 0, static_cast<uint32_t>(i) & 1, 0, 0, 1, 1)}});
        // In PRIM, 0x10 turns texturing on and 0x100 takes the texel coordinates from UV.
        Sprite(s, GS_SPRITE | (textured ? 0x10 | 0x100 : 0), 10 + i, 10, 40 + i, 40);
    }
    return s;
}

// Draws are counted from 1, starting at a textured draw that reads its own frame. With the range 3
// to 5, draws 3, 4 and 5 are skipped, then the count starts again, so draws 6 and 7 count as 1 and
// 2 and are drawn. With 1 to 2 every count is in the range and all seven go. The switch for the
// game fixes has no effect on this range.
TEST(FixTable, SkipDrawRange)
{
    struct Case {
        const char* name;
        uint32_t start, end;
        bool off, ownFrame, textured;
        std::vector<bool> skipped;
    };
    const std::vector<bool> none(7, false);
    const Case cases[] = {
        {"defaults", 0, 0, false, true, true, none},
        {"own frame", 3, 5, false, true, true, {false, false, true, true, true, false, false}},
        {"own frame, fixes off", 3, 5, true, true, true, {false, false, true, true, true, false, false}},
        {"start 1", 1, 2, false, true, true, std::vector<bool>(7, true)},
        {"other texture", 3, 5, false, false, true, none},
        {"untextured", 3, 5, false, true, false, none},
    };
    for (const Case& c : cases) {
        ConfigGuard guard;
        ActiveGSConfig.GameFixWords[0] = c.start;
        ActiveGSConfig.GameFixWords[1] = c.end;
        ActiveGSConfig.setOption(GSOptionGameFixesOff, c.off);
        FallbackRig rig;
        rig.r->beforeDraw = true;
        // One sprite is sent per expected flag, so comparing the whole vectors also catches
        // sprites that were merged into one draw.
        rig.Send(TexturedDraws(static_cast<int>(c.skipped.size()), c.ownFrame, c.textured));
        EXPECT_EQ(rig.r->results, c.skipped) << c.name;
    }
}

// ---- This game's fix ----

constexpr uint32_t kDepthFill = 0xFFFFFFFF;

// What one run left behind, measured over the top left 64x64 pixels. The depth counts are pixels
// that became zero inside and outside the sprite, and frameWritten counts frame pixels that are
// not zero.
struct LyrantRun {
    bool skipped;
    int64_t softwareDraws;
    int32_t skipAfter;
    int depthZeroed, depthZeroedOutside, frameWritten;
    bool sourceStays;
};

// One textured sprite over (8, 8)-(40, 24) with the fix selected.
LyrantRun RunLyrant(uint32_t tbw, uint32_t fbw, uint64_t tex1, bool textured, int32_t pendingSkip = 0,
                    uint32_t fbp = 0)
{
    ConfigGuard guard;
    // Index 4 is the row named GSC_Lyrant. It has to be set before the rig is built, as the
    // renderer has its fix by then.
    ActiveGSConfig.GameFixValues[0] = 4;
    FallbackRig rig;
    GSRendererHW& r = *rig.r;
    rig.r->beforeDraw = true;
    // A count above zero stands for a skip that an earlier draw started.
    r.m_skip_remaining = pendingSkip;
    const uint32_t zbw = 4;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            GSLocalMemory::Format(PSM_Z_32).WritePixel(r.mem, x, y, kDepthFill, kZbp * 32, zbw);
    // The previous draw's rectangle, which the clear must not use.
    r.SetDrawRectangle({44, 40, 60, 60});
    // Gives the cache a source to lose, so that the end of the run can tell whether the fix
    // dropped it.
    rig.FrameTargetWithSource(fbp, fbw, PSM_C_32);
    GifStream s;
    UploadRandomImage(s, kTbp, 1, 64, 64, 9);
    Common(s);
    s.AD({{kFRAME_1, Frame(fbp, fbw, PSM_C_32)}, {kZBUF_1, Zbuf(kZbp, PSM_Z_32, true)},
          {kTEX0_1, Tex0(kTbp, tbw, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, tex1}, {kCLAMP_1, Clamp(1, 1, 0, 0)},
          {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | (textured ? 0x10 | 0x100 : 0), 8, 8, 40, 24);
    rig.Send(s);
    LyrantRun run{};
    // The upload must not count as a draw: anything but exactly one result reads as not skipped.
    run.skipped = rig.r->results.size() == 1 && rig.r->results[0];
    run.softwareDraws = rig.SoftwareDraws();
    run.skipAfter = r.m_skip_remaining;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Depth started as all ones, so a zero can only come from a clear during the run.
            const bool zero = GSLocalMemory::Format(PSM_Z_32).ReadPixel(r.mem, x, y, kZbp * 32, zbw) == 0;
            const bool inside = x >= 8 && x < 40 && y >= 8 && y < 24;
            (inside ? run.depthZeroed : run.depthZeroedOutside) += zero;
            run.frameWritten += Pixel(r.mem, fbp * 32, fbw, x, y) != 0;
        }
    run.sourceStays = rig.SourcesLeft();
    return run;
}

// The fix renders the sprite in software, clears the depth under it and drops the cached source,
// and the hardware draw is then skipped. The sprite covers 32 x 16 = 512 pixels; a clear over the
// previous rectangle would instead leave 16 x 20 = 320 zeros outside it.
TEST(LyrantFix, DrawsOnTheCpuAndSkipsTheHardwareDraw)
{
    const LyrantRun run = RunLyrant(4, 4, 0, true);
    EXPECT_TRUE(run.skipped);
    EXPECT_EQ(run.softwareDraws, 1);
    // The skip the fix asks for is used up by this same draw and must not swallow the next one.
    EXPECT_EQ(run.skipAfter, 0);
    // The current draw's rectangle, not the previous one's.
    EXPECT_EQ(run.depthZeroed, 32 * 16);
    EXPECT_EQ(run.depthZeroedOutside, 0);
    EXPECT_GT(run.frameWritten, 0);
    EXPECT_FALSE(run.sourceStays);
}

// Each case changes one argument of the run that triggers the fix above, so a failure names the
// condition that was lost.
TEST(LyrantFix, LeavesOtherDrawsUntouched)
{
    struct Case {
        const char* name;
        uint32_t tbw, fbw;
        uint64_t tex1;
        bool textured;
        int32_t pendingSkip;
        bool skipped;
    };
    const Case cases[] = {
        {"TBW 5", 5, 4, 0, true, 0, false},
        {"FBW 5", 4, 5, 0, true, 0, false},
        {"untextured", 4, 4, 0, false, 0, false},
        {"MMIN 1", 4, 4, uint64_t{1} << 6, true, 0, false},
        // The pending skip is the skip logic's: the draw is skipped, the fix does nothing.
        {"skip pending", 4, 4, 0, true, 2, true},
    };
    for (const Case& c : cases) {
        const LyrantRun run = RunLyrant(c.tbw, c.fbw, c.tex1, c.textured, c.pendingSkip);
        EXPECT_EQ(run.skipped, c.skipped) << c.name;
        EXPECT_EQ(run.softwareDraws, 0) << c.name;
        EXPECT_EQ(run.depthZeroed + run.depthZeroedOutside, 0) << c.name;
        EXPECT_EQ(run.frameWritten, 0) << c.name;
        EXPECT_TRUE(run.sourceStays) << c.name;
    }
}

// With the frame at this page the sprite is still drawn in software and the hardware draw skipped,
// but the cached source is kept.
TEST(LyrantFix, FrameAtPage0x16EKeepsTheCache)
{
    const LyrantRun run = RunLyrant(4, 4, 0, true, 0, 0x16E);
    EXPECT_TRUE(run.skipped);
    EXPECT_EQ(run.softwareDraws, 1);
    EXPECT_GT(run.frameWritten, 0);
    EXPECT_TRUE(run.sourceStays);
}

} // namespace

namespace {

// ---- Rows of other games, at the grain of the table ----

TEST(FixTable, PointListPaletteWritesThePointsItself)
{
    struct Case {
        const char* name;
        uint32_t fbmsk;
        bool handled;
    };
    for (const Case& c : {Case{"plain points", 0, true}, Case{"masked frame", 0x00FF0000, false}}) {
        // The row is called straight from the draw hook, so neither the settings nor the selection
        // take part.
        FallbackRig rig;
        rig.r->draw = [](FallbackRenderer& r) {
            // The rectangle must hold all the points; the last one lies at (5 + 9 * 15, 7 + 15) =
            // (140, 22).
            r.SetDrawRectangle({0, 0, 256, 256});
            return GSHWFixTable[18].drawOverride(r, nullptr, nullptr, nullptr);
        };
        GifStream s;
        Common(s, TestReg(0, 0, 0, 0, 0, 1, 1), c.fbmsk);
        s.AD({{kPRIM, GS_POINTLIST}});
        for (uint32_t i = 0; i < 16; i++)
            s.AD({{kRGBAQ, Rgbaq(i, 2 * i, 3 * i, 0x80)}, {kXYZ2, Xyz((5 + 9 * i) * 16, (7 + i) * 16, 0)}});
        rig.Send(s);
        // False: the fix drew the points and the draw path ends the draw.
        ASSERT_EQ(rig.r->results, std::vector<bool>{!c.handled}) << c.name;
        for (uint32_t i = 0; i < 16; i++) {
            // Point 5, for example, is red 5, green 10, blue 15 and alpha 0x80, which is stored as
            // 0x800F0A05. With a masked frame the fix declines, and as the hook draws nothing
            // itself, memory stays zero.
            const uint32_t expected = c.handled ? (i | (2 * i) << 8 | (3 * i) << 16 | 0x80u << 24) : 0;
            EXPECT_EQ(Pixel(rig.r->mem, 0, kFbw, static_cast<int>(5 + 9 * i), static_cast<int>(7 + i)), expected)
                << c.name << " point " << i;
        }
    }
}

} // namespace

namespace {

// Most rows are paired with a near miss that differs in a register field. Row 11 returns false and
// still sets a count, so the result and the count are checked separately. Both row 14 cases keep
// depth 0x38 pages above the frame, which shows that the frame's own page matters too.
TEST(FixTable, SkipCountsOfOtherRows)
{
    struct Case {
        const char* name;
        int row;
        uint64_t frame, zbuf, tex0;
        bool textured;
        bool result;
        int32_t skip;
    };
    const uint64_t z = Zbuf(0x100, PSM_Z_32, true);
    const Case cases[] = {
        {"row 1", 1, Frame(0x1E1, 4, PSM_C_32), z, Tex0(0x1400, 2, PSM_P_8, 6, 6), true, true, 640},
        {"row 1, other texture", 1, Frame(0x1E1, 4, PSM_C_32), z, Tex0(0x1440, 2, PSM_P_8, 6, 6), true, true, 0},
        {"row 2", 2, Frame(300, 4, PSM_C_32), z, Tex0(0x3000, 2, PSM_P_8H, 6, 6), true, true, 1},
        {"row 2, below the range", 2, Frame(200, 4, PSM_C_32), z, Tex0(0x3000, 2, PSM_P_8H, 6, 6), true, true, 0},
        {"row 7", 7, Frame(0, 4, PSM_C_32, 0xFF000000), z, Tex0(0x100, 2, PSM_C_32, 6, 6), true, true, 1},
        {"row 11", 11, Frame(0, 10, PSM_C_16S, 1), z, Tex0(0x2800, 1, PSM_Z_16S, 6, 6), true, false, 79},
        {"row 11, no skip pending", 11, Frame(0, 10, PSM_C_16S, 0), z, Tex0(0x2800, 1, PSM_Z_16S, 6, 6), true, false,
         0},
        {"row 14", 14, Frame(0x100, 4, PSM_C_32), Zbuf(0x138, PSM_Z_32, true), 0, false, true, 7},
        {"row 14, too low", 14, Frame(0x80, 4, PSM_C_32), Zbuf(0xB8, PSM_Z_32, true), 0, false, true, 0},
    };
    for (const Case& c : cases) {
        FallbackRig rig;
        // Starts at zero for each case, so a count above zero was written by the row.
        int32_t skip = 0;
        rig.r->draw = [&](FallbackRenderer& r) { return GSHWFixTable[c.row].beforeDraw(r, &skip); };
        GifStream s;
        Common(s);
        s.AD({{kFRAME_1, c.frame}, {kZBUF_1, c.zbuf}, {kTEX0_1, c.tex0}, {kTEXFLUSH, 0}});
        Sprite(s, GS_SPRITE | (c.textured ? 0x10 | 0x100 : 0), 0, 0, 16, 16);
        rig.Send(s);
        EXPECT_EQ(rig.r->results, std::vector<bool>{c.result}) << c.name;
        EXPECT_EQ(skip, c.skip) << c.name;
    }
}

// Row 14 clears the depth buffer the game draws over: found, or made when
// the game has not drawn it yet, it holds a pending clear to the second
// vertex's depth.
TEST(FixTable, Battlefield2ClearsTheDepthTargetItMakes)
{
    for (const bool existing : {false, true}) {
        FallbackRig rig;
        // The depth target is looked for at the frame's address, page 0x100, and not at the page
        // in ZBUF. Its width of 8 is twice the frame's 4.
        const uint32_t fb = 0x100 * 32;
        if (existing)
            AddTestTarget(*g_texture_cache, *rig.device, fb, 8, PSM_Z_32, 1, 512, 256);
        int32_t skip = 0;
        rig.r->draw = [&](FallbackRenderer& r) { return GSHWFixTable[14].beforeDraw(r, &skip); };
        GifStream s;
        Common(s);
        s.AD({{kFRAME_1, Frame(0x100, 4, PSM_C_32)}, {kZBUF_1, Zbuf(0x138, PSM_Z_32, false)}});
        s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, Rgbaq(0, 0, 0, 0)}, {kXYZ2, Xyz(0, 0, 0)},
              {kXYZ2, Xyz(64 * 16, 64 * 16, 0x80000000u)}});
        rig.Send(s);
        EXPECT_EQ(skip, 7) << existing;
        GSTextureCache::Target* ds = g_texture_cache->FindTargetCovering(fb, 8, 1, fb + 1);
        ASSERT_NE(ds, nullptr) << existing;
        ASSERT_NE(ds->texture, nullptr) << existing;
        EXPECT_EQ(ds->texture->state, GSTexture::ContentState::Cleared) << existing;
        // The second vertex's depth is 0x80000000 of a 32-bit range, so 0.5; the first vertex's
        // would give 0.
        EXPECT_FLOAT_EQ(ds->texture->clearDepth, 0.5f) << existing;
    }
}

// Row 13: a Z_24-to-Z_24 draw with its depth masked draws into the right
// half of a frame twice as wide: FBP moves on by half the width, the
// vertices and their bounds back by as many pixels.
TEST(FixTable, MetalGearSolid3MovesFrameAndVerticesTogether)
{
    FallbackRig rig;
    bool moved = false;
    uint64_t frame = 0;
    float minX = 0.0f;
    uint16_t firstX = 0;
    // The values are copied inside the hook, while the registers and vertices are still those of
    // this draw.
    rig.r->draw = [&](FallbackRenderer& r) {
        moved = GSHWFixTable[13].beforeDraw(r, nullptr);
        frame = r.m_draw_ctx.FRAME;
        minX = r.vertexTrace.min.xyzf[0];
        firstX = r.vertexQueue->buffer[r.indexQueue->buffer[0]].X;
        return moved;
    };
    GifStream s;
    Common(s);
    s.AD({{kFRAME_1, Frame(0x20, 8, PSM_Z_24)}, {kSCISSOR_1, Scissor(0, 511, 0, 255)}, {kZBUF_1, Zbuf(0x100, PSM_Z_32, true)},
          {kTEX0_1, Tex0(0x3000, 8, PSM_Z_24, 8, 8, 1, 1)}, {kTEXFLUSH, 0}});
    // The sprite starts at x = 300, in the right half of a frame 8 x 64 = 512 pixels wide.
    Sprite(s, GS_SPRITE | 0x10 | 0x100, 300, 0, 316, 16);
    rig.Send(s);
    EXPECT_TRUE(moved);
    // Half of 8 pages is 4 pages, or 256 pixels. Pixel 300 therefore becomes 44, which is 704 in
    // the vertex's sixteenths and 44 in the bounds. Moving one without the others would put the
    // draw in the wrong place or leave stale bounds.
    EXPECT_EQ(FRAMERegister(frame).FBP, 0x20u + 4u);
    EXPECT_EQ(firstX, (300 - 256) * 16);
    EXPECT_FLOAT_EQ(minX, 300.0f - 256.0f);
}

} // namespace
