// The hardware renderer's own draws on the recording device: the rectangle's
// configuration, how a texture that is also a bound target is read, the
// test of a texture filled by the previous draw, and held textures.
#include "EmuLog.h"
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Names must match in full; the device logs one entry per call.
size_t CountCalls(const RecordingDevice& d, const std::string& name)
{
    return static_cast<size_t>(std::count(d.calls.begin(), d.calls.end(), name));
}

TEST(GSRendererHWHle, PreparesOneTexturedRectangle)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    GSTexture* rt = rig.device->AcquireRenderTarget(256, 128, GSTexture::PixelFormat::Color, false);
    GSTexture* src = rig.device->AcquireTexture(128, 64, 1, GSTexture::PixelFormat::Color);
    // Two fields are given values beforehand, so that the checks can tell what the call keeps from
    // what it resets.
    r.m_draw_setup.colclip_mode = HWDrawSetup::ConvertOnly;
    r.m_draw_setup.ps.aem = 1;
    const int32_t rect[4] = {8, 4, 24, 20};
    // The rectangle is in unscaled pixels: at scale 2 the 256x128 target stands for 128x64 and the
    // 128x64 texture for 64x32.
    HWDrawSetup& s = r.PrepareHLEHardwareDraw(rt, nullptr, 2.0f, src, 2.0f, rect);
    EXPECT_EQ(&s, &r.m_draw_setup);
    EXPECT_EQ(s.colclip_mode, HWDrawSetup::ConvertOnly);  // kept
    EXPECT_EQ(s.ps.aem, 0u);                              // cleared
    ASSERT_EQ(s.nverts, 4u);
    ASSERT_EQ(s.nindices, 6u);
    EXPECT_EQ(s.indices_per_prim, 3u);
    EXPECT_EQ(s.topology, HWDrawSetup::Triangle);
    const uint16_t corners[4][2] = {{8, 4}, {24, 4}, {8, 20}, {24, 20}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s.verts[i].X, corners[i][0] * 16) << i;
        EXPECT_EQ(s.verts[i].Y, corners[i][1] * 16) << i;
        // U is in the low half and V in the high half, both in sixteenths and equal to the
        // position, so texel and pixel coincide.
        EXPECT_EQ(s.verts[i].UV, (corners[i][0] * 16u) | ((corners[i][1] * 16u) << 16)) << i;
    }
    // Two triangles that share the edge from the top right to the bottom left corner.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(s.indices[i], order[i]);
    EXPECT_EQ(s.rt, rt);
    EXPECT_EQ(s.tex, src);
    EXPECT_EQ(s.pal, nullptr);
    EXPECT_EQ(s.drawlist, nullptr);
    EXPECT_EQ(s.scissor, (GSRect{0, 0, 256, 128}));
    EXPECT_EQ(s.drawarea, (GSRect{0, 0, 256, 128}));
    EXPECT_EQ(s.blend.key, 0u);
    EXPECT_EQ(s.colormask, 0xF);
    EXPECT_EQ(s.depth.ztst, DepthStencilSelector::Always);
    EXPECT_EQ(s.depth.zwe, 0);
    EXPECT_EQ(s.vs.fst + s.vs.iip + s.vs.tme, 3);
    EXPECT_EQ(s.ps.tfx, 1u);
    EXPECT_EQ(s.ps.tcc, 1u);
    // The first entry is the unscaled width, 128 / 2 = 64; the last is the texture's real height.
    EXPECT_FLOAT_EQ(s.cb_ps.WH[0], 64.0f);
    EXPECT_FLOAT_EQ(s.cb_ps.WH[3], 64.0f);
    EXPECT_FLOAT_EQ(s.cb_ps.STScale[0], 1.0f);
    EXPECT_FLOAT_EQ(s.cb_vs.texture_scale[0], 0.0625f / 64.0f);
    EXPECT_FLOAT_EQ(s.cb_vs.texture_scale[1], 0.0625f / 32.0f);
    // Takes sixteenths of an unscaled pixel to clip space, which is 2 wide: X = 384 is pixel 24,
    // or 48 at scale 2, and 384 * 4 / 4096 = 0.375 = 2 * 48 / 256.
    EXPECT_FLOAT_EQ(s.cb_vs.vertex_scale[0], 4.0f / (16.0f * 256.0f));
    EXPECT_FLOAT_EQ(s.cb_vs.vertex_offset[1], 1.0f - 1.0f / 128.0f);

    // Without a texture: no texture stage; sized by the depth target.
    GSTexture* ds = rig.device->AcquireDepthStencil(64, 32, false);
    // The setup is rewritten in place, so s already shows the new values.
    r.PrepareHLEHardwareDraw(nullptr, ds, 1.0f, nullptr, 1.0f, rect);
    EXPECT_EQ(s.ps.tfx, 4u);
    EXPECT_EQ(s.vs.tme, 0);
    EXPECT_EQ(s.scissor, (GSRect{0, 0, 64, 32}));
    for (GSTexture* t : {rt, src, ds})
        rig.device->ReturnToPool(t);
}

// The inputs are which target is sampled, the two draw options and the device's three features;
// the fields from copied on are the expected results.
struct HazardCase {
    const char* name;
    bool sampleTarget;  // the texture is the render target, else the depth target
    bool depthWrites, forceCopy;
    bool fetch, barrier, depthSample;
    bool copied;
    uint32_t texHazard;
    bool oneBarrier, readsFrame;
};

class GSRendererHWHleHazard : public testing::TestWithParam<HazardCase> {};

// Sampling a texture that is also bound for output needs either a device feature that allows it or
// a copy. A forced copy wins over the features, and so does a draw that writes the depth it
// samples.
TEST_P(GSRendererHWHleHazard, ReadsABoundTargetAsTheDeviceAllows)
{
    const HazardCase& c = GetParam();
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    RecordingDevice& d = *rig.device;
    d.features.framebufferFetch = c.fetch;
    d.features.textureBarrier = c.barrier;
    d.features.depthTestSample = c.depthSample;
    auto* rt = static_cast<RecordingTexture*>(d.AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color, false));
    auto* ds = static_cast<RecordingTexture*>(d.AcquireDepthStencil(64, 64, false));
    RecordingTexture* bound = c.sampleTarget ? rt : ds;
    const int32_t rect[4] = {0, 0, 32, 32};
    HWDrawSetup& s = r.PrepareHLEHardwareDraw(rt, ds, 1.0f, bound, 1.0f, rect);
    // Set after the preparation, which turns depth writes off and makes the area the whole target.
    s.depth.zwe = c.depthWrites;
    s.drawarea = {16, 8, 48, 24};
    // A texel inside the area: a copy must hold it at the same place.
    std::memset(bound->At(20, 10), 0x5A, bound->BytesPerPixel());
    const GSTexture* drawnWith = bound;
    bool texelKept = false;
    // Looks at the texture during the draw itself, the one moment when a temporary copy is certain
    // to be still there.
    d.onHardwareDraw = [&](const HWDrawSetup& drawn) {
        drawnWith = drawn.tex;
        if (auto* t = static_cast<RecordingTexture*>(drawn.tex))
            texelKept = std::memcmp(t->At(20, 10), bound->At(20, 10), bound->BytesPerPixel()) == 0;
    };
    r.EndHLEHardwareDraw(c.forceCopy);
    ASSERT_EQ(CountCalls(d, "ExecuteHardwareDraw"), 1u);
    EXPECT_EQ(CountCalls(d, "CopyTextureRect"), c.copied ? 1u : 0u);
    if (c.copied) {
        EXPECT_NE(drawnWith, bound);
        EXPECT_TRUE(texelKept);
    } else {
        // When the shader reads the frame buffer directly, no texture is bound.
        EXPECT_EQ(drawnWith, c.readsFrame ? nullptr : bound);
    }
    EXPECT_EQ(s.tex_hazard, c.texHazard);
    EXPECT_EQ(s.require_one_barrier, c.oneBarrier);
    EXPECT_EQ(s.ps.tex_is_fb, c.readsFrame ? 1u : 0u);
    EXPECT_EQ(s.ps.no_color, 0u);
    EXPECT_EQ(s.ps.no_color1, 1u);  // blending off
    d.ReturnToPool(rt);
    d.ReturnToPool(ds);
}

// Fetch needs no barrier, while reading through the texture barrier needs one. The forced and
// depthWritten cases turn every feature on, so the copy there cannot come from a missing one.
INSTANTIATE_TEST_SUITE_P(
    Devices, GSRendererHWHleHazard,
    testing::Values(
        // A copy of a target onto itself reads the frame buffer in the shader.
        HazardCase{"selfWithFetch", true, false, false, true, false, false, false, 0, false, true},
        HazardCase{"selfWithBarrier", true, false, false, false, true, false, false, 0, true, true},
        HazardCase{"selfForced", true, false, true, true, true, true, true, 0, false, false},
        HazardCase{"depthSampled", false, false, false, false, false, true, false, 0, false, false},
        HazardCase{"depthThroughBarrier", false, false, false, false, true, false, false, 2, true, false},
        HazardCase{"depthWritten", false, true, false, true, true, true, true, 0, false, false},
        HazardCase{"depthNoFeature", false, false, false, false, false, false, true, 0, false, false}),
    [](const testing::TestParamInfo<HazardCase>& i) { return std::string(i.param.name); });

// When the copy cannot be made, the draw is logged and dropped, as drawing on would sample the
// target being written.
TEST(GSRendererHWHle, NoCopyTextureDropsTheDraw)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    RecordingDevice& d = *rig.device;
    GSTexture* rt = d.AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color, false);
    const int32_t rect[4] = {0, 0, 8, 8};
    HWDrawSetup& s = r.PrepareHLEHardwareDraw(rt, nullptr, 1.0f, rt, 1.0f, rect);
    s.blend.enable = 1;
    s.blend.src_factor = BlendSelector::Src1Alpha;
    // Set once the target exists, so the only creation left to fail is the copy's.
    d.failAllCreates = true;
    // Static because the callback captures nothing; cleared because a static outlives a repeated
    // run of the test.
    static std::vector<std::string> lines;
    lines.clear();
    EmuLog::setHostCallback(4, [](int, int, std::string_view text) { lines.emplace_back(text); });
    r.EndHLEHardwareDraw(true);
    EmuLog::setHostCallback(0, nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HW: Texture allocation failure in EndHLEHardwareDraw()"),
              lines.end());
    EXPECT_EQ(CountCalls(d, "ExecuteHardwareDraw"), 0u);
    d.failAllCreates = false;
    r.EndHLEHardwareDraw(false);
    // Src1Alpha reads the shader's second colour, so that output has to stay on while blending
    // uses it.
    EXPECT_EQ(s.ps.no_color1, 0u);  // a second-source factor
    d.ReturnToPool(rt);
}

// The answer is yes only for a record at the texture's address, made by the draw just before,
// whose rectangle covers the area asked for.
TEST(GSRendererHWHle, TextureFilledByThePreviousDraw)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    r.m_draw_ctx.TEX0 = MakeTex0(0x800, 2, PSM_C_32, 7, 6);
    auto record = [&](uint32_t dbp, uint32_t dpsm, int64_t serial, GSRect rect) {
        GSTransferRecord t{};
        t.bitbltbuf.DBP = dbp;
        t.bitbltbuf.DBW = 2;
        t.bitbltbuf.DPSM = dpsm;
        t.drawSerial = serial;
        t.rect = rect;
        t.kind = 3;
        r.recentTransfers.push_back(t);
    };
    GSState::drawSerial = 20;
    record(0x800, PSM_C_32, 18, {0, 0, 128, 64});  // two draws ago
    record(0x900, PSM_C_32, 19, {0, 0, 128, 64});  // elsewhere
    EXPECT_FALSE(r.TextureWasJustFilled({0, 0, 16, 16}));
    record(0x800, PSM_C_32, 19, {0, 0, 64, 32});
    EXPECT_TRUE(r.TextureWasJustFilled({0, 0, 64, 32}));
    // One row more than the 32 that were filled.
    EXPECT_FALSE(r.TextureWasJustFilled({0, 0, 64, 33}));
    // Moving on one draw makes the record of draw 19 two draws old.
    GSState::drawSerial = 21;
    EXPECT_FALSE(r.TextureWasJustFilled({0, 0, 16, 16}));
}

TEST(GSRendererHWHle, AHeldTextureGoesBackToThePool)
{
    HWRendererRig rig;
    GSTexture* t = rig.device->AcquireTexture(16, 16, 1, GSTexture::PixelFormat::Color);
    const int alive = rig.device->texturesAlive;
    // Takes the pointer by reference and clears it, so the holder cannot release the texture
    // twice.
    GSRendererHW::ReleaseHeldTexture(t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(rig.device->texturesAlive, alive);  // pooled, not deleted
    GSRendererHW::ReleaseHeldTexture(t);  // null: nothing
}

}  // namespace
