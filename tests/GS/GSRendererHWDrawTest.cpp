// The hardware draw path end to end on the recording device: the draws it
// skips, the configurations it hands to device slot 36, and a channel-shuffle
// run issued as one draw.
#include "GSActiveConfig.h"
#include "GSPsm.h"
#include "GSRendererHWTestSupport.h"
#include "Renderers/HW/GSRendererHWSelection.h"
#include "GSRendererSWSupport.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace gsstate;
using namespace swtest;

namespace {

constexpr uint64_t kAlphaBlend = 0x44;  // (Cs - Cd) x As + Cd
constexpr uint64_t kSpriteTextured = GS_SPRITE | 0x110;  // TME, FST

struct DrawRig : HWRendererRig {
    std::vector<HWDrawSetup> setups;
    DrawRig()
    {
        GSRendererHW& r = *renderer;
        std::memset(r.mem.memoryBase, 0, kGSMemorySize);
        device->onHardwareDraw = [this](const HWDrawSetup& s) { setups.push_back(s); };
    }
    GSRendererHW& R() { return *renderer; }
    void Run(const GifStream& s)
    {
        R().TransferGIFPath3(s.Data(), s.Units());
        R().FlushForReason(GSFlushIdle);
    }
};

GifStream& FrameSetup(GifStream& s, uint32_t fbw = 4, uint64_t fbmsk = 0)
{
    return s.AD({{kFRAME_1, Frame(0, fbw, PSM_C_32, static_cast<uint32_t>(fbmsk))},
                 {kSCISSOR_1, Scissor(0, 255, 0, 255)}, {kXYOFFSET_1, 0}, {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)},
                 {kZBUF_1, Zbuf(0x80, PSM_Z_32, true)}, {kPRMODECONT, 1}, {kDTHE, 0}, {kCOLCLAMP, 1}, {kTEXA, 0},
                 {kTEX1_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)}, {kALPHA_1, kAlphaBlend}});
}

void Sprite(GifStream& s, uint64_t prim, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t rgba = 0x80,
            uint32_t u1 = 64, uint32_t v1 = 64)
{
    s.AD({{kPRIM, prim}, {kRGBAQ, Rgbaq(rgba, rgba, rgba, rgba)}, {kUV, Uv(0, 0)}, {kXYZ2, Xyz(x0 * 16, y0 * 16, 0)},
          {kUV, Uv(u1 * 16, v1 * 16)}, {kXYZ2, Xyz(x1 * 16, y1 * 16, 0)}});
}

// A textured sprite from a 64 x 64 C_32 texture at block 0x2000.
GifStream TexturedSprite(uint32_t rgba, uint32_t tfx)
{
    GifStream s;
    UploadRandomImage(s, 0x2000, 1, 64, 64, 5);
    FrameSetup(s);
    s.AD({{kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 6, 6, 1, tfx)}, {kTEXFLUSH, 0}});
    Sprite(s, kSpriteTextured, 16, 16, 80, 80, rgba);
    return s;
}

TEST(HardwareDraw, TexturedSpriteIsOneDeviceDrawIntoItsTarget)
{
    DrawRig rig;
    rig.Run(TexturedSprite(0x40, 0));
    ASSERT_EQ(rig.setups.size(), 1u);
    const HWDrawSetup& s = rig.setups[0];
    GSTextureCache::Target* rt = rig.cache().FindTargetCovering(0, 4, 0, 0);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(s.rt, rt->texture);
    EXPECT_NE(s.tex, nullptr);
    EXPECT_EQ(s.ps.tfx, 0u);
    EXPECT_EQ(s.colormask & 0xF, 0xF);
    EXPECT_EQ(s.nindices % 2, 0u);
    EXPECT_GT(s.nindices, 0u);
    // The draw area covers the sprite and stays inside the target.
    EXPECT_LE(s.drawarea.x0, 16);
    EXPECT_GE(s.drawarea.x1, 80);
    EXPECT_LE(s.drawarea.x1, rt->texture->width);
    EXPECT_EQ(rt->lastDraw, GSState::drawSerial);
    EXPECT_TRUE(hwselect::Contains(rt->valid, GSRect{16, 16, 80, 80}));
}

TEST(HardwareDraw, ModulateByHalfIntensityIsDecal)
{
    const struct {
        uint32_t rgba, tfx, want;
    } cases[] = {{0x80, 0, 1}, {0x40, 0, 0}, {0x80, 2, 2}};
    for (const auto& c : cases) {
        DrawRig rig;
        rig.Run(TexturedSprite(c.rgba, c.tfx));
        ASSERT_EQ(rig.setups.size(), 1u) << c.rgba;
        EXPECT_EQ(rig.setups[0].ps.tfx, c.want) << c.rgba << " " << c.tfx;
    }
}

// Sprites that sample the frame they draw into: one to one (each pixel
// reads itself), or shifted so that what they read and write overlap. The
// frame is filled in two colours, so that the fill is a draw, not a clear.
GifStream SelfSamplingSprites(uint32_t count, uint32_t shift)
{
    GifStream s;
    FrameSetup(s);
    s.AD({{kALPHA_1, 0}});
    Sprite(s, GS_SPRITE, 0, 0, 256, 128, 0x30);
    Sprite(s, GS_SPRITE, 0, 128, 256, 256, 0x31);
    s.AD({{kTEX0_1, Tex0(0, 4, PSM_C_32, 7, 7, 1, 1)}, {kTEXFLUSH, 0}});
    for (uint32_t i = 0; i < count; i++)
        s.AD({{kPRIM, kSpriteTextured}, {kRGBAQ, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {kUV, Uv(8 * 16, 8 * 16)},
              {kXYZ2, Xyz((8 + shift) * 16, (8 + shift) * 16, 0)}, {kUV, Uv(72 * 16, 72 * 16)},
              {kXYZ2, Xyz((72 + shift) * 16, (72 + shift) * 16, 0)}});
    return s;
}

TEST(HardwareDraw, SamplingTheFrameReadsItThroughABarrierOrACopy)
{
    const struct {
        const char* name;
        uint8_t accuracy;
        bool barrierDevice;
        uint32_t sprites, shift;
        bool texIsFb, oneBarrier, fullBarrier, copy;
    } cases[] = {
        {"disjoint_one_barrier", 1, true, 1, 0, true, true, false, false},
        {"overlapping_without_device_barrier_copies", 1, false, 2, 0, false, false, false, true},
        {"overlapping_full_barrier", 1, true, 2, 0, true, false, true, false},
        {"copy_without_blend_accuracy", 0, true, 1, 4, false, false, false, true},
    };
    for (const auto& c : cases) {
        ConfigGuard guard;
        ActiveGSConfig.BlendingAccuracy = c.accuracy;
        DrawRig rig;
        rig.device->features.textureBarrier = c.barrierDevice;
        rig.Run(SelfSamplingSprites(c.sprites, c.shift));
        ASSERT_EQ(rig.setups.size(), 2u) << c.name;
        const HWDrawSetup& s = rig.setups[1];
        EXPECT_EQ(s.ps.tex_is_fb, c.texIsFb ? 1u : 0u) << c.name;
        EXPECT_EQ(s.require_one_barrier, c.oneBarrier) << c.name;
        EXPECT_EQ(s.require_full_barrier, c.fullBarrier) << c.name;
        if (c.texIsFb) {
            EXPECT_EQ(s.tex, nullptr) << c.name;
        }
        if (c.copy) {
            // The copy is a texture of its own, not the bound target.
            EXPECT_NE(s.tex, nullptr) << c.name;
            EXPECT_NE(s.tex, s.rt) << c.name;
            EXPECT_EQ(rig.device->CountCalls("StretchRectConvert"), 1u) << c.name;
        }
    }
}

// The copy of an upscaled frame a draw samples: through the filtered
// downsample at native size when half-pixel offsets align to native pixels,
// else a stretch copy at the target's scale.
TEST(HardwareDraw, HazardCopyOfAnUpscaledFrame)
{
    const struct {
        uint8_t halfPixelMode;
        bool downsampled;
        int32_t width;
    } cases[] = {{4, true, 256}, {0, false, 512}};
    for (const auto& c : cases) {
        ConfigGuard guard;
        ActiveGSConfig.BlendingAccuracy = 0;
        ActiveGSConfig.UpscaleFactor = 2.0f;
        ActiveGSConfig.HalfPixelMode = c.halfPixelMode;
        DrawRig rig;
        rig.Run(SelfSamplingSprites(1, 4));
        ASSERT_EQ(rig.setups.size(), 2u) << int(c.halfPixelMode);
        const HWDrawSetup& s = rig.setups[1];
        ASSERT_NE(s.tex, nullptr);
        ASSERT_NE(s.tex, s.rt);
        EXPECT_EQ(rig.device->CountCalls("DownsampleTextureFiltered"), c.downsampled ? 1u : 0u) << int(c.halfPixelMode);
        EXPECT_EQ(s.tex->width, c.width) << int(c.halfPixelMode);
        // The draw samples the copy at the copy's own scale.
        EXPECT_FLOAT_EQ(s.cb_ps.ScaleFactor[1], c.downsampled ? 1.0f : 0.5f) << int(c.halfPixelMode);
    }
}

// A line in ST (equal Q) from an upscaled target under half-pixel mode 2,
// without and with the upscale: the texture offset the mode takes moves ST
// off the GS's texels, and the walk keeps the band's coordinates (WalkUV 0),
// as UV's does; without it, ST's walk is in the GS texture's size.
TEST(HardwareDraw, WalkedSTKeepsTheBandsCoordinatesUnderATextureOffset)
{
    for (const float upscale : {1.0f, 2.0f}) {
        ConfigGuard guard;
        ActiveGSConfig.UpscaleFactor = upscale;
        ActiveGSConfig.HalfPixelMode = 2;
        DrawRig rig;
        GifStream s;
        FrameSetup(s);
        s.AD({{kALPHA_1, 0}});
        Sprite(s, GS_SPRITE, 0, 0, 256, 256, 0x30);
        s.AD({{kFRAME_1, Frame(0x100, 4, PSM_C_32)}, {kTEX0_1, Tex0(0, 4, PSM_C_32, 8, 8, 1, 1)}, {kTEXFLUSH, 0}});
        s.AD({{kPRIM, GS_LINELIST | 0x10}, {kRGBAQ, Rgbaq(0x80, 0x80, 0x80, 0x80)},
              {kST, 0x3D800000u | uint64_t{0x3E000000} << 32}, {kXYZ2, Xyz(10 * 16, 20 * 16, 0)},
              {kST, 0x3F000000u | uint64_t{0x3E800000} << 32}, {kXYZ2, Xyz(90 * 16, 40 * 16, 0)}});
        rig.Run(s);
        ASSERT_FALSE(rig.setups.empty()) << upscale;
        const HWDrawSetup& d = rig.setups.back();
        const bool offset = d.cb_vs.texture_offset[0] != 0.0f || d.cb_vs.texture_offset[1] != 0.0f;
        EXPECT_EQ(offset, upscale != 1.0f);
        EXPECT_EQ(d.cb_ps.WalkUV[0], offset ? 0.0f : 256.0f) << upscale;
        EXPECT_EQ(d.cb_ps.WalkUV[1], offset ? 0.0f : 256.0f) << upscale;
    }
}

// An AA1 line's coverage walk is latched for its own draw: once the draw
// ends, a depth setup outside a draw sees no walk.
TEST(HardwareDraw, LineCoverageLatchEndsWithItsDraw)
{
    DrawRig rig;
    GifStream s;
    FrameSetup(s);
    s.AD({{kZBUF_1, Zbuf(0x80, PSM_Z_32, false)}, {kPRIM, GS_LINELIST | 0x80},
          {kRGBAQ, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {kXYZ2, Xyz(10 * 16, 20 * 16, 0x100)},
          {kXYZ2, Xyz(90 * 16, 40 * 16, 0x100)}});
    rig.Run(s);
    ASSERT_FALSE(rig.setups.empty());
    EXPECT_EQ(rig.setups.back().depth.zwe, 0);
    EXPECT_FALSE(rig.R().m_line_coverage_walk);
}

// point_sampler: only a device whose shader honours it, with the setting on,
// and not for a draw the device sampler filters bilinearly.
TEST(HardwareDraw, PointSamplerFollowsDeviceSettingAndFiltering)
{
    const struct {
        bool device, setting;
        uint64_t tex1;
        uint32_t want;
    } cases[] = {{true, true, 0, 1}, {false, true, 0, 0}, {true, false, 0, 0}, {true, true, 0x60, 0}};
    for (const auto& c : cases) {
        ConfigGuard guard;
        ActiveGSConfig.PointSampler = c.setting;
        DrawRig rig;
        rig.device->features.shaderPointSampling = c.device;
        GifStream s;
        UploadRandomImage(s, 0x2000, 1, 64, 64, 5);
        FrameSetup(s);
        s.AD({{kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 6, 6, 1, 0)}, {kTEX1_1, c.tex1}, {kTEXFLUSH, 0}});
        Sprite(s, kSpriteTextured, 16, 16, 80, 80, 0x40, 32, 32);
        rig.Run(s);
        ASSERT_EQ(rig.setups.size(), 1u);
        EXPECT_EQ(rig.setups[0].ps.point_sampler, c.want) << c.device << c.setting << c.tex1;
    }
}

TEST(HardwareDraw, ColourClipIsResolvedBeforeADrawToAnotherFrame)
{
    DrawRig rig;
    GSRendererHW& r = rig.R();
    GSTextureCache::Target* held = AddTestTarget(rig.cache(), *rig.device, 0x40 * 32, 1, PSM_C_32, 0, 64, 64);
    GSTexture* clip = rig.device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::ColorHDR, false);
    ASSERT_NE(clip, nullptr);
    rig.device->colclipTarget = clip;
    r.m_draw_setup.colclip_frame = Frame(0x40, 1, PSM_C_32);
    r.m_draw_setup.colclip_update_area = {0, 0, 64, 64};
    rig.Run(TexturedSprite(0x40, 0));
    EXPECT_EQ(rig.device->colclipTarget, nullptr);
    const auto& st = rig.device->stretches;
    EXPECT_EQ(std::count_if(st.begin(), st.end(),
                            [&](const RecordedStretch& x) { return x.source == clip && x.destination == held->texture; }),
              1);
}

// A blended draw over a target whose dirty areas cannot be uploaded (no
// texture for the upload) is dropped: it would read the old texels and the
// next upload would cover what it drew. The areas stay, and the next draw
// uploads them and draws.
TEST(HardwareDraw, ADrawIsDroppedWhenItsTargetCannotUploadItsDirtyAreas)
{
    DrawRig rig;
    GifStream first;
    FrameSetup(first);
    Sprite(first, GS_SPRITE, 0, 0, 64, 64);
    rig.Run(first);
    GSTextureCache::Target* rt = rig.cache().FindTargetCovering(0, 4, 0, 0);
    ASSERT_NE(rt, nullptr);
    GifStream write;
    UploadRandomImage(write, 0, 4, 32, 32, 9);
    rig.Run(write);
    ASSERT_FALSE(rt->dirty.empty());

    GifStream blended;
    FrameSetup(blended);
    Sprite(blended, GS_SPRITE | 0x40, 0, 0, 48, 48, 0x40);  // ABE
    const size_t issued = rig.setups.size();
    rig.device->failAllCreates = true;
    rig.Run(blended);
    rig.device->failAllCreates = false;
    EXPECT_EQ(rig.setups.size(), issued);
    EXPECT_FALSE(rt->dirty.empty());

    rig.Run(blended);
    EXPECT_EQ(rig.setups.size(), issued + 1);
    EXPECT_TRUE(rt->dirty.empty());
}

// A one-colour sprite over the whole of its frame target but over part of
// its depth target: the colour is cleared without a draw, the depth is not.
// When the depth target's dirty areas cannot be uploaded the draw
// is dropped whole; a colour cleared anyway would never reach the target's
// records or GS memory.
TEST(HardwareDraw, AClearOverADepthTargetThatCannotUploadIsDroppedWhole)
{
    DrawRig rig;
    const auto setup = [](GifStream& s, uint32_t fbp, bool zmsk, uint32_t bottom) {
        s.AD({{kFRAME_1, Frame(fbp, 4, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 255, 0, bottom)}, {kXYOFFSET_1, 0},
              {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x80, PSM_Z_32, zmsk)}, {kPRMODECONT, 1},
              {kDTHE, 0}, {kCOLCLAMP, 1}, {kTEXA, 0}, {kALPHA_1, 0}});
    };
    GifStream depth, frame, clear;
    setup(depth, 0x40, false, 255);
    Sprite(depth, GS_SPRITE, 0, 0, 64, 64);
    setup(frame, 0, true, 31);
    Sprite(frame, GS_SPRITE, 0, 0, 64, 32);
    setup(clear, 0, false, 31);
    Sprite(clear, GS_SPRITE, 0, 0, 256, 32, 0x30);
    rig.Run(depth);
    rig.Run(frame);
    GSTextureCache::Target* rt = rig.cache().FindTargetCovering(0, 4, 0, 0);
    GSTextureCache::Target* ds = rig.cache().FindTargetCovering(0x80 * 32, 4, 1, 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(ds, nullptr);
    GifStream write;
    UploadRandomImage(write, 0x80 * 32, 4, 32, 32, 3);
    rig.Run(write);
    ASSERT_FALSE(ds->dirty.empty());

    const size_t issued = rig.setups.size();
    const uint32_t colour = rt->texture->clearColor;
    const int64_t lastDraw = rt->lastDraw;
    rig.device->failAllCreates = true;
    rig.Run(clear);
    rig.device->failAllCreates = false;
    EXPECT_EQ(rig.setups.size(), issued);
    EXPECT_EQ(rt->texture->clearColor, colour);
    EXPECT_FALSE(ds->dirty.empty());

    rig.Run(clear);
    EXPECT_EQ(rt->texture->state, GSTexture::ContentState::Cleared);
    EXPECT_NE(rt->texture->clearColor, colour);
    EXPECT_GT(rt->lastDraw, lastDraw);
    EXPECT_TRUE(ds->dirty.empty());
}

// Textures a target cannot give come from GS memory after what the target
// drew goes back there: an 8-bit texture over a depth target, P_8H over a
// 16-bit colour target. A readback the device refuses leaves GS memory as it
// was, and the draw still goes ahead with the drawn rectangle cleared: were
// it to wait for the readback, a device that keeps refusing would hold it
// back for ever.
struct UnreadableCase {
    const char* name;
    bool depth;          // the target is the depth buffer at block 0x1000, else a C_16 frame there
    uint32_t texturePsm;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableTargetTest : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableTargetTest, TheDrawGoesAheadWhenTheTargetCannotBeReadBack)
{
    const UnreadableCase& c = GetParam();
    DrawRig rig;
    GifStream target, palette;
    FrameSetup(target);
    if (c.depth)
        target.AD({{kZBUF_1, Zbuf(0x80, PSM_Z_32, false)}});
    else
        target.AD({{kFRAME_1, Frame(0x80, 4, PSM_C_16)}});
    Sprite(target, GS_SPRITE, 0, 0, 64, 64);
    UploadRandomImage(palette, 0x3000, 1, 16, 16, 4);
    FrameSetup(palette);
    palette.AD({{kTEX0_1, Tex0(0x80 * 32, 4, c.texturePsm, 6, 6, 1, 1) | uint64_t{0x3000} << 37 | uint64_t{1} << 61},
                {kTEXFLUSH, 0}});
    Sprite(palette, kSpriteTextured, 0, 128, 64, 192);
    rig.Run(target);
    GSTextureCache::Target* t = rig.cache().FindTargetCovering(0x80 * 32, 4, c.depth ? 1 : 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->drawn.IsEmpty());

    const size_t issued = rig.setups.size();
    rig.device->refuseReadback = true;
    rig.Run(palette);
    EXPECT_EQ(rig.setups.size(), issued + 1);
    EXPECT_TRUE(t->drawn.IsEmpty());
}

const UnreadableCase kUnreadableCases[] = {
    {"p8OverADepthTarget", true, PSM_P_8},
    {"p8hOverAC16Target", false, PSM_P_8H},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableTargetTest, testing::ValuesIn(kUnreadableCases),
                         [](const testing::TestParamInfo<UnreadableCase>& i) { return std::string(i.param.name); });

bool DropEveryDraw(GSRendererHW&, GSTexture*, GSTexture*, GSTextureCache::Source*) { return false; }

// A fix that takes a one-colour sprite over the whole of its frame target
// drops it before the target is cleared: a clear with no draw after it would
// reach neither the target's records nor GS memory.
TEST(HardwareDraw, AClearAFixDropsIsNotMadeOnItsTarget)
{
    DrawRig rig;
    GifStream first, clear;
    FrameSetup(first);
    Sprite(first, GS_SPRITE | 0x40, 0, 0, 256, 256, 0x40);  // ABE
    FrameSetup(clear);
    clear.AD({{kALPHA_1, 0}});
    Sprite(clear, GS_SPRITE, 0, 0, 256, 256, 0x30);
    rig.Run(first);
    GSTextureCache::Target* rt = rig.cache().FindTargetCovering(0, 4, 0, 0);
    ASSERT_NE(rt, nullptr);
    const size_t issued = rig.setups.size();
    const uint32_t colour = rt->texture->clearColor;
    const int64_t lastDraw = rt->lastDraw;

    rig.R().m_fix_draw_override = DropEveryDraw;
    rig.Run(clear);
    EXPECT_EQ(rig.setups.size(), issued);
    EXPECT_NE(rt->texture->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(rt->texture->clearColor, colour);
    EXPECT_EQ(rt->lastDraw, lastDraw);

    rig.R().m_fix_draw_override = nullptr;
    rig.Run(clear);
    EXPECT_EQ(rt->texture->state, GSTexture::ContentState::Cleared);
    EXPECT_NE(rt->texture->clearColor, colour);
    EXPECT_GT(rt->lastDraw, lastDraw);
}

// ---- Skips, on a queued draw ----

struct SkipCase {
    const char* name;
    uint64_t frame, zbuf, test;
    int32_t scissor[4];
};

class HardwareDrawSkip : public testing::TestWithParam<SkipCase> {};

TEST_P(HardwareDrawSkip, NothingIsIssuedOrCreated)
{
    const SkipCase& c = GetParam();
    DrawRig rig;
    GSRendererHW& r = rig.R();
    r.primAttributes = &r.drawnEnv.PRIM;
    r.activeEnv = &r.drawnEnv;
    rig.QueueSprites({{16, 16, 48, 48, 0, 0, 0, 0}}, 0);
    r.vertexTrace.equal = 0;
    r.vertexTrace.max.rgba[0] = 0x80;
    GSDrawContext& k = *r.context;
    k.FRAME = c.frame;
    k.ZBUF = c.zbuf;
    k.TEST = c.test;
    std::copy(c.scissor, c.scissor + 4, k.pixelScissor);
    r.DrawPrimitives();
    EXPECT_TRUE(rig.setups.empty());
    EXPECT_EQ(rig.cache().FindTargetCovering(0, 4, 0, 0), nullptr);
    EXPECT_EQ(rig.cache().FindTargetCovering(0x80 * 32, 4, 1, 0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HardwareDrawSkip,
    testing::Values(
        SkipCase{"outside_scissor", Frame(0, 4, PSM_C_32), Zbuf(0x80, PSM_Z_32, true), 0, {64, 64, 128, 128}},
        SkipCase{"nothing_written", Frame(0, 4, PSM_C_32, 0xFFFFFFFF), Zbuf(0x80, PSM_Z_32, true), 0, {0, 0, 256, 256}},
        SkipCase{"date_on_24_bit_frame", Frame(0, 4, PSM_C_24), Zbuf(0x80, PSM_Z_32, true),
                 TestReg(0, 0, 0, 0, 1, 0, 0), {0, 0, 256, 256}},
        SkipCase{"alpha_never_keeps_nothing", Frame(0, 4, PSM_C_32), Zbuf(0x80, PSM_Z_32, true),
                 TestReg(1, 0, 0, 0, 0, 0, 0), {0, 0, 256, 256}}),
    [](const testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

// ---- Clears laid out again ----

// A 32-bit clear whose colour is one 16-bit value with differing bytes in
// both halves, into a frame a 16-bit target holds, is the 16-bit clear of
// twice the height; other colours stay 32-bit clears.
TEST(HardwareDrawClear, SixteenBitClearThroughA32BitFrameDoublesItsHeight)
{
    const struct {
        uint8_t rgba[4];
        bool rewritten;
    } cases[] = {{{0x00, 0x7C, 0x00, 0x7C}, true}, {{0x78, 0x56, 0x34, 0x12}, false}, {{0x7C, 0x7C, 0x7C, 0x7C}, false}};
    for (const auto& c : cases) {
        DrawRig rig;
        GSRendererHW& r = rig.R();
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 4, PSM_C_16, 0, 256, 256);
        GifStream s;
        FrameSetup(s);
        s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, Rgbaq(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3])},
              {kXYZ2, Xyz(0, 0, 0)}, {kXYZ2, Xyz(256 * 16, 64 * 16, 0)}});
        rig.Run(s);
        const FRAMERegister frame(r.m_draw_ctx.FRAME);
        EXPECT_EQ(frame.PSM, c.rewritten ? uint32_t{PSM_C_16} : uint32_t{PSM_C_32}) << int(c.rgba[0]);
        ASSERT_EQ(rig.setups.size(), 1u) << int(c.rgba[0]);
        const int32_t bottom = rig.setups[0].drawarea.y1;
        EXPECT_TRUE(c.rewritten ? bottom >= 128 : bottom <= 66) << int(c.rgba[0]) << " " << bottom;
        if (!c.rewritten)
            continue;
        EXPECT_EQ(rig.setups[0].rt, rt->texture);
        // 0x7C00 as 5-5-5-1: blue at full strength.
        const uint8_t* v = r.vertexQueue->buffer[1].RGBA;
        EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3]}), (std::vector<int>{0, 0, 0xF8, 0}));
        EXPECT_EQ(TEXARegister(r.m_draw_ctx.TEXA).TA1, 128u);
    }
}

// A clear 1024 rows down a one-page-wide frame whose next draw has the same
// frame four pages wide is laid out over that wider frame, and clears the
// target of it without a draw.
TEST(HardwareDrawClear, TallClearOfANarrowFrameIsLaidOutAsTheWiderFrame)
{
    DrawRig rig;
    GSRendererHW& r = rig.R();
    r.primAttributes = &r.drawnEnv.PRIM;
    r.activeEnv = &r.drawnEnv;
    rig.QueueSprites({{0, 0, 64, 1024, 0, 0, 0, 0}}, 0);
    for (int c = 0; c < 4; c++)
        r.vertexQueue->buffer[0].RGBA[c] = r.vertexQueue->buffer[1].RGBA[c] = 0x40;
    r.vertexTrace.equal = VertexTrace::kEqualRgba;
    GSDrawContext& k = *r.context;
    k.FRAME = Frame(0, 1, PSM_C_32);
    k.ZBUF = Zbuf(0x180, PSM_Z_32, true);
    k.TEST = 0;
    const int32_t scissor[4] = {0, 0, 64, 1024};
    std::copy(scissor, scissor + 4, k.pixelScissor);
    r.env.ctxt[0].FRAME = Frame(0, 4, PSM_C_32);
    r.DrawPrimitives();
    EXPECT_EQ(FRAMERegister(r.m_draw_ctx.FRAME).FBW, 4u);
    EXPECT_EQ(r.DrawRectangle(), (GSRect{0, 0, 256, 256}));
    EXPECT_TRUE(rig.setups.empty());
    const GSTextureCache::Target* rt = rig.cache().FindTargetAtBlock(0, PSM_C_32);
    ASSERT_NE(rt, nullptr);
    EXPECT_GE(rt->valid.x1, 256);
    EXPECT_LE(rt->valid.y1, 257);
    EXPECT_EQ(rt->texture->state, GSTexture::ContentState::Cleared);
}

// ---- The channel-shuffle batch through the draw path ----

// A run of channel-shuffle sprites, one per page of a 4-page-wide target,
// each reading the page it writes, from page `first` on, under `test`.
GifStream ShuffleRun(uint32_t count, uint32_t first = 0, uint64_t test = TestReg(0, 0, 0, 0, 0, 1, 1))
{
    GifStream s;
    FrameSetup(s, 4, 0xFF000000);
    s.AD({{kALPHA_1, 0}, {kCLAMP_1, Clamp(3, 0, 0, 0)}, {kTEST_1, test}});
    for (uint32_t i = first; i < first + count; i++) {
        s.AD({{kFRAME_1, Frame(i, 4, PSM_C_32, 0xFF000000)}, {kTEX0_1, Tex0(i * 32, 8, PSM_P_8, 7, 7, 1, 1)}});
        s.AD({{kPRIM, kSpriteTextured}, {kRGBAQ, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {kUV, Uv(0, 0)},
              {kXYZ2, Xyz(0, 0, 0)}, {kUV, Uv(64 * 16, 32 * 16)}, {kXYZ2, Xyz(64 * 16, 32 * 16, 0)}});
    }
    return s;
}

GifStream RunEnd()
{
    GifStream end;
    FrameSetup(end);
    Sprite(end, GS_SPRITE, 0, 0, 16, 16, 0x20);
    return end;
}

TEST(HardwareDrawBatch, SixteenShuffleSpritesAreOneDeviceDrawAtTheSeventeenth)
{
    ConfigGuard guard;
    ActiveGSConfig.TextureInsideTargetLevel = 1;
    DrawRig rig;
    GSRendererHW& r = rig.R();
    GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 4, PSM_C_32, 0, 256, 128);
    const GifStream s = ShuffleRun(16);
    r.TransferGIFPath3(s.Data(), s.Units());
    r.FlushForReason(GSFlushIdle);
    EXPECT_TRUE(rig.setups.empty());
    EXPECT_TRUE(r.m_shuffle_batch_active);
    EXPECT_EQ(r.m_shuffle_batch_draws, 15);

    rig.Run(RunEnd());
    ASSERT_GE(rig.setups.size(), 1u);
    EXPECT_NE(rig.setups[0].ps.channel, 0u);
    EXPECT_EQ(rig.setups[0].rt, rt->texture);
    // Four pages across and the four page rows the run reached.
    EXPECT_TRUE(hwselect::Contains(rt->valid, GSRect{0, 0, 256, 128}));
    EXPECT_FALSE(r.m_shuffle_batch_active);
    EXPECT_EQ(r.m_shuffle_batch_draws, 0);
}

bool DropFirstPageDraws(GSRendererHW& r, GSTexture*, GSTexture*, GSTextureCache::Source*)
{
    return FRAMERegister(r.m_draw_ctx.FRAME).FBP != 0;
}

// The draw that opens a run is dropped: a fix takes it, its source or target
// cannot be made, its target's dirty areas cannot be uploaded, or it is
// configured to draw nothing. The batch ends with it, and the rest of the run
// is drawn as it is without that draw, not absorbed into no draw.
TEST(HardwareDrawBatch, ARunWhoseOpeningDrawIsDroppedIsDrawnFromItsNextDraw)
{
    ConfigGuard guard;
    ActiveGSConfig.TextureInsideTargetLevel = 1;
    const auto rest = [](DrawRig& rig) {
        rig.Run(ShuffleRun(3, 1));
        rig.Run(RunEnd());
        return std::count_if(rig.setups.begin(), rig.setups.end(),
                             [](const HWDrawSetup& s) { return s.ps.channel != 0; });
    };
    ptrdiff_t expected = 0;
    {
        DrawRig alone;
        AddTestTarget(alone.cache(), *alone.device, 0, 4, PSM_C_32, 0, 256, 128);
        expected = rest(alone);
    }
    ASSERT_GT(expected, 0);
    enum class Drop { ByFix, NoObjects, UploadFails, NothingToDraw };
    for (const Drop drop : {Drop::ByFix, Drop::NoObjects, Drop::UploadFails, Drop::NothingToDraw}) {
        SCOPED_TRACE(static_cast<int>(drop));
        DrawRig rig;
        GSRendererHW& r = rig.R();
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 4, PSM_C_32, 0, 256, 128);
        uint64_t test = TestReg(0, 0, 0, 0, 0, 1, 1);
        if (drop == Drop::ByFix)
            r.m_fix_draw_override = DropFirstPageDraws;
        if (drop == Drop::NoObjects || drop == Drop::UploadFails) {
            GifStream write;
            UploadRandomImage(write, 0, 4, 32, 32, 9);
            rig.Run(write);
            ASSERT_FALSE(rt->dirty.empty());
        }
        // Every object the draw asks for, or only the upload's staging
        // texture (after the source's two; the pool asks twice).
        if (drop == Drop::NoObjects)
            rig.device->failAllCreates = true;
        if (drop == Drop::UploadFails) {
            rig.device->passCreates = 2;
            rig.device->failCreates = 2;
        }
        if (drop == Drop::NothingToDraw) {
            // Destination alpha that the target's alpha, all below 128, fails.
            rt->alphaMin = rt->alphaMax = 0;
            test |= TestReg(0, 0, 0, 0, 1, 0, 0) | uint64_t{1} << 15;
        }
        rig.Run(ShuffleRun(1, 0, test));
        rig.device->failAllCreates = false;
        rig.device->failCreates = rig.device->passCreates = 0;
        EXPECT_TRUE(rig.setups.empty());
        EXPECT_FALSE(r.m_shuffle_batch_active);
        EXPECT_EQ(rest(rig), expected);
    }
}

// The batched draw samples the target it writes: it goes through the same
// hazard decision as a single draw, read through the frame buffer with a
// barrier where blend accuracy allows it, else from a copy.
TEST(HardwareDrawBatch, TheBatchedDrawReadsItsTargetThroughTheHazardDecision)
{
    const struct {
        uint8_t accuracy;
        bool texIsFb;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = 1;
        ActiveGSConfig.BlendingAccuracy = c.accuracy;
        DrawRig rig;
        GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, 0, 4, PSM_C_32, 0, 256, 128);
        rig.Run(ShuffleRun(4));
        rig.Run(RunEnd());
        ASSERT_GE(rig.setups.size(), 1u) << int(c.accuracy);
        const HWDrawSetup& b = rig.setups[0];
        ASSERT_NE(b.ps.channel, 0u) << int(c.accuracy);
        EXPECT_EQ(b.rt, rt->texture) << int(c.accuracy);
        EXPECT_NE(b.tex, b.rt) << int(c.accuracy);
        EXPECT_EQ(b.ps.tex_is_fb, c.texIsFb ? 1u : 0u) << int(c.accuracy);
        if (c.texIsFb) {
            EXPECT_EQ(b.tex, nullptr);
            EXPECT_TRUE(b.require_one_barrier || b.require_full_barrier);
        } else {
            EXPECT_NE(b.tex, nullptr);
            EXPECT_GE(rig.device->CountCalls("StretchRectConvert"), 1u);
        }
    }
}

}  // namespace

namespace {

// A transfer or a guest read between the run's sprites and its end reaches
// the batch's target: the deferred draw goes out first and the run closes.
TEST(HardwareDrawBatch, AnUploadOrAReadIssuesTheDeferredBatchFirst)
{
    for (const bool read : {false, true}) {
        ConfigGuard guard;
        ActiveGSConfig.TextureInsideTargetLevel = 1;
        DrawRig rig;
        GSRendererHW& r = rig.R();
        AddTestTarget(rig.cache(), *rig.device, 0, 4, PSM_C_32, 0, 256, 128);
        GifStream s;
        FrameSetup(s, 4, 0xFF000000);
        s.AD({{kALPHA_1, 0}, {kCLAMP_1, Clamp(3, 0, 0, 0)}});
        for (uint32_t i = 0; i < 4; i++) {
            s.AD({{kFRAME_1, Frame(i, 4, PSM_C_32, 0xFF000000)}, {kTEX0_1, Tex0(i * 32, 8, PSM_P_8, 7, 7, 1, 1)}});
            s.AD({{kPRIM, kSpriteTextured}, {kRGBAQ, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {kUV, Uv(0, 0)},
                  {kXYZ2, Xyz(0, 0, 0)}, {kUV, Uv(64 * 16, 32 * 16)}, {kXYZ2, Xyz(64 * 16, 32 * 16, 0)}});
        }
        r.TransferGIFPath3(s.Data(), s.Units());
        r.FlushForReason(GSFlushIdle);
        ASSERT_TRUE(r.m_shuffle_batch_active) << read;
        ASSERT_TRUE(rig.setups.empty()) << read;
        BITBLTBUFRegister b{};
        b.SBP = b.DBP = 0;
        b.SBW = b.DBW = 4;
        b.SPSM = b.DPSM = PSM_C_32;
        if (read)
            r.OnLocalMemoryRead(b, {0, 0, 256, 128}, false);
        else
            r.OnLocalMemoryWrite(b, {0, 0, 256, 128});
        EXPECT_EQ(rig.setups.size(), 1u) << read;
        EXPECT_FALSE(r.m_shuffle_batch_active) << read;
        EXPECT_EQ(r.m_shuffle_batch_target, nullptr) << read;
        EXPECT_EQ(r.m_shuffle_batch_draws, 0) << read;
    }
}

// A textured sprite expanded in the vertex stage steps its coordinates in
// the pixel stage only where the device keeps the stepping's adds unfused;
// elsewhere it interpolates them.
TEST(HardwareDraw, SpriteStepsNeedUnfusedAdds)
{
    struct Case {
        bool vsExpand, precise, steps;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        DrawRig rig;
        rig.device->features.vsExpand = c.vsExpand;
        rig.device->features.preciseFloat = c.precise;
        rig.Run(TexturedSprite(0x80, 1));
        ASSERT_EQ(rig.setups.size(), 1u);
        EXPECT_EQ(rig.setups[0].ps.sprite_rows, c.steps) << c.vsExpand << c.precise;
    }
}

// A strip going one way, blended in the shader from the frame it draws into
// ((Cs - Cd) x As + Cd with As past 1.0), on a device with texture barriers:
// at native scale with lines expanded in the vertex stage the renderer draws
// them as the GS walks them, and its segments share no pixel: the strip is
// one piece; drawn by their reach they meet, and each segment is a piece
// behind a barrier of its own.
TEST(HardwareDrawLines, AWalkedStripGoingOneWayIsOnePiece)
{
    for (const bool expand : {true, false}) {
        ConfigGuard guard;
        ActiveGSConfig.BlendingAccuracy = 4;
        DrawRig rig;
        rig.device->features.textureBarrier = true;
        rig.device->features.vsExpand = expand;
        GifStream s;
        FrameSetup(s);
        s.AD({{kPRIM, GS_LINESTRIP | 0x40}, {kRGBAQ, Rgbaq(0x80, 0x80, 0x80, 0xFF)}});
        const uint32_t strip[5][2] = {{0x108, 0x203}, {0x2F5, 0x1A0}, {0x4E8, 0x2C4}, {0x6A1, 0x3F0}, {0x7C9, 0x3E8}};
        for (const auto& p : strip)
            s.AD({{kXYZ2, Xyz(p[0], p[1], 0)}});
        rig.Run(s);
        ASSERT_EQ(rig.setups.size(), 1u) << expand;
        const HWDrawSetup& d = rig.setups[0];
        ASSERT_TRUE(d.require_full_barrier) << expand;
        ASSERT_NE(d.drawlist, nullptr) << expand;
        EXPECT_EQ(*d.drawlist, (expand ? std::vector<uint64_t>{4} : std::vector<uint64_t>{1, 1, 1, 1})) << expand;
    }
}

}  // namespace
