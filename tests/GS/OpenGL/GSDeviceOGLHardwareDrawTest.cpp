// The OpenGL hardware draw on llvmpipe with the real shader texts: small
// scenes built as HWDrawSetup values, read back and checked against the GS
// rules worked by hand, and the program map's compile-once behaviour.
#include "GLDeviceTestSupport.h"
#include "GLHardwareDrawScene.h"

#include "GSPerfCounters.h"

#include <array>

namespace {

double Counter(GSPerfCounters::Counter c) { return GSDevicePerfCounters().Get(c); }

class GSDeviceOGLDrawTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        Open();
    }
    void TearDown() override
    {
        GLDeviceTest::TearDown();
        ActiveGSConfig.DepthSampleMode = 1;
        ActiveGSConfig.TextureBarrierMode = -1;
        ActiveGSConfig.setOption(GSOptionNoFramebufferFetch, false);
    }
    // Opens again with other driver settings.
    void Reopen(int8_t depthSampleMode, int8_t textureBarrierMode, bool noFramebufferFetch)
    {
        device.reset();
        ActiveGSConfig.DepthSampleMode = depthSampleMode;
        ActiveGSConfig.TextureBarrierMode = textureBarrierMode;
        ActiveGSConfig.setOption(GSOptionNoFramebufferFetch, noFramebufferFetch);
        Open();
    }
    GSTexture* Cleared(int w, int h, uint32_t colour)
    {
        GSTexture* t = Target(w, h);
        GSDevice::SetPendingClearColor(t, colour);
        return t;
    }
    GSTexture* Depth(int w, int h, float depth)
    {
        GSTexture* t = device->AcquireDepthStencil(w, h);
        GSDevice::SetPendingClearDepth(t, depth);
        return t;
    }
};

TEST_F(GSDeviceOGLDrawTest, FlatAndModulatedTexels)
{
    // A 4x4 source of one texel; MODULATE is (Cv x Ct) >> 7 per channel.
    GSTexture* source = Target(4, 4);
    std::vector<uint32_t> texels(16, Word({200, 100, 50, 128}));
    source->UploadRect(source->Rect(), texels.data(), 16);
    struct Case {
        const char* name;
        uint32_t tfx;
        Colour vertex;
        uint32_t expected;
    } cases[] = {
        {"flat colour as it is", 4, {10, 20, 30, 40}, Word({10, 20, 30, 40})},
        {"modulate", 0, {64, 128, 255, 128}, Word({100, 100, 99, 128})},
        {"decal takes the texel", 1, {1, 2, 3, 4}, Word({200, 100, 50, 128})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, 0);
        Scene scene(rt, nullptr);
        scene.Rect(0, 0, 2, 4, c.vertex);
        scene.s.ps.tfx = c.tfx;
        scene.s.tex = source;
        device->ExecuteHardwareDraw(scene.Done());
        const std::vector<uint32_t> px = ReadColor(rt);
        EXPECT_EQ(px[1 * 4 + 1], c.expected);
        EXPECT_EQ(px[1 * 4 + 2], 0u);
        device->ReturnToPool(rt);
    }
}

// Alpha 10 fails ATST GEQUAL 64; what the failing pixel keeps by AFAIL.
TEST_F(GSDeviceOGLDrawTest, AlphaTestFailModes)
{
    // FB_ONLY reads the depth target itself.
    Reopen(2, -1, false);
    const uint32_t before = Word({1, 2, 3, 200});
    const uint32_t z = 0x40000000u;  // 0.25
    struct Case {
        const char* name;
        uint32_t afail;
        uint32_t colour;
        float depth;
    } cases[] = {
        {"KEEP writes nothing", 0, before, 0.5f},
        {"FB_ONLY writes colour only", 1, Word({90, 80, 70, 10}), 0.5f},
        {"ZB_ONLY writes depth only", 2, before, 0.25f},
        {"RGB_ONLY keeps alpha and depth", 3, Word({90, 80, 70, 200}), 0.5f},
        {"RGB_ONLY_SW_Z keeps alpha and depth in the shader", 5, Word({90, 80, 70, 200}), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, before);
        GSTexture* ds = Depth(4, 4, 0.5f);
        Scene scene(rt, ds);
        scene.Rect(0, 0, 4, 4, {90, 80, 70, 10}, z);
        scene.s.ps.atst = 2;
        scene.s.ps.afail = c.afail;
        scene.s.ps.ztst = 1;
        scene.s.cb_ps.FogColor_AREF[3] = 64.0f;
        // The renderer turns depth writes off for RGB_ONLY.
        scene.s.depth.zwe = c.afail != 3;
        // A shader that reads a target asks for one barrier.
        scene.s.require_one_barrier = c.afail != 0;
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(ReadColor(rt)[5], c.colour) << log.text();
        EXPECT_FLOAT_EQ(ReadDepthStencil(ds)[5].first, c.depth);
        device->ReturnToPool(rt);
        device->ReturnToPool(ds);
    }
}

// Left half of a 4x4 target with alpha below 128, right half above: DATM 0
// lets the draw through on the left only, by each destination-alpha way.
TEST_F(GSDeviceOGLDrawTest, DestinationAlphaModes)
{
    // Stencil needs a depth target with stencil: no framebuffer fetch.
    Reopen(1, 1, true);
    ASSERT_TRUE(device->features.textureBarrier);
    const uint32_t low = Word({1, 1, 1, 0x10}), high = Word({2, 2, 2, 0xF0});
    const uint32_t drawn = Word({50, 60, 70, 20});
    struct Case {
        const char* name;
        HWDrawSetup::DestinationAlpha mode;
        bool barrier;
        uint8_t stencilRight;  // stencil at (3, 1) afterwards; 255 when there is none
    } cases[] = {
        {"stencil", HWDrawSetup::DAStencil, false, 0},
        {"stencil one without barrier", HWDrawSetup::DAStencilOne, false, 0},
        {"stencil one with barrier clears to one", HWDrawSetup::DAStencilOne, true, 1},
        {"primitive-id image", HWDrawSetup::DAPrimIDTracking, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Target(4, 4);
        std::vector<uint32_t> px(16);
        for (int i = 0; i < 16; i++)
            px[i] = (i % 4) < 2 ? low : high;
        rt->UploadRect(rt->Rect(), px.data(), 16);
        GSTexture* ds = Depth(4, 4, 0.0f);
        Scene scene(rt, ds);
        scene.Rect(0, 0, 4, 4, {50, 60, 70, 20});
        scene.s.destination_alpha = c.mode;
        scene.s.datm = HWDrawSetup::DATM0;
        scene.s.require_one_barrier = c.barrier;
        if (c.mode == HWDrawSetup::DAPrimIDTracking) {
            scene.s.ps.date = 1;
            scene.s.alpha_second_pass.ps.date = 1;
        } else {
            scene.s.depth.date = 1;
            // With a barrier the shader tests the target's alpha itself.
            scene.s.ps.date = c.barrier ? 5 : 0;
        }
        HWDrawSetup& setup = scene.Done();
        device->ExecuteHardwareDraw(setup);
        const std::vector<uint32_t> out = ReadColor(rt);
        EXPECT_EQ(out[4 + 1], drawn);
        EXPECT_EQ(out[4 + 3], high);
        if (c.stencilRight != 255) {
            EXPECT_EQ(ReadDepthStencil(ds)[4 + 3].second, c.stencilRight);
        }
        if (c.mode == HWDrawSetup::DAPrimIDTracking) {
            EXPECT_EQ(setup.ps.date, 3u);
            EXPECT_EQ(setup.alpha_second_pass.ps.date, 3u);
        }
        device->ReturnToPool(rt);
        device->ReturnToPool(ds);
    }
}

// Three draws of 200, 150 and 100 into columns 0, 1 and 2 while the colour
// clip target lives; the target sees them when it is resolved.
TEST_F(GSDeviceOGLDrawTest, ColourClipAcrossDraws)
{
    using M = HWDrawSetup::ColclipMode;
    struct Case {
        const char* name;
        M modes[3];
        // Column values of the target after each draw; 0 not yet there.
        uint8_t after[3][3];
    } cases[] = {
        {"resolve at the third", {HWDrawSetup::ConvertOnly, HWDrawSetup::NoModify, HWDrawSetup::ResolveOnly},
         {{0, 0, 0}, {0, 0, 0}, {200, 150, 100}}},
        {"early resolve before the second", {HWDrawSetup::ConvertOnly, HWDrawSetup::EarlyResolve, HWDrawSetup::NoModify},
         {{0, 0, 0}, {200, 150, 0}, {200, 150, 100}}},
        {"convert and resolve each", {HWDrawSetup::ConvertAndResolve, HWDrawSetup::ConvertAndResolve, HWDrawSetup::NoModify},
         {{200, 0, 0}, {200, 150, 0}, {200, 150, 100}}},
    };
    const uint8_t values[3] = {200, 150, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, 0);
        GSRect updated = {0, 0, 0, 0};
        for (int d = 0; d < 3; d++) {
            Scene scene(rt, nullptr);
            // The renderer keeps the area the device hands back.
            scene.s.colclip_update_area = updated;
            scene.Rect(d, 0, d + 1, 4, {values[d], values[d], values[d], 128});
            scene.s.colclip_mode = c.modes[d];
            // The first draw asks for the target; later ones find it held.
            scene.s.ps.colclip_hw = d == 0 || c.modes[d] == HWDrawSetup::ConvertAndResolve;
            HWDrawSetup& setup = scene.Done();
            device->ExecuteHardwareDraw(setup);
            updated = setup.colclip_update_area;
            const std::vector<uint32_t> px = ReadColor(rt);
            for (int x = 0; x < 3; x++) {
                const uint8_t v = c.after[d][x];
                EXPECT_EQ(px[4 + x], v ? Word({v, v, v, 128}) : 0u) << "draw " << d << " column " << x;
            }
        }
        EXPECT_EQ(device->colclipTarget, nullptr);
        device->ReturnToPool(rt);
    }
}

TEST_F(GSDeviceOGLDrawTest, PointAndSpriteExpansion)
{
    ASSERT_TRUE(device->features.vsExpand);
    struct Case {
        const char* name;
        uint32_t expand;
        std::vector<GSDrawVertex> verts;
        std::vector<int> covered;  // pixel indices of the 4x4 target
    } cases[] = {
        {"sprite from (0, 0) to (2, 2)", HWVertexShaderKey::ExpandSprite,
         {Vertex(0, 0, {9, 9, 9, 9}), Vertex(2, 2, {9, 9, 9, 9})}, {0, 1, 4, 5}},
        {"point of one pixel at (1, 1)", HWVertexShaderKey::ExpandPoint, {Vertex(1, 1, {9, 9, 9, 9})}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, 0);
        Scene scene(rt, nullptr);
        scene.verts = c.verts;
        scene.indices.assign(6, 0);  // the quad table is drawn; these only count
        scene.s.vs.expand = c.expand;
        scene.s.cb_vs.point_size[0] = scene.s.cb_vs.point_size[1] = 16.0f;
        device->ExecuteHardwareDraw(scene.Done());
        const std::vector<uint32_t> px = ReadColor(rt);
        for (int i = 0; i < 16; i++) {
            const bool in = std::find(c.covered.begin(), c.covered.end(), i) != c.covered.end();
            EXPECT_EQ(px[i], in ? Word({9, 9, 9, 9}) : 0u) << i;
        }
        device->ReturnToPool(rt);
    }
}

// Cs 200 over Cd 100, alpha 64 (0.5), red, green and blue written.
TEST_F(GSDeviceOGLDrawTest, BlendTable)
{
    auto blend = [](uint8_t op, uint8_t src, uint8_t dst) {
        BlendSelector b;
        b.enable = 1;
        b.op = op;
        b.src_factor = src;
        b.dst_factor = dst;
        b.src_factor_alpha = BlendSelector::One;
        b.dst_factor_alpha = BlendSelector::Zero;
        return b;
    };
    struct Case {
        const char* name;
        BlendSelector blend;
        bool blended;
        uint8_t expected;
    } cases[] = {
        {"ONE/ZERO runs unblended", blend(0, BlendSelector::One, BlendSelector::Zero), false, 200},
        {"As1 and 1 - As1", blend(0, BlendSelector::Src1Alpha, BlendSelector::InvSrc1Alpha), true, 150},
        {"MIN", blend(BlendSelector::OpMin, BlendSelector::One, BlendSelector::One), true, 100},
        {"reverse subtract", blend(2, BlendSelector::One, BlendSelector::One), true, 0},
        {"subtract", blend(1, BlendSelector::One, BlendSelector::One), true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, Word({100, 100, 100, 7}));
        Scene scene(rt, nullptr);
        scene.Rect(0, 0, 4, 4, {200, 200, 200, 64});
        scene.s.blend = c.blend;
        scene.s.colormask = 7;
        while (glGetError() != GL_NO_ERROR) {
        }
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(g_glState.blend, c.blended);
        EXPECT_EQ(ReadColor(rt)[5], Word({c.expected, c.expected, c.expected, 7}));
        device->ReturnToPool(rt);
    }
}

// Cs 20 over the whole 4x4 target, RGB only, blended ONE/ONE twice.
void BlendTwice(Scene& scene)
{
    scene.Rect(0, 0, 4, 4, {20, 20, 20, 0});
    scene.BlendOneOne();
    scene.s.blend_multi_pass.enable = 1;
    scene.s.blend_multi_pass.blend = scene.s.blend;
    scene.s.colormask = 7;
}

// ONE/ONE twice: Cs 20 over Cd 10 gives 30, then 50.
TEST_F(GSDeviceOGLDrawTest, BlendMultiPassDrawsAgain)
{
    GSTexture* rt = Cleared(4, 4, Word({10, 10, 10, 0}));
    Scene scene(rt, nullptr);
    BlendTwice(scene);
    const double calls = Counter(GSPerfCounters::DrawCalls);
    device->ExecuteHardwareDraw(scene.Done());
    EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), calls + 2);
    EXPECT_EQ(ReadColor(rt)[5], Word({50, 50, 50, 0}));
}

// The second blend pass meets the Z_32 words the first wrote: it draws with
// the pass's blend fields, testing GEQUAL (a GREATER test would now fail)
// and writing no words.
TEST_F(GSDeviceOGLDrawTest, BlendMultiPassOverDepthWordsTestsGequalWithoutWriting)
{
    struct Case {
        const char* name;
        uint32_t zint;
        uint32_t zintWrite;
        uint32_t secondZint;
        uint32_t dither;  // keeps each case's second key its own
    } cases[] = {{"greater, written", 3, 1, 2, 1}, {"gequal, written", 2, 1, 2, 2}, {"greater, not written", 3, 0, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, Word({10, 10, 10, 0}));
        Scene scene(rt, nullptr);
        BlendTwice(scene);
        scene.s.blend_multi_pass.blend_hw = 2;
        scene.s.blend_multi_pass.dither = c.dither;
        scene.s.ps.zint = c.zint;
        scene.s.ps.zint_write = c.zintWrite;
        HWDrawSetup& setup = scene.Done();
        HWPixelShaderKey second = setup.ps;
        second.blend_hw = 2;
        second.dither = c.dither;
        second.zint = c.secondZint;
        second.zint_write = 0;
        ASSERT_EQ(device->ProgramMap.count(GLProgramKey(second, setup.vs)), 0u);
        device->ExecuteHardwareDraw(setup);
        EXPECT_EQ(device->ProgramMap.count(GLProgramKey(second, setup.vs)), 1u);
        device->ReturnToPool(rt);
    }
}

// Alpha 64 fails GEQUAL 100 in the first pass; the second pass draws it
// when its own reference (50) lets it through.
TEST_F(GSDeviceOGLDrawTest, AlphaSecondPass)
{
    struct Case {
        const char* name;
        float aref;
        int pixelUploads;  // uniform ranges bound by the draw
        bool drawn;
    } cases[] = {{"same reference uploads nothing", 100.0f, 0, false}, {"lower reference", 50.0f, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, 0);
        auto make = [&](Scene& scene) {
            scene.Rect(0, 0, 4, 4, {30, 40, 50, 64});
            scene.s.ps.atst = 2;
            scene.s.cb_ps.FogColor_AREF[3] = 100.0f;
            scene.s.alpha_second_pass.enable = 1;
            scene.s.alpha_second_pass.ps = scene.s.ps;
            scene.s.alpha_second_pass.colormask = 15;
            scene.s.alpha_second_pass.dss = scene.s.depth;
            scene.s.alpha_second_pass.ps_aref = c.aref;
        };
        Scene warm(rt, nullptr);
        make(warm);
        warm.s.alpha_second_pass.ps_aref = 100.0f;
        device->ExecuteHardwareDraw(warm.Done());

        Scene scene(rt, nullptr);
        make(scene);
        {
            GLCallSpy<&glad_glBindBufferRange> uploads;
            device->ExecuteHardwareDraw(scene.Done());
            EXPECT_EQ(uploads.count(), c.pixelUploads);
        }
        EXPECT_EQ(scene.s.cb_ps.FogColor_AREF[3], c.aref);
        EXPECT_EQ(ReadColor(rt)[5], c.drawn ? Word({30, 40, 50, 64}) : 0u);
        // The next draw's first pass has the old block again.
        Scene next(rt, nullptr);
        make(next);
        GLCallSpy<&glad_glBindBufferRange> uploads;
        device->ExecuteHardwareDraw(next.Done());
        EXPECT_EQ(uploads.count(), 2 * c.pixelUploads);
        device->ReturnToPool(rt);
    }
}

// Two pieces over the same pixels, each adding Cs 20 to the target in the
// shader: with a barrier before each, the second sees the first.
TEST_F(GSDeviceOGLDrawTest, FullBarrierPerPiece)
{
    Reopen(1, 1, true);
    ASSERT_TRUE(device->features.textureBarrier);
    GSTexture* rt = Cleared(4, 4, Word({10, 10, 10, 0}));
    Scene scene(rt, nullptr);
    scene.Rect(0, 0, 4, 4, {20, 20, 20, 0});
    scene.Rect(0, 0, 4, 4, {20, 20, 20, 0});
    scene.drawlist = {2, 2};
    scene.bounds = {{0, 0, 4, 4}, {0, 0, 4, 4}};
    scene.s.ps.blend_a = 0;  // (Cs - 0) * Af + Cd
    scene.s.ps.blend_b = 2;
    scene.s.ps.blend_c = 2;
    scene.s.ps.blend_d = 1;
    scene.s.ps.no_color1 = 1;
    scene.s.colormask = 7;
    scene.s.require_full_barrier = true;
    const double barriers = Counter(GSPerfCounters::Barriers);
    GLCallSpy<&glad_glTextureBarrier> calls;
    device->ExecuteHardwareDraw(scene.Done());
    EXPECT_EQ(calls.count(), 2);
    EXPECT_EQ(Counter(GSPerfCounters::Barriers), barriers + 2);
    EXPECT_EQ(ReadColor(rt)[5], Word({50, 50, 50, 0}));
}

// On a software driver a large draw goes in parts, each flushed: the same
// pixels, blended in the same order, and one draw in the counters.
TEST_F(GSDeviceOGLDrawTest, LargeDrawInPartsKeepsThePixels)
{
    EXPECT_EQ(device->drawPartIndices, GSDeviceOGL::kSoftwareDrawPartIndices);  // llvmpipe
    const auto draw = [&](uint32_t partIndices, int expectedFlushes) {
        device->drawPartIndices = partIndices;
        GSTexture* rt = Cleared(8, 8, Word({1, 2, 3, 0}));
        Scene scene(rt, nullptr);
        // Four overlapping rectangles of six indices each: the ONE/ONE sums
        // show a part lost or drawn twice.
        for (int i = 0; i < 4; i++)
            scene.Rect(i, 0, 8, 8 - i, {static_cast<uint8_t>(10 << i), 5, 7, 0});
        scene.BlendOneOne();
        const double draws = Counter(GSPerfCounters::DrawCalls);
        GLCallSpy<&glad_glFlush> flushes;
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(flushes.count(), expectedFlushes);
        EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), draws + 1);
        std::vector<uint32_t> px = ReadColor(rt);
        device->ReturnToPool(rt);
        return px;
    };
    const std::vector<uint32_t> whole = draw(0, 0);
    EXPECT_EQ(whole[0], Word({11, 7, 10, 0}));
    EXPECT_EQ(whole[5 * 8 + 2], Word({1 + 10 + 20 + 40, 17, 24, 0}));
    EXPECT_EQ(whole[0 * 8 + 7], Word({1 + 10 + 20 + 40 + 80, 22, 31, 0}));
    EXPECT_EQ(draw(6, 3), whole);
    EXPECT_EQ(draw(12, 1), whole);
    EXPECT_EQ(draw(8, 3), whole);  // rounded down to whole primitives of every kind
    device->drawPartIndices = GSDeviceOGL::kSoftwareDrawPartIndices;
}

// A draw whose indices fill three chunks of the index stream, and with
// vertices past what its 16-bit indices reach: every one-pixel quad adds to
// its pixel, so a chunk lost, drawn twice or read at the wrong place shows.
// Red counts the quads over each pixel, blue marks the first of the rounds
// over the target and green the last.
TEST_F(GSDeviceOGLDrawTest, DrawLargerThanAStreamChunkIsDrawnWhole)
{
    constexpr int kSize = 64;
    struct Case {
        const char* name;
        uint32_t expand;
        int rounds;                      // 45 fill three chunks, 22 two
        std::vector<uint64_t> drawlist;  // triangles per piece; empty: no pieces
    };
    const Case cases[] = {
        {"plain triangles", HWVertexShaderKey::ExpandNone, 45, {}},
        {"full barriers, pieces across the chunks", HWVertexShaderKey::ExpandNone, 45, {100000, 200001, 68639}},
        {"antialiased triangles", HWVertexShaderKey::ExpandTriangleAA1, 22, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expand == HWVertexShaderKey::ExpandTriangleAA1) {
            // The coverage index buffer is made only with the option on.
            const bool coverage = ActiveGSConfig.EdgeCoverageAlpha();
            ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true);
            Reopen(1, -1, false);
            ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, coverage);
            ASSERT_TRUE(device->features.coverageAlpha);
        }
        GSTexture* rt = Cleared(kSize, kSize, 0);
        Scene scene(rt, nullptr);
        const Colour kinds[3] = {{1, 0, 1, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}};
        for (const Colour& k : kinds)
            for (int y = 0; y < kSize; y++)
                for (int x = 0; x < kSize; x++)
                    scene.Rect(x, y, x + 1, y + 1, k);
        const std::vector<uint16_t> quads = scene.indices;
        const size_t perKind = quads.size() / 3;
        scene.indices.clear();
        for (int r = 0; r < c.rounds; r++) {
            const size_t kind = r == 0 ? 0 : r == c.rounds - 1 ? 2 : 1;
            scene.indices.insert(scene.indices.end(), quads.begin() + kind * perKind,
                                 quads.begin() + (kind + 1) * perKind);
        }
        ASSERT_GT(scene.indices.size() * 2, GSDeviceOGL::kIndexBufferSize / GLStreamBuffer::kFencedBlocks);
        scene.verts.resize(70000, scene.verts.back());
        scene.BlendOneOne();
        scene.s.vs.expand = c.expand;
        if (!c.drawlist.empty()) {
            scene.drawlist = c.drawlist;
            scene.bounds.assign(c.drawlist.size(), {0, 0, kSize, kSize});
            scene.s.require_full_barrier = true;
        }
        const bool antialiased = c.expand == HWVertexShaderKey::ExpandTriangleAA1;
        // As the renderer pairs them: the pixel stage finds each edge's pixels
        // (and tests the fill) in GS pixels, at the target's scale.
        scene.s.ps.aa1 = antialiased ? 2 : 0;
        scene.s.cb_ps.ScaleFactor[1] = 1.0f;
        device->ExecuteHardwareDraw(scene.Done());
        const std::vector<uint32_t> px = ReadColor(rt);
        if (antialiased) {
            // The fringes add to their neighbours: the same rounds drawn one
            // draw each, every draw within a chunk, give the same sums.
            GSTexture* each = Cleared(kSize, kSize, 0);
            for (int r = 0; r < c.rounds; r++) {
                Scene one(each, nullptr);
                one.verts = scene.verts;
                one.indices.assign(scene.indices.begin() + r * perKind, scene.indices.begin() + (r + 1) * perKind);
                one.BlendOneOne();
                one.s.vs.expand = c.expand;
                one.s.ps.aa1 = 2;
                one.s.cb_ps.ScaleFactor[1] = 1.0f;
                device->ExecuteHardwareDraw(one.Done());
            }
            const std::vector<uint32_t> want = ReadColor(each);
            device->ReturnToPool(each);
            for (int i = 0; i < kSize * kSize; i++)
                ASSERT_EQ(px[i], want[i]) << "pixel " << i;
            // Every pixel's own square in every round, and fringe on top.
            for (int i = 0; i < kSize * kSize; i++)
                ASSERT_GE(px[i] & 0xFFu, static_cast<uint32_t>(c.rounds)) << "pixel " << i;
        } else {
            for (int i = 0; i < kSize * kSize; i++)
                ASSERT_EQ(px[i], Word({static_cast<uint8_t>(c.rounds), 1, 1, 0})) << "pixel " << i;
        }
        device->ReturnToPool(rt);
    }
}

// Without barriers a draw that samples its own target reads a copy: one
// of the union when the areas are close, one of each when far apart.
TEST_F(GSDeviceOGLDrawTest, TargetCopiesWithoutBarriers)
{
    Reopen(1, 0, true);
    ASSERT_FALSE(device->features.textureBarrier);
    struct Case {
        const char* name;
        GSRect sample;
        int copies;
    } cases[] = {{"touching areas, one copy", {4, 0, 8, 4}, 1}, {"far apart, two copies", {28, 28, 32, 32}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Target(32, 32);
        std::vector<uint32_t> px(32 * 32);
        for (int i = 0; i < 32 * 32; i++)
            px[i] = 0xFF000000u | static_cast<uint32_t>(i);
        rt->UploadRect(rt->Rect(), px.data(), 32 * 4);
        Scene scene(rt, nullptr);
        scene.Rect(0, 0, 4, 4, {1, 1, 1, 1});
        // The quad samples the sample area.
        for (GSDrawVertex& v : scene.verts)
            v.UV = (v.X + c.sample.x0 * 16) | ((v.Y + c.sample.y0 * 16) << 16);
        scene.s.ps.tfx = 1;
        scene.s.tex = rt;
        scene.s.tex_hazard = HWDrawSetup::HazardRT;
        scene.s.require_one_barrier = true;
        scene.s.drawarea = {0, 0, 4, 4};
        scene.s.samplearea = c.sample;
        GLCallSpy<&glad_glCopyImageSubData> copies;
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(copies.count(), c.copies);
        const std::vector<uint32_t> out = ReadColor(rt);
        EXPECT_EQ(out[1 * 32 + 1], px[(c.sample.y0 + 1) * 32 + c.sample.x0 + 1]);
        device->ReturnToPool(rt);
    }
}

// Full barriers by copies with no pieces: the sample area is still copied,
// nothing is drawn.
TEST_F(GSDeviceOGLDrawTest, FullBarrierWithoutPiecesCopiesOnly)
{
    Reopen(1, 0, true);
    device->features.framebufferCopy = 1;
    GSTexture* rt = Cleared(4, 4, 0);
    Scene scene(rt, nullptr);
    scene.Rect(0, 0, 4, 4, {1, 1, 1, 1});
    scene.s.ps.tfx = 1;
    scene.s.tex = rt;
    scene.s.tex_hazard = HWDrawSetup::HazardRT;
    scene.s.require_full_barrier = true;
    std::vector<uint64_t> none;
    HWDrawSetup& setup = scene.Done();
    setup.drawlist = &none;
    const double calls = Counter(GSPerfCounters::DrawCalls);
    GLCallSpy<&glad_glCopyImageSubData> copies;
    device->ExecuteHardwareDraw(setup);
    EXPECT_EQ(copies.count(), 1);
    EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), calls);
}

// A source that is the depth target, without barriers and without depth
// feedback in the key: the draw samples a copy of the depth target, not
// whatever the previous draw left on unit 0.
TEST_F(GSDeviceOGLDrawTest, DepthHazardSamplesADepthCopy)
{
    Reopen(1, 0, true);
    GSTexture* rt = Cleared(4, 4, 0);
    GSTexture* ds = Depth(4, 4, 0.25f);
    GSTexture* other = Target(4, 4);
    Scene previous(rt, nullptr);
    previous.Rect(0, 0, 4, 4, {1, 1, 1, 1});
    previous.s.ps.tfx = 1;
    previous.s.tex = other;
    device->ExecuteHardwareDraw(previous.Done());
    ASSERT_EQ(g_glState.textureUnits[0], static_cast<GSTextureOGL*>(other)->GetName());

    Scene scene(rt, ds);
    scene.Rect(0, 0, 4, 4, {1, 1, 1, 1});
    scene.s.ps.tfx = 1;
    scene.s.ps.depth_fmt = 1;
    scene.s.tex = ds;
    scene.s.tex_hazard = HWDrawSetup::HazardDepth;
    scene.s.require_one_barrier = true;
    GLCallSpy<&glad_glCopyImageSubData> copies;
    device->ExecuteHardwareDraw(scene.Done());
    EXPECT_EQ(copies.count(), 1);
    const GLuint unit0 = g_glState.textureUnits[0];
    EXPECT_NE(unit0, 0u);
    EXPECT_NE(unit0, static_cast<GSTextureOGL*>(other)->GetName());
    EXPECT_NE(unit0, static_cast<GSTextureOGL*>(ds)->GetName());
}

TEST_F(GSDeviceOGLDrawTest, DepthOnlyDrawKeepsTheColourAttachment)
{
    GSTexture* rt = Cleared(4, 4, 0);
    GSTexture* ds = Depth(4, 4, 0.5f);
    Scene first(rt, ds);
    first.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    device->ExecuteHardwareDraw(first.Done());
    Scene depthOnly(nullptr, ds);
    depthOnly.Rect(0, 0, 4, 4, {1, 2, 3, 4}, 0x40000000u);
    depthOnly.s.depth.zwe = 1;
    depthOnly.s.colormask = 0;
    GLCallSpy<&glad_glFramebufferTexture2D> attaches;
    device->ExecuteHardwareDraw(depthOnly.Done());
    EXPECT_EQ(attaches.count(), 0);
    EXPECT_EQ(g_glState.colorAttachment0, rt);
    EXPECT_FLOAT_EQ(ReadDepthStencil(ds)[5].first, 0.25f);
}

TEST_F(GSDeviceOGLDrawTest, LineDrawWithoutExpansionResetsTheWidth)
{
    GSTexture* rt = Cleared(4, 4, 0);
    for (bool expand : {true, false}) {
        Scene scene(rt, nullptr);
        scene.verts = {Vertex(0, 1, {5, 5, 5, 5}), Vertex(4, 1, {5, 5, 5, 5})};
        scene.indices = {0, 1};
        scene.s.topology = HWDrawSetup::Line;
        scene.s.indices_per_prim = 2;
        scene.s.line_expand = expand;
        scene.s.cb_ps.ScaleFactor[2] = 1.5f;
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(g_glState.lineWidth, expand ? 1.5f : 1.0f);
    }
}

TEST_F(GSDeviceOGLDrawTest, PreloadedKeyCompilesNothingWhenDrawn)
{
    GSTexture* rt = Cleared(4, 4, 0);
    Scene scene(rt, nullptr);
    scene.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    scene.s.ps.fog = 1;
    device->FindOrLinkProgram(GLProgramKey(scene.s.ps, scene.s.vs));
    const size_t programs = device->ProgramMap.size();
    GLCallSpy<&glad_glCreateShader> compiles;
    device->ExecuteHardwareDraw(scene.Done());
    EXPECT_EQ(compiles.count(), 0);
    EXPECT_EQ(device->ProgramMap.size(), programs);
}

} // namespace
