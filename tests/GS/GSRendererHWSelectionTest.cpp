// The hardware renderer's draw classification, texture source choice and
// render/depth target choice on the recording device: clears, palette draws,
// the draw scale, large sources, the software choice, the level of detail,
// region clamp, needed channels, page-offset placement, always-passing
// depth, the size cap, the temporary depth texture and allocation failure.
#include "GSRendererHWSelectionSupport.h"
#include "GSRendererSWSupport.h"
#include "Renderers/HW/GSTextureCacheTargetGeometry.h"

#include <gtest/gtest.h>

using namespace gsstate;
using namespace swtest;
using Sel = GSRendererHW::DrawSelection;
using Outcome = GSRendererHW::DrawOutcome;

namespace {

// With FST set the last four numbers of a sprite are texel coordinates. Tests that want ST
// coordinates pass 0x10, which keeps TME and leaves FST out.
constexpr uint64_t kSpriteTextured = 0x110;  // TME | FST

// The depth test is switched on with the given ZTST, where 1 passes always and 2 passes on greater
// or equal. The leading zeros keep the alpha test and the destination alpha test off, so neither
// can affect a choice.
uint64_t DepthTest(uint32_t ztst) { return TestReg(0, 0, 0, 0, 0, 1, ztst); }

// ---- TryFrameDepthClear ----
struct FrameDepthCase {
    // fbp and zbp count pages and fbw counts units of 64 pixels. left and right are the draw's
    // expected x range afterwards and are read only when cleared is true. In those rows the range
    // gains one sprite width: four 32 pixel sprites cover 64 to 192 and become 32 to 192, while
    // four 64 pixel sprites cover 64 to 320 and become 0 to 320 or 64 to 384, depending on which
    // buffer lies a page later.
    const char* name;
    uint32_t fbp, zbp, fbw;
    int32_t spriteWidth;
    uint32_t colour, z;
    bool zmsk;
    bool cleared;
    int32_t left, right;
};

class FrameDepthClear : public testing::TestWithParam<FrameDepthCase> {};

// A frame and a depth buffer cleared by the same strips can be done as one wider colour clear. The
// rejected rows each break one condition: equal colour and Z bits, wide enough sprites, unmasked
// depth, or a frame wide enough for buffers a page apart. For those rows the return value alone is
// tested.
TEST_P(FrameDepthClear, WidensOnlyExactSideBySideClears)
{
    const FrameDepthCase& c = GetParam();
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    std::vector<HWRendererRig::Sprite> sprites;
    // The strips sit edge to edge from x 64, not from 0, which leaves room for the rectangle to
    // grow to the left.
    for (int i = 0; i < 4; i++)
        sprites.push_back({64 + i * c.spriteWidth, 0, 64 + (i + 1) * c.spriteWidth, 32, 0, 0, 0, 0});
    rig.QueueSprites(sprites, 0);
    // The sprite list carries no colour or Z, so both are written into the queued vertices.
    // Copying four raw bytes makes the RGBA value comparable with Z bit for bit, which is what the
    // colour_differs row relies on.
    for (uint32_t i = 0; i < r.vertexQueue->tail; i++) {
        std::memcpy(r.vertexQueue->buffer[i].RGBA, &c.colour, 4);
        r.vertexQueue->buffer[i].Z = c.z;
    }
    // The trace is told by hand what the loop has just made true: one colour and one Z across all
    // vertices.
    r.vertexTrace.equal = VertexTrace::kEqualRgba | VertexTrace::kEqualZ;
    rig.Registers(Frame(c.fbp, c.fbw, PSM_C_32), Zbuf(c.zbp, PSM_Z_32, c.zmsk), DepthTest(1));
    // Both flags start as the opposite of what a successful clear must give, so a function that
    // returned true without setting them would fail the test.
    bool noColour = true, noDepth = false;
    ASSERT_EQ(r.TryFrameDepthClear(noColour, noDepth), c.cleared);
    if (!c.cleared)
        return;
    EXPECT_FALSE(noColour);
    // The widened colour write covers the depth memory too, so depth writing has to stop both in
    // the flag and in the ZBUF register of the draw.
    EXPECT_TRUE(noDepth);
    EXPECT_TRUE(ZBUFRegister(r.m_draw_ctx.ZBUF).ZMSK);
    EXPECT_EQ(r.DrawRectangle().x0, c.left);
    EXPECT_EQ(r.DrawRectangle().x1, c.right);
    // A sprite takes two indices, so a count of 2 means the four strips were merged into a single
    // sprite.
    EXPECT_EQ(r.indexQueue->count, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameDepthClear,
    testing::Values(FrameDepthCase{"same_page", 8, 8, 10, 32, 0x1234, 0x1234, false, true, 32, 192},
                    FrameDepthCase{"frame_page_after", 9, 8, 10, 64, 0x77, 0x77, false, true, 0, 320},
                    FrameDepthCase{"depth_page_after", 8, 9, 10, 64, 0x77, 0x77, false, true, 64, 384},
                    FrameDepthCase{"colour_differs", 8, 8, 10, 32, 1, 2, false, false, 0, 0},
                    FrameDepthCase{"sprites_too_narrow", 8, 8, 10, 16, 5, 5, false, false, 0, 0},
                    FrameDepthCase{"depth_masked", 8, 8, 10, 32, 5, 5, true, false, 0, 0},
                    FrameDepthCase{"narrow_frame_pages_apart", 9, 8, 1, 64, 5, 5, false, false, 0, 0}),
    [](const testing::TestParamInfo<FrameDepthCase>& i) { return std::string(i.param.name); });

// FBP = ZBP with zero colour and depth but different bit depths: depth
// writes go.
TEST(ColourClear, ZeroValuesOfDifferentDepthsDropDepth)
{
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0);
    // One sprite has two vertices, hence the bound of 2. Both need zero colour and zero Z, since
    // zero is the same bit pattern whether it is written as 32 bit colour or as 16 bit depth.
    for (uint32_t i = 0; i < 2; i++) {
        std::memset(r.vertexQueue->buffer[i].RGBA, 0, 4);
        r.vertexQueue->buffer[i].Z = 0;
    }
    r.vertexTrace.equal = VertexTrace::kEqualRgba | VertexTrace::kEqualZ;
    rig.Registers(Frame(8, 10, PSM_C_32), Zbuf(8, PSM_Z_16, false), DepthTest(1));
    // Both flags start false, so noDepth has to be turned on while noColour must be left alone:
    // the colour write is the one that still does the clearing.
    bool noColour = false, noDepth = false;
    EXPECT_TRUE(r.TryColourClear(noColour, noDepth, 0xFFFFFFFFu));
    EXPECT_FALSE(noColour);
    EXPECT_TRUE(noDepth);
    EXPECT_TRUE(ZBUFRegister(r.m_draw_ctx.ZBUF).ZMSK);
}

// ---- TestPaletteDraw ----
struct PaletteCase {
    // fpsm is the frame's format and cpsm the format of the loaded CLUT; a draw whose formats
    // differ in bit depth is refused. displayedFbp is the page both display circuits show.
    // expected is the return value of TestPaletteDraw, where 0 means the draw is not treated as a
    // palette draw.
    const char* name;
    int32_t width, height;
    uint32_t fbw, fpsm, cpsm, displayedFbp;
    int expected;
};

class PaletteDraw : public testing::TestWithParam<PaletteCase> {};

// A CLUT load in cpsm, the palette format the draw is tested against.
void LoadClut(GSRendererHW& r, uint32_t cpsm)
{
    // CLD 1 makes the GS load the CLUT buffer. With CLD 0 the load would be skipped and the buffer
    // would not take on the CPSM under test.
    TEX0Register clut;
    clut.PSM = PSM_P_8;
    clut.CPSM = cpsm;
    clut.CLD = 1;
    r.mem.clut.Load(clut, TEXCLUTRegister{});
}

TEST_P(PaletteDraw, SmallPageDrawsOfTheClutFormat)
{
    const PaletteCase& c = GetParam();
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, c.width, c.height, 0, 0, 0, 0}}, 0);
    // Only Z is marked equal. The colours are left as possibly different, as they would be when a
    // draw writes palette entries and not a flat fill.
    r.vertexTrace.equal = VertexTrace::kEqualZ;
    // The frame page is fixed at 0x40, and the displayed_frame row gives both circuits that same
    // page. The other rows show page 0, so they are judged on size and format alone.
    rig.Registers(Frame(0x40, c.fbw, c.fpsm), Zbuf(0x80, PSM_Z_32, true), DepthTest(1));
    LoadClut(r, c.cpsm);
    r.display.circuit[0].FBP = static_cast<int32_t>(c.displayedFbp);
    r.display.circuit[1].FBP = static_cast<int32_t>(c.displayedFbp);
    // With no texture sampled the answer is 0 or 1. The answer 2 needs a texture that lies under a
    // target and is covered by the next test.
    r.m_texture_sampled = false;
    EXPECT_EQ(r.TestPaletteDraw(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PaletteDraw,
    testing::Values(PaletteCase{"16x16_origin", 16, 16, 1, PSM_C_32, PSM_C_32, 0, 1},
                    PaletteCase{"24_wide", 24, 16, 1, PSM_C_32, PSM_C_32, 0, 0},
                    PaletteCase{"64_wide_page", 64, 32, 1, PSM_C_32, PSM_C_32, 0, 1},
                    PaletteCase{"clut_bits_differ", 16, 16, 1, PSM_C_32, PSM_C_16, 0, 0},
                    PaletteCase{"displayed_frame", 16, 16, 1, PSM_C_32, PSM_C_32, 0x40, 0}),
    [](const testing::TestParamInfo<PaletteCase>& i) { return std::string(i.param.name); });

// A sampled palette texture under a clean target: 2 (sample the target),
// unless the previous draw filled that memory, which memory then holds.
TEST(PaletteDraw, TextureFilledByThePreviousDrawIsTakenFromMemory)
{
    struct Row {
        int64_t fillSerial;  // of the fill over the texture, -1 none
        int expected;
    };
    // The current draw has serial 10, so a fill with serial 9 came from the draw just before it
    // and gives 1. Serial 8 is one draw too old and gives 2, the same as having no fill at all.
    for (const Row& c : {Row{-1, 2}, Row{9, 1}, Row{8, 2}}) {
        ConfigGuard guard;
        ActiveGSConfig.PaletteDrawReadback = true;
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        // The target starts at block 0x800, the base that TEX0 names below, and its 64x32 pixels
        // contain the 16x16 texels the sprite reads.
        AddTestTarget(rig.cache(), *rig.device, 0x800, 1, PSM_C_32, 0, 64, 32);
        rig.QueueSprites({{0, 0, 16, 16, 0, 0, 16, 16}}, kSpriteTextured);
        r.vertexTrace.equal = VertexTrace::kEqualZ;
        rig.Registers(Frame(0x40, 1, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), DepthTest(1),
                      MakeTex0(0x800, 1, PSM_C_32, 6, 6), 1);
        LoadClut(r, PSM_C_32);
        // The display shows page 0x100, away from the frame at 0x40, so the draw is not refused
        // for writing a displayed frame.
        r.display.circuit[0].FBP = r.display.circuit[1].FBP = 0x100;
        r.m_texture_sampled = true;
        GSState::drawSerial = 10;
        if (c.fillSerial >= 0) {
            // The record has the base, width and format of the texture and fills the whole 64x32
            // page. With the overlap certain, the serial alone decides between the last two rows.
            GSTransferRecord fill{};
            fill.bitbltbuf.DBP = 0x800;
            fill.bitbltbuf.DBW = 1;
            fill.bitbltbuf.DPSM = PSM_C_32;
            fill.drawSerial = c.fillSerial;
            fill.rect = {0, 0, 64, 32};
            fill.kind = 3;
            r.recentTransfers.push_back(fill);
        }
        EXPECT_EQ(r.TestPaletteDraw(), c.expected) << c.fillSerial;
    }
}

// ---- ChooseDrawScale ----
struct ScaleCase {
    // drawW and texW are the sides of squares, in pixels and in texels. Drawing 100 pixels from
    // 400 texels reduces by 4 and gives 1, 500 pixels from 100 texels enlarges by 5 and gives 0,
    // and 128 from 128 gives -1.
    const char* name;
    uint8_t setting;
    bool withSource;
    int32_t drawW, texW;
    int expected;
};

class DrawScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(DrawScale, ByCopyAndExtent)
{
    const ScaleCase& c = GetParam();
    ConfigGuard guard;
    ActiveGSConfig.DrawScalingMode = c.setting;
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    // Two sprites: a single one counts as a copy for a source from memory.
    rig.QueueSprites({{0, 0, c.drawW, c.drawW, 0, 0, c.texW, c.texW}, {0, 0, c.drawW, c.drawW, 0, 0, c.texW, c.texW}},
                     kSpriteTextured);
    rig.Registers(Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), DepthTest(1),
                  Tex0(0x2000, 10, PSM_C_32, 9, 9));
    r.context->TEX1 = 1u << 5;  // MMAG linear
    // The source is built from the same TEX0 as the registers, so the two agree on size and
    // format. Without a source the setting still counts first: the answer is 0 when scaling is off
    // and -1 when it is on.
    GSTextureCache::Source* s =
        c.withSource ? AddTestSource(rig.cache(), *rig.device, Tex0(0x2000, 10, PSM_C_32, 9, 9)) : nullptr;
    EXPECT_EQ(r.ChooseDrawScale(s, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DrawScale,
                         testing::Values(ScaleCase{"setting_off", 0, true, 100, 400, 0},
                                         ScaleCase{"setting_off_no_source", 0, false, 100, 400, 0},
                                         ScaleCase{"no_source", 1, false, 100, 400, -1},
                                         ScaleCase{"one_to_one", 1, true, 128, 128, -1},
                                         ScaleCase{"downscale_copy", 1, true, 100, 400, 1},
                                         ScaleCase{"upscale_plain_copy", 1, true, 500, 100, 0}),
                         [](const testing::TestParamInfo<ScaleCase>& i) { return std::string(i.param.name); });

// ---- CheckLargeSource ----
TEST(LargeSource, OnlyTallSingleSpriteCopies)
{
    // bottom is the height of both the sprite and the texels it reads. The texture is 1024 rows
    // high (TH 10), so a copy of 1024 rows fits exactly, while 1100 rows read 76 rows past its
    // end. result is the function's return value, and LargeSourceCopyOff makes it true for the
    // tall copy as well.
    struct Case {
        int32_t bottom;
        bool switchOff;
        bool result;
    };
    for (const Case& c : {Case{1024, false, true}, Case{1100, true, true}, Case{1100, false, false}}) {
        ConfigGuard guard;
        ActiveGSConfig.LargeSourceCopyOff = c.switchOff;
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        rig.QueueSprites({{0, 0, 64, c.bottom, 0, 0, 64, c.bottom}}, kSpriteTextured);
        rig.Registers(Frame(0, 1, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), DepthTest(1), Tex0(0x800, 1, PSM_C_32, 6, 10));
        r.m_texture_sampled = true;
        GSTextureCache::Source* s = AddTestSource(rig.cache(), *rig.device, Tex0(0x800, 1, PSM_C_32, 6, 10));
        const int32_t rect[4] = {0, 0, 64, c.bottom};
        // Building the source may itself use the device, so the log is emptied here. An empty log
        // afterwards then proves that CheckLargeSource made no device call.
        rig.device->calls.clear();
        EXPECT_EQ(r.CheckLargeSource(nullptr, s, rect), c.result) << c.bottom;
        if (c.result)
            EXPECT_TRUE(rig.device->calls.empty());
        else
            EXPECT_GE(s->texture->height, c.bottom - 0x800 / 1 / 1);  // grown to the copy's height
    }
}

// ---- ShouldDrawInSoftware ----
struct SoftwareCase {
    // limit is compared with fbw: 2 is within a limit of 4, 10 is beyond it, and 32 is accepted
    // regardless. A limit of 0 turns the choice off, and at level 0 an untextured draw such as
    // this one stays on the hardware path.
    const char* name;
    uint8_t limit, level;
    uint32_t fbw;
    bool noDepth;
    uint32_t fbmsk;
    bool expected;
};

class SoftwareChoice : public testing::TestWithParam<SoftwareCase> {};

// No target is added to the cache, so nothing drawn earlier ties the frame to the GPU. That is
// also why the row with a partial FBMSK can still go to software.
TEST_P(SoftwareChoice, NarrowUntexturedDrawsWithoutTargets)
{
    const SoftwareCase& c = GetParam();
    ConfigGuard guard;
    ActiveGSConfig.SoftwareDrawWidthLimit = c.limit;
    ActiveGSConfig.SoftwareDrawLevel = c.level;
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 32, 32, 0, 0, 0, 0}}, 0);
    // ZMSK is set in all rows, including writes_depth. That row differs only in the noDepth
    // argument, so it shows that the argument, not the register, rules the draw out.
    rig.Registers(Frame(0x40, c.fbw, PSM_C_32, c.fbmsk), Zbuf(0x80, PSM_Z_32, true), DepthTest(1));
    EXPECT_EQ(r.ShouldDrawInSoftware(false, c.noDepth, false), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoftwareChoice,
    testing::Values(SoftwareCase{"off", 0, 2, 2, true, 0, false}, SoftwareCase{"narrow", 4, 2, 2, true, 0, true},
                    SoftwareCase{"level_zero_untextured", 4, 0, 2, true, 0, false},
                    SoftwareCase{"too_wide", 4, 2, 10, true, 0, false},
                    SoftwareCase{"width_32_always", 4, 2, 32, true, 0, true},
                    SoftwareCase{"writes_depth", 4, 2, 2, false, 0, false},
                    SoftwareCase{"partial_mask_no_target", 4, 2, 2, true, 0x00F000F0, true}),
    [](const testing::TestParamInfo<SoftwareCase>& i) { return std::string(i.param.name); });

// ---- Level of detail ----
struct LodCase {
    // k is in sixteenths of a level, as in TEX1: 24 is 1.5, 7 is 0.4375 and 56 is 3.5. An MMIN of
    // 5 blends between two levels and 4 picks the nearest one. lmin and lmax go into the vertex
    // trace, and first and last are the levels the draw may read.
    const char* name;
    uint32_t lcm, mxl, mmin;
    int32_t k;
    float lmin, lmax;
    int32_t first, last;
};

class LevelOfDetail : public testing::TestWithParam<LodCase> {};

TEST_P(LevelOfDetail, Table)
{
    const LodCase& c = GetParam();
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 64, 64, 0, 0, 64, 64}}, 0x10);  // ST addressed
    rig.Registers(Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), DepthTest(1), Tex0(0x2000, 8, PSM_C_32, 8, 8));
    TEX1Register tex1;
    tex1.LCM = c.lcm;
    tex1.MXL = c.mxl;
    tex1.MMIN = c.mmin;
    tex1.K = c.k;
    r.context->TEX1 = tex1.u64;
    r.mipmapping = 1;
    // The range is planted in the trace and not derived from the sprite, which keeps the rows
    // independent of how the trace computes it.
    r.vertexTrace.lodMin = c.lmin;
    r.vertexTrace.lodMax = c.lmax;
    uint64_t tex0, clamp;
    r.ComputeLodRange(tex0, clamp);
    EXPECT_EQ(r.m_lod_range[0], c.first);
    EXPECT_EQ(r.m_lod_range[1], c.last);
}

// With the nearest level chosen, 1.5 rounds up to level 2 and 1.95 does so too, whereas mip-linear
// starts at the level below, 1. A K of -40 is level -2.5 and ends at level 0. MXL 7 is treated as
// 6, so a trace at level 9 gives 6 to 6.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelOfDetail,
    // A constant level with mip-linear blends the level below K and the
    // next (K 1.5: levels 1 and 2); a whole K reads one level; past MXL the
    // GS stops just below the last level, which still blends into it.
    testing::Values(LodCase{"fixed_k24", 1, 3, 5, 24, 1.0f, 2.0f, 1, 2}, LodCase{"fixed_k7", 1, 3, 5, 7, 1.0f, 2.0f, 0, 1},
                    LodCase{"fixed_k24_nearest", 1, 3, 4, 24, 1.0f, 2.0f, 2, 2},
                    LodCase{"fixed_whole_k32", 1, 3, 5, 32, 2.0f, 2.0f, 2, 2},
                    LodCase{"fixed_k_past_mxl", 1, 3, 5, 56, 2.0f, 3.0f, 2, 3},
                    LodCase{"auto_mip_linear", 0, 3, 5, 0, 1.95f, 3.0f, 1, 3},
                    LodCase{"auto_mip_nearest", 0, 3, 4, 0, 1.95f, 3.0f, 2, 3},
                    LodCase{"mxl7_as_6", 1, 7, 5, 0, 9.0f, 9.0f, 6, 6},
                    LodCase{"negative_k", 1, 3, 5, -40, 0.0f, 1.0f, 0, 0}),
    [](const testing::TestParamInfo<LodCase>& i) { return std::string(i.param.name); });

// ---- Region clamp, needed channels, texture filtering ----
TEST(SourceSelection, LargeUvTextureSampledThroughRegionClamp)
{
    for (bool on : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.LargeTextureRegionClamp = on;
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        rig.QueueSprites({{0, 0, 300, 300, 0, 0, 300, 300}}, kSpriteTextured);
        rig.Registers(Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), DepthTest(1),
                      Tex0(0x2000, 16, PSM_C_32, 10, 10, 1, 1), Clamp(1, 1, 0, 0));
        r.m_texture_sampled = true;
        Sel sel;
        ASSERT_EQ(r.SelectTextureSource(sel), Outcome::Continue);
        // The changed mode is looked up in m_draw_ctx, the registers this draw works with. Code
        // that reads CLAMP from the context would not see the choice.
        const CLAMPRegister c(r.m_draw_ctx.CLAMP);
        EXPECT_EQ(c.WMS, on ? 2u : 1u);
        if (on) {
            EXPECT_EQ(c.WMT, 2u);
            EXPECT_EQ(c.MAXU, 300u);
            EXPECT_EQ(c.MAXV, 300u);
        }
    }
}

TEST(SourceSelection, AlphaOnlyWriteThroughOpaqueFormatReadsTheTexture)
{
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 64, 64, 0, 0, 64, 64}}, kSpriteTextured);
    // FBMSK keeps RGB; MODULATE with vertex colour 0: only alpha is written,
    // and a C_24 texel's alpha is TEXA's, made from its colour.
    rig.Registers(Frame(0, 10, PSM_C_32, 0x00FFFFFF), Zbuf(0x80, PSM_Z_32, true), DepthTest(1),
                  Tex0(0x2000, 8, PSM_C_24, 6, 6, 1, 0));
    // The trace maximum stands for vertex colours of zero, so MODULATE yields black whatever the
    // texel holds. Alpha 0x80 is 1.0 on the GS and passes the texture's alpha through unchanged.
    r.vertexTrace.max.rgba[0] = r.vertexTrace.max.rgba[1] = r.vertexTrace.max.rgba[2] = 0;
    r.vertexTrace.max.rgba[3] = 0x80;
    r.m_texture_sampled = true;
    Sel sel;
    EXPECT_EQ(r.SelectTextureSource(sel), Outcome::Continue);
    // It would be tempting to drop the texture, or just its RGB, because no colour is written.
    // Alpha expansion for C_24 can depend on whether the texel is black, so both the source and
    // its RGB channels must stay.
    EXPECT_TRUE(r.m_texture_sampled);
    EXPECT_TRUE(sel.needRgb);
    EXPECT_NE(sel.source, nullptr);
}

TEST(SourceSelection, OnlyForcedBilinearPassesTheMipRange)
{
    for (uint8_t filtering : {uint8_t{1}, uint8_t{2}, uint8_t{255}}) {
        ConfigGuard guard;
        ActiveGSConfig.DrawTextureFiltering = filtering;
        // With hardware mipmapping off, the filtering setting is the one thing left that can hand
        // the mip range to the source lookup.
        ActiveGSConfig.setOption(GSOptionHardwareMipmapping, false);
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        rig.QueueSprites({{0, 0, 32, 32, 0, 0, 32, 32}}, 0x10);
        rig.Registers(Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), DepthTest(1),
                      Tex0(0x2000, 8, PSM_C_32, 8, 8, 1, 1));
        TEX1Register tex1;
        tex1.LCM = 1;
        tex1.MXL = 3;
        tex1.MMIN = 5;
        tex1.K = 24;
        r.context->TEX1 = tex1.u64;
        // Levels 1 and 2 get bases 0x2400 and 0x2600 with widths 4 and 2, halving the base level's
        // width of 8 as the texture itself halves.
        r.context->MIPTBP1 = 0x2400 | (uint64_t{4} << 14) | (uint64_t{0x2600} << 20) | (uint64_t{2} << 34);
        r.mipmapping = 1;
        r.vertexTrace.lodMin = 1.0f;
        r.vertexTrace.lodMax = 2.0f;
        r.m_texture_sampled = true;
        Sel sel;
        ASSERT_EQ(r.SelectTextureSource(sel), Outcome::Continue) << int(filtering);
        // K 24 is level 1.5, so the draw's own range starts at 1 for all three settings. The
        // source's range follows it for setting 2 alone and otherwise starts at level 0.
        EXPECT_EQ(r.m_lod_range[0], 1);
        ASSERT_NE(sel.source, nullptr);
        EXPECT_EQ(sel.source->mipRange[0], filtering == 2 ? 1 : 0) << int(filtering);
    }
}

// Once target and source are known, a detected texture shuffle over a 16-bit
// target is dropped, and one over 32-bit data through a masked frame is kept
// and flagged; the target's content flag follows.
TEST(SourceSelection, DetectedShuffleCheckedAgainstTargetAndSource)
{
    // rt32 says whether the target holds 32 bit data beforehand and rtAfter32 whether it still
    // should afterwards. The shuffle survives only in the row where the data is 32 bit and the
    // texture is sampled. In the last row nothing is sampled, so the C_16 draw turns the target's
    // content into 16 bit.
    struct Row {
        bool rt32, sampled;
        int32_t kind;
        bool flag, rtAfter32;
    };
    for (const Row& c : {Row{false, true, 0, false, false}, Row{true, true, 1, true, true},
                         Row{true, false, 0, false, false}}) {
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0x400, 1, PSM_C_16, 0, 64, 64);
        // The target is labelled C_16 in all rows. What its pixels really hold is kept apart from
        // that label in is32Bit, and a shuffle needs the wide data.
        rt->is32Bit = c.rt32;
        Sel sel;
        sel.noDepth = true;
        sel.source = AddTestSource(rig.cache(), *rig.device, MakeTex0(0x1000, 1, PSM_C_16, 6, 6));
        rig.QueueSprites({{0, 0, 16, 16, 32, 0, 48, 16}}, kSpriteTextured);
        // Frame takes a page number and the target a block number. A page has 32 blocks, so 0x400
        // / 32 names the target made above.
        rig.Registers(Frame(0x400 / 32, 1, PSM_C_16, 0x3FFF), Zbuf(0x80, PSM_Z_32, true), DepthTest(1),
                      MakeTex0(0x1000, 1, PSM_C_16, 6, 6), 1);
        r.m_texture_sampled = c.sampled;
        // The detection result is planted with its flag off, so a flag that ends up true was set
        // by SelectTargets.
        r.m_texture_shuffle = {1, 0xA0, false};
        ASSERT_EQ(r.SelectTargets(sel), Outcome::Continue);
        EXPECT_EQ(r.m_texture_shuffle.kind, c.kind);
        EXPECT_EQ(r.m_texture_shuffle.flag, c.flag);
        EXPECT_EQ(rt->is32Bit != 0, c.rtAfter32);
    }
}

// A texture shuffle under the destination alpha test below the target's
// valid area loads nothing from GS memory, so the rows it reaches are not
// taken into the valid area as if they held it.
TEST(TargetSelection, AShuffleUnderTheAlphaTestKeepsTheValidArea)
{
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0x400, 1, PSM_C_16, 0, 64, 64);
    rt->is32Bit = true;
    // The target is 64 rows high but holds valid data in the first 32 only. The sprite covers rows
    // 40 to 56, which is inside the texture and wholly outside the valid area.
    rt->ReplaceValidRect({0, 0, 64, 32});
    Sel sel;
    sel.noDepth = true;
    sel.source = AddTestSource(rig.cache(), *rig.device, MakeTex0(0x1000, 1, PSM_C_16, 6, 6));
    rig.QueueSprites({{0, 40, 16, 56, 32, 40, 48, 56}}, kSpriteTextured);
    rig.Registers(Frame(0x400 / 32, 1, PSM_C_16, 0x3FFF), Zbuf(0x80, PSM_Z_32, true), TestReg(0, 0, 0, 0, 1, 1, 1),
                  MakeTex0(0x1000, 1, PSM_C_16, 6, 6), 1);
    r.m_texture_sampled = true;
    r.m_texture_shuffle = {1, 0xA0, false};
    ASSERT_EQ(r.SelectTargets(sel), Outcome::Continue);
    // These two are asserted because the checks after them would prove nothing if the shuffle had
    // been dropped or another target had been chosen.
    ASSERT_EQ(r.m_texture_shuffle.kind, 1);
    ASSERT_EQ(sel.rt, rt);
    EXPECT_EQ(rt->valid, (GSRect{0, 0, 64, 32}));
    EXPECT_TRUE(rt->dirty.empty());
}

// ---- Targets: placement by page offset ----
TEST(TargetSelection, DepthTwoPagesAboveMovesTheDrawDown)
{
    ConfigGuard guard;
    ActiveGSConfig.TextureInsideTargetLevel = 1;
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    GSTextureCache::Target* ds = AddTestTarget(rig.cache(), *rig.device, 0x1000, 1, PSM_Z_32, 1, 64, 256,
                                               GSTexture::PixelFormat::DepthStencil);
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0);
    // FBMSK masks all colour bits and noColour is set below, so depth is the one target to be
    // chosen and it alone decides the offset.
    rig.Registers(Frame(0x100, 1, PSM_C_32, 0xFFFFFFFF), Zbuf(0x1000 / 32 + 2, PSM_Z_32, false), DepthTest(1));
    Sel sel;
    sel.noColour = true;
    ASSERT_EQ(r.SelectTargets(sel), Outcome::Continue);
    EXPECT_EQ(sel.ds, ds);
    EXPECT_TRUE(r.m_target_offset_applied);
    EXPECT_EQ(r.m_target_page_offset, 2);
    EXPECT_EQ(r.DrawRectangle().y0, 64);
    EXPECT_EQ(r.DrawRectangle().y1, 96);
    // The vertices themselves are moved, not just the rectangle. Vertex positions have four
    // fraction bits, so row 64 is stored as 1024.
    EXPECT_EQ(r.vertexQueue->buffer[0].Y, 64 * 16);
}

// Here the draw starts three pages before the target does. The target takes over the draw's base
// block and its old content slides down by 3 * 32 = 96 rows, while the draw stays at row 0.
TEST(TargetSelection, DepthThreePagesBelowGrowsTheTargetUpwards)
{
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    GSTextureCache::Target* ds = AddTestTarget(rig.cache(), *rig.device, 0x1000 + 3 * 32, 1, PSM_Z_32, 1, 64, 128,
                                               GSTexture::PixelFormat::DepthStencil);
    ds->valid = {0, 0, 64, 128};
    // A load still waiting from GS memory is recorded in target rows. It has to slide by the same
    // 96 rows, or the memory would later be loaded into the wrong place.
    ds->AddDirtyArea({0, 0, 64, 32}, PSM_Z_32, 1, 15, 0);
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0);
    rig.Registers(Frame(0x100, 1, PSM_C_32, 0xFFFFFFFF), Zbuf(0x1000 / 32, PSM_Z_32, false), DepthTest(1));
    Sel sel;
    sel.noColour = true;
    ASSERT_TRUE(r.PlaceDrawInTarget(sel, ds, 0x1000, PSM_Z_32, 0));
    EXPECT_EQ(ds->BaseBlock(), 0x1000u);
    // The old 128 rows must fit below the 96 new ones, which needs at least 224.
    EXPECT_GE(ds->unscaledSize[1], 128 + 96);
    EXPECT_EQ(ds->valid.y0, 96);
    EXPECT_EQ(ds->dirty[0].rect.y0, 96);
    EXPECT_EQ(r.DrawRectangle().y0, 0);
    EXPECT_EQ(r.m_target_page_offset, 3);
}

// ---- Targets: what the valid rectangle takes in ----
// A draw outside a render target's valid rectangle widens it as a bounding
// box; the pixels it takes in (beyond the draw too) are loaded from GS
// memory before the draw, whether the target grew for it or not.
TEST(TargetSelection, ValidAreaTakenInComesFromMemory)
{
    // loaded is the bounding box of valid and draw, less what was valid already. In the first row
    // valid ends at 32 and the draw at 48, so rows 32 to 48 are loaded across the full 256 pixels
    // although the draw is 8 wide. In the third the box grows to the right, so columns 128 to 208
    // are loaded over all 64 rows.
    struct Case {
        int32_t height;
        GSRect valid, draw, loaded;
    };
    const Case cases[] = {
        {32, {0, 0, 256, 32}, {0, 40, 8, 48}, {0, 32, 256, 48}},   // the target grows to 64 rows
        {64, {0, 0, 256, 38}, {96, 40, 102, 46}, {0, 38, 256, 46}},  // inside the old size
        {64, {0, 0, 128, 64}, {200, 8, 208, 16}, {128, 0, 208, 64}},  // to the right
        {64, {0, 0, 256, 64}, {8, 8, 16, 16}, {0, 0, 0, 0}},        // inside: nothing
    };
    for (const Case& c : cases) {
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 4, PSM_C_32, 0, 256, c.height);
        rt->valid = c.valid;
        // An earlier drawn area is planted so that the last check can tell a drawn area that was
        // extended from one that was replaced.
        rt->drawn = {0, 0, 8, 8};
        rig.QueueSprites({{c.draw.x0, c.draw.y0, c.draw.x1, c.draw.y1, 0, 0, 0, 0}}, 0);
        rig.Registers(Frame(0, 4, PSM_C_32), Zbuf(0x3000, PSM_Z_32, true), DepthTest(1));
        Sel sel;
        sel.noDepth = true;
        ASSERT_EQ(r.SelectTargets(sel), Outcome::Continue);
        ASSERT_EQ(sel.rt, rt);
        GSRect loaded = {0, 0, 0, 0};
        // The load may be split into several dirty areas, so their union is compared. The first
        // area replaces the empty rectangle, which keeps the origin from being pulled into the
        // box.
        for (const GSDirtyArea& a : rt->dirty) {
            loaded = loaded.IsEmpty() ? a.rect : TargetGeometry::Union(loaded, a.rect);
            EXPECT_EQ(a.writeMask, 15u);
        }
        EXPECT_EQ(loaded, c.loaded) << c.draw.x0 << "," << c.draw.y0;
        // What was drawn stays drawn: the draw and the earlier sprite.
        EXPECT_TRUE(TargetGeometry::Contains(rt->drawn, c.draw));
        EXPECT_TRUE(TargetGeometry::Contains(rt->drawn, {0, 0, 8, 8}));
    }
}

// ---- Targets: relayout ----
// A target drawn with another format is relabelled, and its end block
// follows: from its valid rectangle, or its base when it holds none.
TEST(TargetSelection, ARelabelledTargetEndsWhereItsValidAreaDoes)
{
    // The cases are an empty area, a single C_32 page and three rows of pages. Pages of C_16 are
    // 64 rows high against 32 for C_32, so 256x96 spans three page rows before the relabelling and
    // two after it. An end block kept from the old format would reach too far.
    const GSRect cases[] = {{0, 0, 0, 0}, {0, 0, 64, 32}, {0, 0, 256, 96}};
    for (const GSRect& valid : cases) {
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0x400, 4, PSM_C_32, 0, 256, 128);
        rt->ReplaceValidRect(valid);
        rig.QueueSprites({{0, 0, 64, 64, 0, 0, 0, 0}}, 0);
        rig.Registers(Frame(0x20, 4, PSM_C_16), Zbuf(0x3000, PSM_Z_32, true), DepthTest(1));
        const GSRendererHW::TargetStretch ts{};
        // The function is called directly with a default selection and a default stretch, so the
        // end block depends just on the base, the width, the new format and the valid area.
        r.RelayoutTarget(Sel{}, ts, rt, 4, PSM_C_16);
        EXPECT_EQ(rt->Psm(), static_cast<uint32_t>(PSM_C_16)) << valid.y1;
        const uint32_t end =
            valid.IsEmpty() ? 0x400u : GSLocalMemory::LastBlockOfRect(0x400, 4, PSM_C_16, valid);
        EXPECT_EQ(rt->endBlock, end) << valid.y1;
    }
}

// ---- Targets: always-passing depth ----
TEST(TargetSelection, GequalAgainstTheLargestStoredDepthAlwaysPasses)
{
    for (bool zmsk : {false, true}) {
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        GSTextureCache::Target* ds = AddTestTarget(rig.cache(), *rig.device, 0x1000, 10, PSM_Z_32, 1, 640, 448,
                                                   GSTexture::PixelFormat::DepthStencil);
        ds->alphaMax = 0x12;
        rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0);
        // A float cannot hold 0x12FFFFFF exactly and rounds it to 0x13000000, so the comparison
        // with the bound has to allow for this rounding.
        r.vertexTrace.min.xyzf[2] = static_cast<float>((0x12u << 24) | 0xFFFFFFu);
        r.vertexTrace.equal |= VertexTrace::kEqualZ;
        rig.Registers(Frame(0, 10, PSM_C_32), Zbuf(0x1000 / 32, PSM_Z_32, zmsk), DepthTest(2));
        Sel sel;
        sel.zm = zmsk ? 0xFFFFFFFFu : 0;
        ASSERT_EQ(r.SelectTargets(sel), Outcome::Continue);
        EXPECT_EQ(TESTRegister(r.m_draw_ctx.TEST).ZTST, 1u);
        // Once the test always passes, depth matters only if it is written. With ZMSK set nothing
        // is left to do and the depth target is dropped; without it the target must stay bound for
        // the writes.
        EXPECT_EQ(sel.noDepth, zmsk);
        EXPECT_EQ(sel.ds == nullptr, zmsk);
    }
}

// ---- Targets: size cap ----
TEST(TargetSelection, NewTargetsStayWithinTheSizeCap)
{
    // cap is the smaller of the device limit and 2048 when TargetRearrange is off. With it on, the
    // cap may pass 2048 and here equals the device's 4096.
    struct Case {
        bool rearrange;
        int32_t deviceMax;
        int32_t cap;
    };
    for (const Case& c : {Case{false, 8192, 2048}, Case{true, 4096, 4096}, Case{false, 1024, 1024}}) {
        ConfigGuard guard;
        ActiveGSConfig.TargetRearrange = c.rearrange;
        SelectionRig rig;
        GSRendererHW& r = *rig.renderer;
        // The limit has to be set before TargetSizeCap is asked, because the cap depends on the
        // device's features.
        rig.device->features.maxTextureSize = c.deviceMax;
        EXPECT_EQ(GSRendererHW::TargetSizeCap(1.0f), c.cap);
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 10, PSM_C_32, 0, 640, 448);
        rig.QueueSprites({{0, 0, 640, 448, 0, 0, 0, 0}}, 0);
        rig.Registers(Frame(0, 10, PSM_C_32), Zbuf(0x3000, PSM_Z_32, true), DepthTest(1));
        // Three things ask for too much height at once: a scissor bottom of 20000, a selection
        // size of 6000 and the recorded height of 6000. None of them may push the target beyond
        // the cap.
        r.context->pixelScissor[3] = 20000;
        Sel sel;
        sel.noDepth = true;
        sel.size[1] = 6000;
        // A recorded height far past every cap.
        rig.cache().RecordTargetHeight(0, 10, PSM_C_32, 640, 6000, true);
        ASSERT_EQ(r.SelectTargets(sel), Outcome::Continue);
        ASSERT_EQ(sel.rt, rt);
        EXPECT_LE(rt->unscaledSize[1], c.cap);
        EXPECT_LE(rt->texture->height, c.deviceMax);
    }
}

// ---- Temporary depth ----
struct TempDepthRig : ConfigGuard, SelectionRig {
    TempDepthRig()
    {
        ActiveGSConfig.TextureInsideTargetLevel = 1;
        rt = AddTestTarget(cache(), *device, 0, 1, PSM_C_32, 0, 64, 256);
        ds = AddTestTarget(cache(), *device, 0x800, 1, PSM_Z_32, 1, 64, 256, GSTexture::PixelFormat::DepthStencil);
    }
    // One page draw: frame page p of rt, depth page p + 1 of ds.
    Outcome Draw(uint32_t page, uint64_t nextFrame, uint64_t nextZbuf, Sel& sel)
    {
        // Relative to their targets the frame starts at page p and the depth at page p + 1. One
        // vertex offset cannot suit both, and this mismatch is what calls for the temporary depth
        // texture.
        GSRendererHW& r = *renderer;
        QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0);
        Registers(Frame(page, 1, PSM_C_32), Zbuf(0x800 / 32 + 1 + page, PSM_Z_32, false), DepthTest(2));
        // Context 0 plays the part of the registers for the draw that follows. They are written
        // after the current draw's registers, and they decide whether the copy back may wait.
        r.env.ctxt[0].FRAME = nextFrame;
        r.env.ctxt[0].ZBUF = nextZbuf;
        // The flag describes a single draw, so it is cleared here and then set again by
        // SelectTargets when the temporary texture is used. Callers can still read it after Draw
        // returns.
        r.m_temp_depth_active = false;
        const Outcome o = r.SelectTargets(sel);
        // Copying the depth back is part of UpdateTargetsAfterDraw. It must not run when the
        // selection ended early, as there may be no targets to update.
        if (o == Outcome::Continue)
            r.UpdateTargetsAfterDraw(sel);
        return o;
    }
    // Copies between the temporary texture and ds (the lookups' own
    // resizes are not counted).
    size_t Copies(GSTexture* from, GSTexture* to) const
    {
        size_t n = 0;
        for (const RecordedStretch& s : device->stretches)
            n += s.source == from && s.destination == to;
        return n;
    }
    // Both pointers come from the cache, so they are valid only while the rig lives and the cache
    // keeps the targets.
    GSTextureCache::Target *rt, *ds;
};

TEST(TemporaryDepth, OffsetDepthIsCopiedInAndBack)
{
    TempDepthRig rig;
    Sel sel;
    ASSERT_EQ(rig.Draw(0, 0, 0, sel), Outcome::Continue);
    EXPECT_EQ(sel.rt, rig.rt);
    EXPECT_EQ(sel.ds, rig.ds);
    GSTexture* temp = rig.cache().TemporaryTexture();
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(rig.r().m_temp_depth_active);
    // The copy in is needed because GEQUAL compares against depth that is already stored, and the
    // copy back because this draw writes depth and no further page follows.
    EXPECT_EQ(rig.Copies(rig.ds->texture, temp), 1u);
    EXPECT_EQ(rig.Copies(temp, rig.ds->texture), 1u);
    // Depth drawn at frame row 0 lands one page (32 rows) down in ds.
    EXPECT_EQ(rig.device->stretches.back().destinationRect.y0, 32.0f);
    // Destination rectangles are in pixels and source rectangles run from 0 to 1. A one page shift
    // could easily push a full height copy past the bottom edge, so all recorded stretches are
    // checked.
    for (const RecordedStretch& s : rig.device->stretches) {
        EXPECT_LE(s.destinationRect.x1, static_cast<float>(s.destination->width));
        EXPECT_LE(s.destinationRect.y1, static_cast<float>(s.destination->height));
        EXPECT_LE(s.sourceRect.x1, 1.0f);
        EXPECT_LE(s.sourceRect.y1, 1.0f);
    }
}

TEST(TemporaryDepth, TwoContinuingPageDrawsCopyBackOnce)
{
    TempDepthRig rig;
    GSRendererHW& r = *rig.renderer;
    // Both register contexts hold the same FBP and ZBP and the next draw
    // continues the page: the copy back waits.
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0x10);
    rig.Registers(Frame(0, 1, PSM_C_32), Zbuf(0x800 / 32 + 1, PSM_Z_32, false), DepthTest(2), Tex0(0x2000, 1, 0, 6, 5));
    // The next draw moves on by one page in both texture and frame: 32 blocks for TEX0 and one
    // page for FBP.
    GSDrawContext next = *r.context;
    next.TEX0 = Tex0(0x2000 + 32, 1, 0, 6, 5);
    next.FRAME = Frame(1, 1, PSM_C_32);
    r.env.ctxt[0] = r.env.ctxt[1] = next;
    Sel first;
    ASSERT_EQ(r.SelectTargets(first), Outcome::Continue);
    ASSERT_TRUE(r.NextDrawContinuesPage());
    r.UpdateTargetsAfterDraw(first);
    // The flag records that the temporary texture holds depth which the target does not have yet.
    // Until the copy back, the target's own texture is out of date.
    EXPECT_TRUE(r.m_temp_depth_written);
    GSTexture* temp = rig.cache().TemporaryTexture();
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(rig.Copies(temp, rig.ds->texture), 0u);

    // The last page draw: the contexts part, everything goes back once.
    Sel second;
    // Draw zeroes FRAME and ZBUF in context 0 while context 1 keeps its old values. The contexts
    // now differ, so the run of pages ends and the copy back is due.
    ASSERT_EQ(rig.Draw(0, 0, 0, second), Outcome::Continue);
    EXPECT_FALSE(r.m_temp_depth_written);
    EXPECT_EQ(rig.cache().TemporaryTexture(), temp);
    EXPECT_EQ(rig.Copies(temp, rig.ds->texture), 1u);
    // The count covers both draws. A second copy in would have overwritten the depth that the
    // first draw left in the temporary texture.
    EXPECT_EQ(rig.Copies(rig.ds->texture, temp), 1u);
}

TEST(TemporaryDepth, FailedAllocationBindsTheDepthTargetDirectly)
{
    TempDepthRig rig;
    GSRendererHW& r = *rig.renderer;
    // A draw at equal offsets settles both targets first.
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 0, 0}}, 0);
    rig.Registers(Frame(0, 1, PSM_C_32), Zbuf(0x800 / 32, PSM_Z_32, false), DepthTest(2));
    Sel settle;
    ASSERT_EQ(r.SelectTargets(settle), Outcome::Continue);
    ASSERT_EQ(rig.cache().TemporaryTexture(), nullptr);
    // Failure is switched on only after the settling draw, so that both targets have their final
    // size and the temporary texture is the one thing left to create.
    rig.device->failAllCreates = true;
    // A pooled texture could be handed out without a create call and would hide the failure, so
    // the pool is emptied as well.
    rig.device->PurgePool();
    Sel sel;
    // Losing the temporary texture must not lose the draw: the selection still continues, with the
    // depth target bound as it is.
    ASSERT_EQ(rig.Draw(0, 0, 0, sel), Outcome::Continue);
    EXPECT_EQ(sel.ds, rig.ds);
    EXPECT_FALSE(rig.r().m_temp_depth_active);
    EXPECT_EQ(rig.cache().TemporaryTexture(), nullptr);
}

// ---- Allocation failure ----
TEST(TargetSelection, FailedRenderTargetEndsTheDrawWithNothingInvalidated)
{
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 64, 64, 0, 0, 0, 0}}, 0);
    rig.Registers(Frame(0x40, 4, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), DepthTest(1));
    rig.device->failAllCreates = true;
    Sel sel;
    sel.noDepth = true;
    EXPECT_EQ(r.SelectTargets(sel), Outcome::EndWithCleanup);
    EXPECT_EQ(sel.rt, nullptr);
    // List 0 holds the render targets. It must be empty, since an entry without a texture would be
    // found by later lookups.
    EXPECT_EQ(rig.cache().targets[0].size(), 0u);
    EXPECT_EQ(rig.device->CountCalls("ExecuteHardwareDraw"), 0u);
}

// A clear of 1100 rows with no target behind it does not justify creating one. The outcome is the
// same as after a failed allocation, but here creation was possible and was not wanted.
TEST(TargetSelection, TallClearWithoutTargetIsFilledNotDrawn)
{
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 640, 1100, 0, 0, 0, 0}}, 0);
    rig.Registers(Frame(0x40, 10, PSM_C_32), Zbuf(0x1000 / 32, PSM_Z_32, true), DepthTest(1));
    Sel sel;
    sel.noDepth = true;
    // This marks the draw as a possible clear; without the mark a missing target would normally be
    // created.
    sel.clearCandidate = 1;
    EXPECT_EQ(r.SelectTargets(sel), Outcome::EndWithCleanup);
    EXPECT_EQ(rig.cache().targets[0].size(), 0u);
}

// The source is made while the cache has no target for the frame. SelectTargets then creates one
// over the same memory and has to repoint the source, which would otherwise go on reading its own
// separate texture.
TEST(TargetSelection, SourceInsideTheNewTargetReadsIt)
{
    SelectionRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 128, 64, 0, 0, 64, 64}}, kSpriteTextured);
    // The texture sits one page into the frame the draw writes.
    const uint64_t tex0 = Tex0(0x40 * 32 + 32, 2, PSM_C_32, 6, 6, 1, 1);
    rig.Registers(Frame(0x40, 2, PSM_C_32), Zbuf(0x1000 / 32, PSM_Z_32, true), DepthTest(1), tex0);
    r.m_texture_sampled = true;
    Sel sel;
    sel.noDepth = true;
    sel.source = AddTestSource(rig.cache(), *rig.device, tex0);
    ASSERT_EQ(r.SelectTargets(sel), Outcome::Continue);
    ASSERT_NE(sel.rt, nullptr);
    EXPECT_EQ(sel.source->target, sel.rt);
    EXPECT_EQ(sel.source->texture, sel.rt->texture);
    // A shared source borrows the target's texture, so its pointer equals the target's and the
    // texture must not be released through the source.
    EXPECT_TRUE(sel.source->shared);
    // The frame is two pages wide, so one page further on is the right half of the same page row,
    // and the region starts at x 64 and not at row 32.
    EXPECT_EQ(sel.source->RegionRect(0, 0).x0, 64);
}

// Registers a broken game could set: every case gets a defined answer and
// no texture past the cap.
struct BadCase {
    const char* name;
    uint64_t frame, zbuf, tex0, tex1;
    int32_t scissor[4];
};

class BadRegisters : public testing::TestWithParam<BadCase> {};

// This test goes through DrawPrimitives as a whole, not through one selection step, so the steps
// also meet each other's odd results.
TEST_P(BadRegisters, DefinedChoicesWithinTheCap)
{
    const BadCase& c = GetParam();
    SelectionRig rig;
    SelectingRenderer& r = rig.r();
    rig.QueueSprites({{0, 0, 640, 448, 0, 0, 1024, 1024}}, kSpriteTextured);
    rig.Registers(c.frame, c.zbuf, DepthTest(2), c.tex0, Clamp(0, 0, 0, 0));
    // The scissor is written after the other registers and goes straight into the context, which
    // allows inverted or oversized values.
    std::copy(c.scissor, c.scissor + 4, r.context->pixelScissor);
    r.context->TEX1 = c.tex1;
    r.mipmapping = 1;
    // The level range is far outside what the GS has on both sides, so the code must limit it
    // before it is used to pick levels.
    r.vertexTrace.lodMin = -100.0f;
    r.vertexTrace.lodMax = 100.0f;
    r.DrawPrimitives();
    for (int kind = 0; kind < 2; kind++)
        for (uint16_t i = rig.cache().targets[kind].First(); i; i = rig.cache().targets[kind].Next(i)) {
            const GSTexture* t = rig.cache().targets[kind][i]->texture;
            EXPECT_LE(t->width, GSRendererHW::TargetSizeCap(1.0f));
            EXPECT_LE(t->height, GSRendererHW::TargetSizeCap(1.0f));
        }
    // Exactly one of the two counters must have moved, and by one, so the draw was neither lost
    // nor handled twice.
    EXPECT_EQ(r.selected + r.skipped, 1);
}

// The two K rows use the ends of the signed 12 bit field: 0x7FF is 127.9375 and 0x800 is -128,
// both with a fixed level and MXL 7. Two other rows place the depth buffer or the texture at the
// very start of the frame.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRegisters,
    testing::Values(
        BadCase{"inverted_scissor", Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, false), Tex0(0x2000, 8, 0, 10, 10), 0,
                {600, 400, 10, 10}},
        BadCase{"scissor_past_2048", Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, false), Tex0(0x2000, 8, 0, 10, 10), 0,
                {0, 0, 4096, 4096}},
        BadCase{"fbw_zero", Frame(0, 0, PSM_C_32), Zbuf(0x80, PSM_Z_32, false), Tex0(0x2000, 8, 0, 10, 10), 0,
                {0, 0, 2048, 2048}},
        BadCase{"zbuf_over_frame", Frame(0x10, 10, PSM_C_32), Zbuf(0x10, PSM_Z_32, false), Tex0(0x2000, 8, 0, 10, 10),
                0, {0, 0, 2048, 2048}},
        BadCase{"mxl7_k_extreme", Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, false), Tex0(0x2000, 8, 0, 10, 10),
                1 | (7u << 2) | (5u << 6) | (uint64_t{0x7FF} << 32), {0, 0, 2048, 2048}},
        BadCase{"mxl7_k_negative", Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, false), Tex0(0x2000, 8, 0, 10, 10),
                1 | (7u << 2) | (5u << 6) | (uint64_t{0x800} << 32), {0, 0, 2048, 2048}},
        BadCase{"texture_over_frame", Frame(0, 10, PSM_C_32), Zbuf(0x80, PSM_Z_32, false), Tex0(0, 10, 0, 10, 10), 0,
                {0, 0, 2048, 2048}}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

}  // namespace
