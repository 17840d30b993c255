// The Direct3D 11 hardware draw through our layer: the macro lists and maps
// of the shaders by selector, the state-object mappings, the ring edges,
// feedback copies and passes, and the same scenes drawn by GSDeviceOGL and
// GSDevice11 read back equal.
#include "GLDeviceTestSupport.h"
#include "GLHardwareDrawScene.h"
#include "GSDevice11TestSupport.h"

#include "GS.h"
#include "GSDevice11Register.h"
#include "GSPerfCounters.h"
#include "Renderers/Common/ShaderCacheFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace {

// Records draws as Scene setups, hands them to ExecuteHardwareDraw and judges the outcome by calls
// the layer's script counted, by performance counters and device fields, and by pixels read back.
// The counts only grow, so a check takes the value before a draw and looks at the difference. The
// tests of one device reach into GSDevice11's own state. The comparison tests hold their scenes as
// functions of a GSDevice, which make and give back their own textures, so one table runs on
// either device. There OpenGL goes first, with no shader source override, and its device is gone
// before Open() makes the Direct3D 11 one with Device11ShaderSource.
double Counter(GSPerfCounters::Counter c) { return GSDevicePerfCounters().Get(c); }

// Copies the names and values into strings, for two reasons: the list is taken by value and its
// array goes with it on return, and comparing D3D_SHADER_MACRO entries directly would compare
// pointers instead of text.
std::vector<std::pair<std::string, std::string>> Pairs(HlslMacroList list)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The array carries no count; the entry with a null Name ends it, as D3DCompile expects.
    for (const D3D_SHADER_MACRO* m = list.GetMacroArray(); m->Name; m++)
        out.emplace_back(m->Name, m->Definition);
    return out;
}

// Opens a Direct3D 11 device before each test body. Tests that must set options or run OpenGL
// before a device exists use Device11Test and call Open() themselves.
class GSDevice11DrawTest : public Device11Test {
protected:
    void SetUp() override
    {
        Device11Test::SetUp();
        Open();
    }
    // The clear is only noted on the texture here and is carried out later, so it can fall inside
    // a draw being counted. The caller owns the result: it goes to Keep or back to the pool.
    GSTexture* Cleared(int w, int h, uint32_t colour)
    {
        GSTexture* t = device->AcquireRenderTarget(w, h, GSTexture::PixelFormat::Color, false);
        GSDevice::SetPendingClearColor(t, colour);
        return t;
    }
    // As with Cleared, the clear stays pending. Tests that count depth clears or copies call
    // ApplyPendingClear first, so that this clear is not among the draw's own calls.
    GSTexture* Depth(int w, int h, float depth)
    {
        GSTexture* t = device->AcquireDepthStencil(w, h);
        GSDevice::SetPendingClearDepth(t, depth);
        return t;
    }
};

TEST_F(GSDevice11DrawTest, MacroListsOfFullSelectorsInOrder)
{
    HWVertexShaderKey vs;
    // Seven bits are set, but the list below accounts for six of them: three flags and the value 7
    // of the expand field. A bit without a macro, as point_size is, must not add an entry.
    vs.key = 0x7F;
    const std::vector<std::pair<std::string, std::string>> vsExpected = {
        {"VERTEX_SHADER", "1"}, {"VS_TME", "1"}, {"VS_FST", "1"}, {"VS_IIP", "1"}, {"VS_EXPAND", "7"}};
    EXPECT_EQ(Pairs(GSDevice11::VertexShaderMacros(vs)), vsExpected);

    HWPixelShaderKey ps;
    // With both halves all ones, bits that belong to no field are set too; they must not show up
    // as macros or spill into a neighbour's value.
    ps.key[0] = ps.key[1] = ~0ull;
    // Every field at its maximum: the value is the field's width in ones.
    const std::pair<const char*, int> fields[] = {
        {"PS_FST", 1}, {"PS_WMS", 3}, {"PS_WMT", 3}, {"PS_ADJS", 1}, {"PS_ADJT", 1}, {"PS_AEM_FMT", 3},
        {"PS_AEM", 1}, {"PS_TFX", 7}, {"PS_TCC", 1}, {"PS_DATE", 7}, {"PS_ATST", 7}, {"PS_AFAIL", 7},
        {"PS_FOG", 1}, {"PS_IIP", 1}, {"PS_BLEND_HW", 7}, {"PS_A_MASKED", 1}, {"PS_FBA", 1}, {"PS_FBMASK", 1},
        {"PS_LTF", 1}, {"PS_TCOFFSETHACK", 1}, {"PS_POINT_SAMPLER", 1}, {"PS_REGION_RECT", 1}, {"PS_SHUFFLE", 1},
        {"PS_SHUFFLE_SAME", 1}, {"PS_PROCESS_BA", 3}, {"PS_PROCESS_RG", 3}, {"PS_SHUFFLE_ACROSS", 1},
        {"PS_READ16_SRC", 1}, {"PS_WRITE_RG", 1}, {"PS_CHANNEL_FETCH", 7}, {"PS_TALES_OF_ABYSS_HLE", 1},
        {"PS_URBAN_CHAOS_HLE", 1}, {"PS_DST_FMT", 3}, {"PS_DEPTH_FMT", 3}, {"PS_PAL_FMT", 3}, {"PS_COLCLIP_HW", 1},
        {"PS_RTA_CORRECTION", 1}, {"PS_RTA_SRC_CORRECTION", 1}, {"PS_COLCLIP", 1}, {"PS_BLEND_A", 3},
        {"PS_BLEND_B", 3}, {"PS_BLEND_C", 3}, {"PS_BLEND_D", 3}, {"PS_BLEND_MIX", 3}, {"PS_ROUND_INV", 1},
        {"PS_FIXED_ONE_A", 1}, {"PS_PABE", 1}, {"PS_DITHER", 3}, {"PS_DITHER_ADJUST", 1}, {"PS_ZCLAMP", 1},
        {"PS_ZFLOOR", 1}, {"PS_SCANMSK", 3}, {"PS_AUTOMATIC_LOD", 1}, {"PS_MANUAL_LOD", 1}, {"PS_TEX_IS_FB", 1},
        {"PS_NO_COLOR", 1}, {"PS_NO_COLOR1", 1}, {"PS_ZTST", 3}, {"PS_AA1", 3}, {"PS_ABE", 1},
        {"PS_ANISOTROPIC_FILTERING", 31}, {"PS_ROV_COLOR", 1}, {"PS_ROV_DEPTH", 3}, {"PS_ZEXACT", 1},
        {"PS_ZINT", 3}, {"PS_ZINT_WRITE", 1}, {"PS_LINE_WALK", 1}, {"PS_SPRITE_ROWS", 3}, {"PS_SPAN_START", 1},
    };
    // Three entries that do not come from the selector lead the list, and the third follows the
    // opened device's feature. The order matters because the vectors are compared element by
    // element.
    std::vector<std::pair<std::string, std::string>> psExpected = {
        {"PIXEL_SHADER", "1"},
        {"PS_HAS_CONSERVATIVE_DEPTH", "1"},
        {"PS_DEPTH_FEEDBACK_SUPPORT", device->features.depthFeedback ? "1" : "2"}};
    for (const auto& [name, value] : fields)
        psExpected.emplace_back(name, std::to_string(value));
    const auto psMacros = Pairs(device->PixelShaderMacros(ps));
    // The 3 fixed entries and the 69 fields of the table make 72. Stopping here on a wrong count
    // keeps a missing or extra macro from being reported as a long list of shifted pairs.
    ASSERT_EQ(psMacros.size(), 72u);
    EXPECT_EQ(psMacros, psExpected);

    // Single fields land where the list says (w2 bit 13 is the A name).
    HWPixelShaderKey one;
    // The words w and the 64-bit halves are views of the same key, so bit 13 of w[2] is bit 13 of
    // key[1].
    one.w[2] = 1u << 13;
    const auto a = Pairs(device->PixelShaderMacros(one));
    // Index 34 is the 3 fixed entries plus the 31 fields ahead of this name in the table. The
    // neighbour at 33 must stay 0, which shows that the bit was not read one place off.
    EXPECT_EQ(a[34], (std::pair<std::string, std::string>{"PS_URBAN_CHAOS_HLE", "1"}));
    EXPECT_EQ(a[33].second, "0");
}

// Works the expected hash out by hand. Starting a combine from seed 0 leaves just h1 plus the
// constant, since the shifted terms are 0; the second step then mixes h2 into that seed.
TEST_F(GSDevice11DrawTest, PixelKeyHashIsFnvOfBothHalvesCombined)
{
    HWPixelShaderKey k;
    k.key[0] = 0x0123456789ABCDEFull;
    k.key[1] = 0xFEDCBA9876543210ull;
    const uint64_t h1 = ShaderCacheFiles::Fnv1a(&k.key[0], 8), h2 = ShaderCacheFiles::Fnv1a(&k.key[1], 8);
    const uint64_t seed = h1 + 0x9e3779b9u;
    EXPECT_EQ(HWPixelShaderKeyHash{}(k), static_cast<size_t>(seed ^ (h2 + 0x9e3779b9u + (seed << 6) + (seed >> 2))));
    // The same two halves in the other order must hash differently. A plain exclusive or of h1 and
    // h2 would give both keys one value.
    HWPixelShaderKey swapped;
    swapped.key[0] = k.key[1];
    swapped.key[1] = k.key[0];
    EXPECT_NE(HWPixelShaderKeyHash{}(k), HWPixelShaderKeyHash{}(swapped));
}

TEST_F(GSDevice11DrawTest, MapsCompileEachKeyOnce)
{
    const HWVertexConstants vcb{};
    HWVertexShaderKey vs;
    vs.fst = 1;
    // Opening the device already creates shaders, so the count is taken here and only the growth
    // is checked. The second lookup with an equal key must find the stored shader and create
    // nothing.
    const int vsBefore = LayerScript().Calls("ID3D11Device::CreateVertexShader");
    device->FindOrCompileVertexShader(vs, vcb);
    device->FindOrCompileVertexShader(vs, vcb);
    EXPECT_EQ(LayerScript().Calls("ID3D11Device::CreateVertexShader"), vsBefore + 1);
    // point_size: its own entry with the same macros.
    HWVertexShaderKey sized = vs;
    // point_size has no macro, so both keys compile the same text, yet the map goes by the whole
    // key and holds two entries.
    sized.point_size = 1;
    EXPECT_EQ(Pairs(GSDevice11::VertexShaderMacros(sized)), Pairs(GSDevice11::VertexShaderMacros(vs)));
    device->FindOrCompileVertexShader(sized, vcb);
    EXPECT_EQ(device->VertexShaderCount(), 2u);

    HWPixelConstants pcb{};
    HWPixelShaderKey ps;
    ps.tfx = 4;
    const int psBefore = LayerScript().Calls("ID3D11Device::CreatePixelShader");
    device->FindOrCompilePixelShader(ps, &pcb, {});
    device->FindOrCompilePixelShader(ps, &pcb, {});
    EXPECT_EQ(LayerScript().Calls("ID3D11Device::CreatePixelShader"), psBefore + 1);
    // w3 bits 10-31: another key, the same macros.
    HWPixelShaderKey upper = ps;
    // 0xFFFFFC00 sets the upper 22 bits and leaves the lower ten clear. The macros stay equal, so
    // the fields this key uses lie outside those upper bits.
    upper.w[3] = 0xFFFFFC00u;
    EXPECT_EQ(Pairs(device->PixelShaderMacros(upper)), Pairs(device->PixelShaderMacros(ps)));
    device->FindOrCompilePixelShader(upper, &pcb, {});
    // Two entries, because the unused bits are not masked off before the lookup. Callers that
    // leave stray bits there get further shaders with identical code.
    EXPECT_EQ(device->PixelShaderCount(), 2u);
}

// A stored selector is compiled only where each field names a shader: the
// values past a field's last are refused, as the OpenGL programs' are.
TEST(GSDevice11PixelKeyRange, FieldsPastTheirLastValue)
{
    // The setter is a plain function pointer, which the captureless lambdas below convert to. The
    // range check is a static function of the key, so this runs without a device.
    struct Case {
        const char* name;
        void (*set)(HWPixelShaderKey&);
        bool inRange;
    };
    const Case cases[] = {
        {"plain", [](HWPixelShaderKey&) {}, true},
        {"sprite_rows with levels", [](HWPixelShaderKey& k) { k.sprite_rows = 2; }, true},
        {"sprite_rows 3", [](HWPixelShaderKey& k) { k.sprite_rows = 3; }, false},
        {"rov_depth 3", [](HWPixelShaderKey& k) { k.rov_depth = 3; }, false},
        {"dither 3", [](HWPixelShaderKey& k) { k.dither = 3; }, false},
    };
    for (const Case& c : cases) {
        // A fresh key per case, so that the one field the setter touches decides the answer. Two
        // bits can hold 3, one past the last sprite_rows value accepted above, 2.
        HWPixelShaderKey ps;
        c.set(ps);
        EXPECT_EQ(GSDevice11::PixelShaderKeyInRange(ps), c.inRange) << c.name;
    }
}

// The steps build on one another: the untextured lookup has to come while no sampler is pending
// yet, and the later upload counts rely on the constants the earlier calls left cached.
TEST_F(GSDevice11DrawTest, SamplerOnlyWithTextureAndConstantsOnlyOnChange)
{
    SamplerSelector sampler;
    sampler.biln = 1;
    HWPixelConstants a{}, b{};
    b.FogColor_AREF[3] = 64.0f;
    HWPixelShaderKey ps;
    // With tfx 4 the shader samples no texture, so the sampler passed along is ignored; with tfx 0
    // below the same sampler becomes the pending one.
    ps.tfx = 4;
    device->FindOrCompilePixelShader(ps, &a, sampler);
    EXPECT_EQ(device->m_state.pendingSampler, nullptr);
    ps.tfx = 0;
    device->FindOrCompilePixelShader(ps, &a, sampler);
    EXPECT_NE(device->m_state.pendingSampler, nullptr);

    // By now block a is the cached one. Passing it again, or passing null, which means keep the
    // current constants, must not upload.
    const int uploads = LayerScript().Calls("ID3D11DeviceContext::UpdateSubresource");
    device->FindOrCompilePixelShader(ps, &a, sampler);
    device->FindOrCompilePixelShader(ps, nullptr, sampler);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::UpdateSubresource"), uploads);
    // One field differs from the cached block, so this uploads once. The null that follows must
    // neither upload nor reset the cache, and the reference value 64 is still there at the end.
    device->FindOrCompilePixelShader(ps, &b, sampler);
    device->FindOrCompilePixelShader(ps, nullptr, sampler);
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::UpdateSubresource"), uploads + 1);
    EXPECT_EQ(device->m_cachedPsConstants.FogColor_AREF[3], 64.0f);
}

TEST(GSDevice11States, SamplerDepthAndBlendMappings)
{
    // The key packs the selector: bilinear is bit 2, triln starts at bit 3 and lodclamp is bit 6.
    // So 0x2C is 4 plus 5 shifted left by 3, and 0x58 is 3 shifted left by 3 plus 0x40. The
    // mipmapped key without lodclamp lifts the level limit to the largest float; the other rows
    // stop at 0.25.
    struct SamplerCase {
        uint8_t key;
        D3D11_FILTER filter;
        D3D11_TEXTURE_ADDRESS_MODE u, v;
        float maxLod;
    } samplers[] = {
        {0x00, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0.25f},
        {0x07, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_WRAP, 0.25f},
        // triln 5 (linear, mipmap linear), bilinear.
        {0x2C, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
         std::numeric_limits<float>::max()},
        // triln 3 (nearest, mipmap linear), no bilinear, lodclamp.
        {0x58, D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0.25f},
    };
    for (const SamplerCase& c : samplers) {
        SCOPED_TRACE(c.key);
        SamplerSelector s;
        s.key = c.key;
        const D3D11_SAMPLER_DESC d = GSDevice11::SamplerDescFor(s);
        EXPECT_EQ(d.Filter, c.filter);
        EXPECT_EQ(d.AddressU, c.u);
        EXPECT_EQ(d.AddressV, c.v);
        EXPECT_EQ(d.MaxLOD, c.maxLod);
        EXPECT_EQ(d.MaxAnisotropy, 1u);
    }

    // A test that passes everywhere and writes nothing has no effect on depth, so the description
    // switches depth off altogether.
    DepthStencilSelector z;
    z.ztst = DepthStencilSelector::Always;
    EXPECT_FALSE(GSDevice11::DepthStencilDescFor(z).DepthEnable);
    // Direct3D 11 writes depth only while the depth test is enabled. The same ALWAYS comparison
    // must therefore turn it on once writes are asked for.
    z.zwe = 1;
    z.date = 1;
    // With date_one a passing pixel sets the stencil to zero. A later fragment at that place then
    // fails the EQUAL comparison against a nonzero reference, so one fragment per pixel gets
    // through.
    z.date_one = 1;
    D3D11_DEPTH_STENCIL_DESC d = GSDevice11::DepthStencilDescFor(z);
    EXPECT_TRUE(d.DepthEnable);
    EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(d.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(d.FrontFace.StencilPassOp, D3D11_STENCIL_OP_ZERO);
    EXPECT_EQ(d.BackFace.StencilFunc, D3D11_COMPARISON_EQUAL);

    BlendSelector b;
    b.enable = 1;
    b.src_factor = BlendSelector::One;
    b.dst_factor = BlendSelector::Zero;
    b.src_factor_alpha = BlendSelector::SrcAlpha;
    b.dst_factor_alpha = BlendSelector::Zero;
    b.op = BlendSelector::OpMin;
    // The blend selector sits in the upper 32 bits and the colour write mask in the low ones. 7
    // writes red, green and blue, 15 alpha as well.
    const uint64_t key = static_cast<uint64_t>(b.key) << 32;
    // Colour ONE/ZERO and alpha not written: nothing to blend.
    EXPECT_FALSE(GSDevice11::BlendDescFor(key | 7).RenderTarget[0].BlendEnable);
    const D3D11_RENDER_TARGET_BLEND_DESC t = GSDevice11::BlendDescFor(key | 15).RenderTarget[0];
    EXPECT_TRUE(t.BlendEnable);
    EXPECT_EQ(t.BlendOp, D3D11_BLEND_OP_MIN);
    EXPECT_EQ(t.SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(t.RenderTargetWriteMask, 15);
}

// Sets the ring position by hand to reach the end of the buffer without filling it. vertexStart
// counts vertices and m_vertexPosition bytes, which is why the checks divide by 32, the size of a
// vertex.
TEST_F(GSDevice11DrawTest, RingEdges)
{
    GSTexture* rt = Keep(Cleared(4, 4, 0));
    Scene scene(rt, nullptr);
    scene.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    HWDrawSetup& s = scene.Done();
    // Vertices ending exactly at 32 MiB stay; one byte later they wrap.
    const uint32_t bytes = s.nverts * 32;
    // With four vertices, bytes is 128, so the position is 33554432 - 128 = 33554304 and the first
    // vertex is 1048572. The data then ends on the last byte of the buffer.
    device->m_vertexPosition = GSDevice11::kVertexBufferSize - bytes;
    device->ExecuteHardwareDraw(s);
    EXPECT_EQ(device->vertexStart, (GSDevice11::kVertexBufferSize - bytes) / 32);
    // Now 127 bytes are left for 128. The upload starts again at offset 0, and the position
    // afterwards is just the size of this draw.
    device->m_vertexPosition = GSDevice11::kVertexBufferSize - bytes + 1;
    device->ExecuteHardwareDraw(s);
    EXPECT_EQ(device->vertexStart, 0u);
    EXPECT_EQ(device->m_vertexPosition, bytes);

    // 0x800000 indices fit, one more does not.
    std::vector<uint16_t> indices(GSDevice11::kIndexBufferIndices + 1, 0);
    // The vector has one element more than the largest draw uses, so the pointer stays valid for
    // the oversized count too. Its zeros all name vertex 0, so the triangles have no area.
    s.indices = indices.data();
    s.nindices = GSDevice11::kIndexBufferIndices;
    device->ExecuteHardwareDraw(s);
    EXPECT_EQ(device->indexCount, GSDevice11::kIndexBufferIndices);
    // 8388608 indices become 8388609, more than the whole buffer holds, so wrapping cannot help.
    // The draw has to end before it is counted and leave a message in the log.
    s.nindices++;
    const double calls = Counter(GSPerfCounters::DrawCalls);
    device->ExecuteHardwareDraw(s);
    EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), calls);
    EXPECT_NE(log.text().find("D3D11: Failed to upload indices (8388609)"), std::string::npos);

    // The antialiased-triangle path, on a device with its coverage index
    // buffer, ends its draw the same way instead of drawing with the count
    // of the draw before.
    const bool coverage = ActiveGSConfig.EdgeCoverageAlpha();
    // The device looks at this option while opening, so it is set first. It goes back right after
    // Open(), ahead of the assertion, which could otherwise leave the test with the option
    // changed.
    ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true);
    Open();
    ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, coverage);
    ASSERT_TRUE(device->features.coverageAlpha);
    Scene aa(Keep(Cleared(4, 4, 0)), nullptr);
    aa.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    HWDrawSetup& t = aa.Done();
    t.vs.expand = HWVertexShaderKey::ExpandTriangleAA1;
    device->ExecuteHardwareDraw(t);
    EXPECT_EQ(device->indexCount, 6u);
    t.indices = indices.data();
    t.nindices = GSDevice11::kIndexBufferIndices + 1;
    const double before = Counter(GSPerfCounters::DrawCalls);
    device->ExecuteHardwareDraw(t);
    EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), before);
    // The count still belongs to the rectangle drawn before, two triangles, because the failed
    // upload did not replace it. That is why the draw must be dropped: going on would draw six
    // stale indices.
    EXPECT_EQ(device->indexCount, 6u);
    // Two messages in total: one from the plain path above and one from this path.
    EXPECT_EQ(log.count("D3D11: Failed to upload indices (8388609)"), 2);
}

// A draw that samples its own target reads a copy: one of the union when
// the areas touch, one of each when they are far apart.
TEST_F(GSDevice11DrawTest, OneBarrierCopies)
{
    // The number of copies below only has meaning on a device that feeds a target back by copying
    // it.
    ASSERT_TRUE(device->features.framebufferCopy);
    // The first sample area shares the edge x = 4 with the draw area, so their union, 8 by 4,
    // holds no pixel beyond the two. In the second case a union would span the whole 32 by 32
    // target, 1024 pixels, for two areas of 16 each.
    struct Case {
        const char* name;
        GSRect sample;
        int copies;
    } cases[] = {{"touching areas, one copy", {4, 0, 8, 4}, 1}, {"far apart, two copies", {28, 28, 32, 32}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(32, 32, 0);
        Scene scene(rt, nullptr);
        scene.Rect(0, 0, 4, 4, {1, 2, 3, 4});
        scene.s.drawarea = {0, 0, 4, 4};
        scene.s.samplearea = c.sample;
        scene.s.tex = rt;
        // Binding the target as the texture is not enough: the hazard kind tells the draw which
        // attachment its source collides with, and the barrier request asks for the feedback.
        scene.s.tex_hazard = HWDrawSetup::HazardRT;
        scene.s.ps.tfx = 1;
        scene.s.require_one_barrier = true;
        const int before = LayerScript().Calls("ID3D11DeviceContext::CopySubresourceRegion");
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::CopySubresourceRegion"), before + c.copies);
        device->ReturnToPool(rt);
    }
}

// A draw that samples its depth target reads the depth copy, which takes the
// sample area too: far from the draw area, a second copy.
TEST_F(GSDevice11DrawTest, OneBarrierCopiesTheSampleAreaOfADepthSource)
{
    GSTexture* rt = Cleared(32, 32, 0);
    GSTexture* ds = Depth(32, 32, 0.5f);
    // The clear is carried out here, ahead of the count, so that the draw meets a depth texture
    // with nothing pending.
    device->ApplyPendingClear(ds);
    Scene scene(rt, ds);
    scene.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    scene.s.drawarea = {0, 0, 4, 4};
    scene.s.samplearea = {28, 28, 32, 32};
    scene.s.tex = ds;
    scene.s.tex_hazard = HWDrawSetup::HazardDepth;
    scene.s.ps.tfx = 1;
    scene.s.require_one_barrier = true;
    // A depth texture is copied whole.
    auto copies = [] {
        // Adding both kinds of copy call keeps the check independent of which one the device uses
        // for a whole depth texture.
        return LayerScript().Calls("ID3D11DeviceContext::CopySubresourceRegion") +
               LayerScript().Calls("ID3D11DeviceContext::CopyResource");
    };
    const int before = copies();
    device->ExecuteHardwareDraw(scene.Done());
    // One copy for the draw area and one for the sample area, although each takes the whole
    // texture.
    EXPECT_EQ(copies(), before + 2);
    device->ReturnToPool(ds);
    device->ReturnToPool(rt);
}

TEST_F(GSDevice11DrawTest, FullBarrierWithoutPiecesCopiesOnly)
{
    GSTexture* rt = Keep(Cleared(8, 8, 0));
    Scene scene(rt, nullptr);
    scene.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    scene.s.tex = rt;
    scene.s.tex_hazard = HWDrawSetup::HazardRT;
    scene.s.ps.tfx = 1;
    scene.s.samplearea = {0, 0, 4, 4};
    scene.s.require_full_barrier = true;
    HWDrawSetup& s = scene.Done();
    // The setup keeps only a pointer to this list, so the list has to outlive the draw. It is
    // attached after Done(), to the setup that call returns.
    std::vector<uint64_t> empty;
    s.drawlist = &empty;
    const double calls = Counter(GSPerfCounters::DrawCalls);
    const int copies = LayerScript().Calls("ID3D11DeviceContext::CopySubresourceRegion");
    device->ExecuteHardwareDraw(s);
    EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), calls);
    // The feedback copy does not depend on the pieces: it is made once, and then an empty list
    // leaves nothing to draw.
    EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::CopySubresourceRegion"), copies + 1);
}

TEST_F(GSDevice11DrawTest, StencilOneWithBarrierClearsToOne)
{
    GSTexture* rt = Keep(Cleared(4, 4, 0));
    GSTexture* ds = Keep(Depth(4, 4, 0.0f));
    // Without this the pending depth clear would be issued within the first counted draw and add
    // to the clears checked below.
    device->ApplyPendingClear(ds);
    for (bool barrier : {false, true}) {
        SCOPED_TRACE(barrier);
        Scene scene(rt, ds);
        scene.Rect(0, 0, 4, 4, {50, 60, 70, 20});
        scene.s.destination_alpha = HWDrawSetup::DAStencilOne;
        scene.s.depth.date = 1;
        scene.s.require_one_barrier = barrier;
        // With the barrier the pixel shader does the destination alpha test itself, chosen by date
        // 5. Without it the shader takes no part and the stencil prepared beforehand decides.
        scene.s.ps.date = barrier ? 5 : 0;
        const double calls = Counter(GSPerfCounters::DrawCalls);
        const int clears = LayerScript().Calls("ID3D11DeviceContext::ClearDepthStencilView");
        device->ExecuteHardwareDraw(scene.Done());
        // Without the barrier: the stencil mask's draw and clear come first.
        EXPECT_EQ(Counter(GSPerfCounters::DrawCalls), calls + (barrier ? 1 : 2));
        // One stencil clear either way; what the barrier saves is the extra draw that fills the
        // mask.
        EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::ClearDepthStencilView"), clears + 1);
    }
}

TEST_F(GSDevice11DrawTest, ReadOnlyDepthOnlyWithoutWritesAndFeedback)
{
    // The depth texture is bound as the target and sampled at once, which Direct3D 11 permits only
    // through a read-only depth view. Such a view rules out depth writes, and the ztst value 2
    // stands for feedback here.
    struct Case {
        const char* name;
        bool zwe;
        uint32_t ztst;
        bool readOnly;
    } cases[] = {{"no writes", false, 1, true}, {"depth writes", true, 1, false}, {"depth feedback", false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* ds = Depth(4, 4, 0.5f);
        Scene scene(nullptr, ds);
        scene.Rect(0, 0, 4, 4, {1, 1, 1, 1});
        scene.s.tex = ds;
        scene.s.ps.tfx = 1;
        scene.s.depth.zwe = c.zwe;
        scene.s.ps.ztst = c.ztst;
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(device->m_state.readOnlyDepth, c.readOnly);
        device->ReturnToPool(ds);
    }
}

// Alpha 64 fails GEQUAL 100 in the first pass; the second pass sends the
// pixel block again only for another reference.
TEST_F(GSDevice11DrawTest, AlphaSecondPassUploadsOnlyAnotherReference)
{
    struct Case {
        const char* name;
        float aref;
        int uploads;
        bool drawn;
    } cases[] = {{"same reference uploads nothing", 100.0f, 0, false}, {"lower reference", 50.0f, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, 0);
        // Fills a setup in an order that matters: the second pass copies the pixel selector and
        // depth state, so atst has to be set before the copy.
        auto make = [&](Scene& scene, float aref) {
            scene.Rect(0, 0, 4, 4, {30, 40, 50, 64});
            scene.s.ps.atst = 2;
            scene.s.cb_ps.FogColor_AREF[3] = 100.0f;
            scene.s.alpha_second_pass.enable = 1;
            scene.s.alpha_second_pass.ps = scene.s.ps;
            scene.s.alpha_second_pass.colormask = 15;
            scene.s.alpha_second_pass.dss = scene.s.depth;
            scene.s.alpha_second_pass.ps_aref = aref;
        };
        // This draw leaves its constants with reference 100 cached on the device. The first pass
        // of the measured draw then has nothing to upload, and any upload counted comes from the
        // second pass.
        Scene warm(rt, nullptr);
        make(warm, 100.0f);
        device->ExecuteHardwareDraw(warm.Done());
        Scene scene(rt, nullptr);
        make(scene, c.aref);
        const int before = LayerScript().Calls("ID3D11DeviceContext::UpdateSubresource");
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::UpdateSubresource"), before + c.uploads);
        // The draw writes the second pass's reference into the caller's setup, so a setup used
        // again does not carry its first reference any more.
        EXPECT_EQ(scene.s.cb_ps.FogColor_AREF[3], c.aref);
        // Pixel 5 is column 1 of row 1. Its alpha of 64 is under 100 in the first pass, but
        // reaches 50 in the second, so only the lower reference colours it.
        EXPECT_EQ(ReadColor(rt)[5], c.drawn ? Word({30, 40, 50, 64}) : 0u);
        device->ReturnToPool(rt);
    }
}

// Leaving the colour target bound spares a change of targets, and with it a new render pass, when
// depth-only draws follow colour draws on the same depth texture.
TEST_F(GSDevice11DrawTest, DepthOnlyDrawKeepsTheBoundColourTarget)
{
    GSTexture* rt = Keep(Cleared(4, 4, 0));
    GSTexture* ds = Keep(Depth(4, 4, 0.5f));
    Scene colour(rt, ds);
    colour.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    device->ExecuteHardwareDraw(colour.Done());
    const int passes = static_cast<int>(Counter(GSPerfCounters::RenderPasses));
    Scene depthOnly(nullptr, ds);
    depthOnly.Rect(0, 0, 4, 4, {1, 2, 3, 4}, 0x80000000u);
    depthOnly.s.depth.zwe = 1;
    device->ExecuteHardwareDraw(depthOnly.Done());
    EXPECT_EQ(device->m_state.colourTexture, rt);
    EXPECT_EQ(static_cast<int>(Counter(GSPerfCounters::RenderPasses)), passes);
    // Not when it is the draw's source.
    Scene sampling(nullptr, ds);
    // Here the old colour target is the texture to read. Direct3D 11 does not let one resource be
    // a render target and a shader input together, so it has to be unbound.
    sampling.Rect(0, 0, 4, 4, {1, 2, 3, 4});
    sampling.s.tex = rt;
    sampling.s.ps.tfx = 1;
    device->ExecuteHardwareDraw(sampling.Done());
    EXPECT_EQ(device->m_state.colourTexture, nullptr);
}

TEST_F(GSDevice11DrawTest, ColourClipThenEarlyResolve)
{
    GSTexture* rt = Keep(Cleared(4, 4, 0));
    Scene first(rt, nullptr);
    first.Rect(0, 0, 1, 4, {200, 200, 200, 128});
    first.s.ps.colclip_hw = 1;
    first.s.colclip_mode = HWDrawSetup::ConvertOnly;
    HWDrawSetup& a = first.Done();
    device->ExecuteHardwareDraw(a);
    ASSERT_NE(device->colclipTarget, nullptr);
    // The draw went to the separate clip target; the real one keeps its cleared zero until a
    // resolve. Pixel 4 is column 0 of row 1.
    EXPECT_EQ(ReadColor(rt)[4], 0u);

    Scene second(rt, nullptr);
    second.Rect(1, 0, 2, 4, {100, 100, 100, 128});
    // The area touched so far is carried from setup to setup by the caller. The resolve needs it
    // to cover column 0, which this second draw does not touch itself.
    second.s.colclip_update_area = a.colclip_update_area;
    second.s.colclip_mode = HWDrawSetup::EarlyResolve;
    device->ExecuteHardwareDraw(second.Done());
    EXPECT_EQ(device->colclipTarget, nullptr);
    const std::vector<uint32_t> px = ReadColor(rt);
    // Column 0 holds the first draw, brought over by the resolve, and column 1 the second draw.
    // Finding both shows that neither step overwrote the other.
    EXPECT_EQ(px[4], Word({200, 200, 200, 128}));
    EXPECT_EQ(px[5], Word({100, 100, 100, 128}));
}

// The layer reports no ordered views, so only the binding steps and the
// counts are checked here, not pixels.
TEST_F(GSDevice11DrawTest, OrderedViewsBindThroughUnorderedAccess)
{
    // Both textures are made directly with the two usages, not taken from the pool, so the test
    // deletes them itself at the end.
    constexpr uint8_t kUsage = GSTexture::UsageRenderTarget | GSTexture::UsageUnorderedAccess;
    GSTexture* colour = device->CreateTextureObject(kUsage, 4, 4, 1, GSTexture::PixelFormat::Color);
    GSTexture* depth = device->CreateTextureObject(kUsage, 4, 4, 1, GSTexture::PixelFormat::DepthColor);
    ASSERT_TRUE(colour && depth);
    struct Case {
        const char* name;
        GSTexture* rt;
        GSTexture* ds;
        bool rovColour;
        uint32_t rovDepth;
        GSTexture* boundColour;  // the ordered colour view after the draw
        int binds;
    } cases[] = {
        {"depth alone takes the null texture as its colour", nullptr, depth, false, 1, device->NullTexture(), 1},
        {"colour keeps the bound ordered depth view", colour, nullptr, true, 0, colour, 1},
        {"depth alone keeps the bound ordered colour view: nothing changes", nullptr, depth, false, 1, colour, 0},
    };
    // The cases run in this order on purpose: each starts from the bindings the last one left. The
    // first finds nothing bound, the second adds colour next to the kept depth, and the third
    // finds both in place and binds nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.rt, c.ds);
        scene.Rect(0, 0, 4, 4, {1, 2, 3, 4});
        scene.s.ps.rov_color = c.rovColour;
        scene.s.ps.rov_depth = c.rovDepth;
        const int binds = LayerScript().Calls("ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews");
        const double rov = Counter(GSPerfCounters::DrawCallsROV);
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(LayerScript().Calls("ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews"), binds + c.binds);
        EXPECT_EQ(Counter(GSPerfCounters::DrawCallsROV), rov + 1);
        EXPECT_EQ(device->m_state.rovColourTexture, c.boundColour);
        EXPECT_EQ(device->m_state.rovDepthTexture, depth);
        // An ordered draw must not leave an ordinary colour target bound beside the unordered
        // views.
        EXPECT_EQ(device->m_state.colourTexture, nullptr);
    }
    // Unbound before they go.
    device->BindRenderTargets(nullptr, nullptr, nullptr);
    delete colour;
    delete depth;
}

// Until the hardware renderer draws through it, a recorded setup drives the
// device the front end opened for code 3.
TEST_F(Device11Test, TheFrontEndsDeviceDrawsARecordedSetup)
{
    UseHeadlessWindow(32, 16);
    // Registration comes before GSCreateDevice, which finds the Direct3D 11 device by the code 3.
    GSRegisterDevice11();
    ASSERT_TRUE(GSCreateDevice(3, true, VSyncMode::FIFO, false)) << log.text();
    GSDevice* current = GSGetCurrentDevice();
    ASSERT_TRUE(current);
    ASSERT_EQ(current->GetRenderApiId(), RenderAPI::D3D11);
    GSTexture* rt = current->AcquireRenderTarget(4, 4, GSTexture::PixelFormat::Color, false);
    GSDevice::SetPendingClearColor(rt, 0);
    Scene scene(rt, nullptr);
    scene.Rect(1, 1, 3, 3, {10, 20, 30, 40});
    current->ExecuteHardwareDraw(scene.Done());
    const std::vector<uint8_t> px = ReadTexture(*current, rt);
    ASSERT_EQ(px.size(), 64u);
    // Bytes 20 to 23 are pixel 5, at (1, 1), the first one inside the rectangle. Pixel 0 lies
    // outside and must keep the clear colour.
    EXPECT_EQ(Word({px[20], px[21], px[22], px[23]}), Word({10, 20, 30, 40}));
    EXPECT_EQ(Word({px[0], px[1], px[2], px[3]}), 0u);
    current->ReturnToPool(rt);
    // Teardown goes from the inside out: the texture was returned while the device still ran, then
    // the ImGui context goes, then the device closes. The global pointer is cleared last, so that
    // later tests do not find this device.
    ImGuiShim::destroyContext(current);
    current->CloseDevice();
    GSSetCurrentDevice(nullptr);
}

// The same scenes on both devices; each returns the target's bytes.
using SceneRun = std::function<std::vector<uint8_t>(GSDevice&)>;

// The name labels failures, and filtered loosens the comparison, as the two devices may round
// interpolated values differently.
struct DiffScene {
    const char* name;
    SceneRun run;
    bool filtered = false;  // within one step per channel
};

GSTexture* ClearedOn(GSDevice& d, int w, int h, uint32_t colour)
{
    GSTexture* t = d.AcquireRenderTarget(w, h, GSTexture::PixelFormat::Color, false);
    GSDevice::SetPendingClearColor(t, colour);
    return t;
}

// Red climbs by 16 a texel, from 0 to 240, and green falls by 8, from 200 to 80. No two texels are
// equal, so a shifted or flipped lookup shows. The caller returns the texture.
GSTexture* Source(GSDevice& d)
{
    GSTexture* t = d.AcquireTexture(4, 4, 1, GSTexture::PixelFormat::Color);
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; i++)
        texels[i] = Word({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(200 - i * 8), 90, 128});
    t->UploadRect(t->Rect(), texels.data(), 16);
    return t;
}

// One draw of a 4x4 rectangle over a target cleared to `under`.
SceneRun OneDraw(std::function<void(Scene&, GSDevice&)> edit, uint32_t under = 0, Colour colour = {200, 100, 50, 64})
{
    // Captures by value, because the function is stored in the table and runs long after the
    // arguments of OneDraw are gone.
    return [=](GSDevice& d) {
        GSTexture* rt = ClearedOn(d, 4, 4, under);
        Scene scene(rt, nullptr);
        scene.Rect(0, 0, 4, 4, colour);
        // The edit comes after the rectangle, so it can change the vertices already made, and
        // before Done(), which turns the scene into the final setup.
        edit(scene, d);
        d.ExecuteHardwareDraw(scene.Done());
        std::vector<uint8_t> out = ReadTexture(d, rt);
        // A source the edit acquired goes back with the target.
        if (scene.s.tex && scene.s.tex != rt)
            d.ReturnToPool(scene.s.tex);
        d.ReturnToPool(rt);
        return out;
    };
}

// The parameters choose the colour part only. The alpha factors stay ONE and ZERO, whatever the
// colour factors are.
BlendSelector MakeBlend(uint8_t op, uint8_t src, uint8_t dst)
{
    BlendSelector b;
    b.enable = 1;
    b.op = op;
    b.src_factor = src;
    b.dst_factor = dst;
    b.src_factor_alpha = BlendSelector::One;
    b.dst_factor_alpha = BlendSelector::Zero;
    return b;
}

// The 4x4 source magnified onto an 8x8 target: every pixel between texels.
std::vector<uint8_t> FilteredDraw(GSDevice& d, bool inShader, std::function<void(Scene&)> edit = nullptr)
{
    GSTexture* rt = ClearedOn(d, 8, 8, 0);
    GSTexture* source = Source(d);
    Scene scene(rt, nullptr);
    // A pixel step is half a texel. Pixel 1 has its centre at 0.75 texels, a quarter past the
    // centre of texel 0, so it mixes three quarters of texel 0 with one quarter of texel 1. Vertex
    // colour 128 is the GS's factor of one and leaves the texel as it is.
    scene.Rect(0, 0, 8, 8, {128, 128, 128, 128});
    scene.s.tex = source;
    scene.s.ps.tfx = 0;
    scene.s.vs.tme = 1;
    if (inShader) {
        // Filtering in the shader needs the texture's size to find the neighbouring texels, hence
        // the 4 by 4 in WH. The sampler's own bilinear stays off, as filtering twice would blur
        // the result.
        scene.s.ps.ltf = 1;
        scene.s.cb_ps.WH[0] = scene.s.cb_ps.WH[2] = 4.0f;
        scene.s.cb_ps.WH[1] = scene.s.cb_ps.WH[3] = 4.0f;
    } else {
        scene.s.sampler.biln = 1;
    }
    // The default edit is empty, and calling an empty std::function would throw.
    if (edit)
        edit(scene);
    d.ExecuteHardwareDraw(scene.Done());
    std::vector<uint8_t> out = ReadTexture(d, rt);
    d.ReturnToPool(rt);
    d.ReturnToPool(source);
    return out;
}

// An antialiased draw over a grey 8x8 target, blended by its coverage; the
// edit gives the primitives and the expansion. The fringe is one GS pixel.
SceneRun AntialiasedDraw(std::function<void(Scene&)> edit)
{
    return [=](GSDevice& d) {
        GSTexture* rt = ClearedOn(d, 8, 8, Word({10, 10, 10, 128}));
        Scene scene(rt, nullptr);
        // GS positions count sixteenths of a pixel, so 16 is one pixel.
        scene.s.cb_vs.point_size[0] = scene.s.cb_vs.point_size[1] = 16.0f;
        // The pixel stage walks the edges in GS pixels: one a target pixel.
        scene.s.cb_ps.ScaleFactor[1] = 1.0f;
        // The coverage reaches the target as source alpha, so edge pixels land between the grey
        // and the drawn colour. The mask of 7 keeps that alpha out of the target itself.
        scene.s.blend = MakeBlend(BlendSelector::OpAdd, BlendSelector::SrcAlpha, BlendSelector::InvSrcAlpha);
        scene.s.colormask = 7;
        edit(scene);
        d.ExecuteHardwareDraw(scene.Done());
        std::vector<uint8_t> out = ReadTexture(d, rt);
        d.ReturnToPool(rt);
        return out;
    };
}

// Builds the table afresh at each call, always in the same order. Callers rely on that, since
// results of separate runs are matched with names by index.
std::vector<DiffScene> Scenes()
{
    const uint32_t under = Word({100, 100, 100, 7});
    return {
        {"flat", OneDraw([](Scene&, GSDevice&) {})},
        {"modulate", OneDraw([](Scene& s, GSDevice& d) {
             s.s.ps.tfx = 0;
             s.s.vs.tme = 1;
             // The texture comes from the device passed in, since the table serves both. OneDraw
             // sees that it differs from the target and returns it to the pool.
             s.s.tex = Source(d);
         })},
        {"decal", OneDraw([](Scene& s, GSDevice& d) {
             s.s.ps.tfx = 1;
             s.s.vs.tme = 1;
             s.s.tex = Source(d);
         })},
        {"alpha test keep", OneDraw([](Scene& s, GSDevice&) {
             // The drawn alpha of 64 fails the comparison with 100, so the whole target must keep
             // the colour beneath it, alpha 7 included.
             s.s.ps.atst = 2;
             s.s.cb_ps.FogColor_AREF[3] = 100.0f;
         }, under)},
        {"alpha test rgb only", OneDraw([](Scene& s, GSDevice&) {
             s.s.ps.atst = 2;
             // The test fails as above, but now red, green and blue are still written and alpha is
             // kept. Keeping it in the shader takes the target's old value, hence the barrier.
             s.s.ps.afail = 3;
             s.s.cb_ps.FogColor_AREF[3] = 100.0f;
             s.s.require_one_barrier = true;
         }, under)},
        {"blend As1", OneDraw([](Scene& s, GSDevice&) {
             // Takes the factor from the shader's second colour output, so no_color1 has to stay 0
             // in this scene.
             s.s.blend = MakeBlend(0, BlendSelector::Src1Alpha, BlendSelector::InvSrc1Alpha);
             s.s.colormask = 7;
         }, under)},
        {"blend min", OneDraw([](Scene& s, GSDevice&) {
             // Minimum ignores the factors: of 200, 100, 50 drawn over 100, 100, 100, the colour
             // left is 100, 100, 50.
             s.s.blend = MakeBlend(BlendSelector::OpMin, BlendSelector::One, BlendSelector::One);
         }, under)},
        {"blend reverse subtract", OneDraw([](Scene& s, GSDevice&) {
             // Op 2 subtracts the drawn colour from the target's: 100 - 200 stops at 0, 100 - 100
             // is 0 and 100 - 50 is 50.
             s.s.blend = MakeBlend(2, BlendSelector::One, BlendSelector::One);
         }, under)},
        {"blend multi-pass", OneDraw([](Scene& s, GSDevice&) {
             s.BlendOneOne();
             // The second pass repeats the additive blend: 10 in the target becomes 30 after the
             // first pass and 50 after the second.
             s.s.blend_multi_pass.enable = 1;
             s.s.blend_multi_pass.blend = s.s.blend;
             s.s.colormask = 7;
         }, Word({10, 10, 10, 0}), {20, 20, 20, 0})},
        {"alpha second pass", OneDraw([](Scene& s, GSDevice&) {
             s.s.ps.atst = 2;
             s.s.cb_ps.FogColor_AREF[3] = 100.0f;
             s.s.alpha_second_pass.enable = 1;
             s.s.alpha_second_pass.ps = s.s.ps;
             s.s.alpha_second_pass.colormask = 15;
             s.s.alpha_second_pass.dss = s.s.depth;
             s.s.alpha_second_pass.ps_aref = 50.0f;
         })},
        {"shader blend over pieces", OneDraw([](Scene& s, GSDevice&) {
             s.Rect(0, 0, 4, 4, {20, 20, 20, 0});
             // Two pieces of two triangles, both over the full target. The second must read what
             // the first wrote: 10 + 20 = 30, then 30 + 20 = 50. With one read for both, the
             // result would stop at 30.
             s.drawlist = {2, 2};
             s.bounds = {{0, 0, 4, 4}, {0, 0, 4, 4}};
             s.s.ps.blend_b = 2;  // (Cs - 0) * Af + Cd
             s.s.ps.blend_c = 2;
             s.s.ps.blend_d = 1;
             s.s.ps.no_color1 = 1;
             s.s.cb_ps.TA_MaxDepth_Af[3] = 1.0f;
             s.s.colormask = 7;
             s.s.require_full_barrier = true;
         }, Word({10, 10, 10, 0}), {20, 20, 20, 0})},
        {"fog", OneDraw([](Scene& s, GSDevice&) {
             s.s.ps.fog = 1;
             // The three fog channels differ widely, so a swapped channel would change the
             // picture.
             s.s.cb_ps.FogColor_AREF[0] = 10;
             s.s.cb_ps.FogColor_AREF[1] = 90;
             s.s.cb_ps.FogColor_AREF[2] = 250;
             for (GSDrawVertex& v : s.verts)
                 v.FOG = 77;
         })},
        {"gouraud", OneDraw([](Scene& s, GSDevice&) {
             // Both stages take the flag, since the vertex output and the pixel input have to
             // agree on interpolation. Only one corner changes colour, which gives a gradient to
             // compare.
             s.s.ps.iip = 1;
             s.s.vs.iip = 1;
             s.verts[3].RGBA[0] = 0;
             s.verts[3].RGBA[2] = 255;
         })},
        {"sampling its own target through a copy", [](GSDevice& d) {
             GSTexture* rt = d.AcquireRenderTarget(4, 4, GSTexture::PixelFormat::Color, false);
             std::vector<uint32_t> px(16);
             for (uint32_t i = 0; i < 16; i++)
                 px[i] = Word({static_cast<uint8_t>(i * 15), 40, static_cast<uint8_t>(255 - i * 9), 128});
             rt->UploadRect(rt->Rect(), px.data(), 16);
             Scene scene(rt, nullptr);
             scene.Rect(0, 0, 4, 4, {128, 128, 128, 128});
             scene.s.tex = rt;
             scene.s.tex_hazard = HWDrawSetup::HazardRT;
             scene.s.ps.tfx = 0;
             // The source is the bound target, so the flag, the hazard and the barrier go
             // together: each device then gets its own way to read pixels while drawing over them.
             scene.s.ps.tex_is_fb = 1;
             scene.s.vs.tme = 1;
             scene.s.require_one_barrier = true;
             d.ExecuteHardwareDraw(scene.Done());
             std::vector<uint8_t> out = ReadTexture(d, rt);
             d.ReturnToPool(rt);
             return out;
         }},
        {"depth test greater or equal", [](GSDevice& d) {
             GSTexture* rt = ClearedOn(d, 4, 4, 0);
             GSTexture* ds = d.AcquireDepthStencil(4, 4);
             GSDevice::SetPendingClearDepth(ds, 0.5f);
             // 0.75 passes over 0.5 and is written; 0.625 then fails.
             for (uint32_t z : {0xC0000000u, 0xA0000000u}) {
                 Scene scene(rt, ds);
                 // The depths are fractions of 2 to the 32nd: 0xC0000000 is 0.75 and 0xA0000000 is
                 // 0.625. Red is the top byte, 192 and 160. The second rectangle covers only
                 // columns 2 and 3, where 192 must survive.
                 scene.Rect(z == 0xC0000000u ? 0 : 2, 0, 4, 4, {static_cast<uint8_t>(z >> 24), 50, 60, 70}, z);
                 scene.s.depth.ztst = DepthStencilSelector::GEqual;
                 scene.s.depth.zwe = 1;
                 scene.s.ps.ztst = 1;
                 d.ExecuteHardwareDraw(scene.Done());
             }
             std::vector<uint8_t> out = ReadTexture(d, rt);
             d.ReturnToPool(rt);
             d.ReturnToPool(ds);
             return out;
         }},
        {"lines", [](GSDevice& d) {
             GSTexture* rt = ClearedOn(d, 4, 4, 0);
             Scene scene(rt, nullptr);
             scene.verts = {Vertex(0, 1, {7, 8, 9, 10}), Vertex(4, 1, {7, 8, 9, 10})};
             scene.indices = {0, 1};
             scene.s.topology = HWDrawSetup::Line;
             // A line takes two indices; the primitive count follows from this, so it changes
             // together with the topology.
             scene.s.indices_per_prim = 2;
             d.ExecuteHardwareDraw(scene.Done());
             std::vector<uint8_t> out = ReadTexture(d, rt);
             d.ReturnToPool(rt);
             return out;
         }},
        {"point", [](GSDevice& d) {
             GSTexture* rt = ClearedOn(d, 4, 4, 0);
             Scene scene(rt, nullptr);
             scene.verts = {Vertex(1, 1, {9, 9, 9, 9})};
             // Six indices are two triangles' worth, but they all name the single vertex. The
             // corners have to come from the expansion, not from the index data.
             scene.indices.assign(6, 0);
             scene.s.vs.expand = HWVertexShaderKey::ExpandPoint;
             scene.s.topology = HWDrawSetup::Triangle;
             scene.s.cb_vs.point_size[0] = scene.s.cb_vs.point_size[1] = 16.0f;
             d.ExecuteHardwareDraw(scene.Done());
             std::vector<uint8_t> out = ReadTexture(d, rt);
             d.ReturnToPool(rt);
             return out;
         }},
        {"sprite", [](GSDevice& d) {
             GSTexture* rt = ClearedOn(d, 4, 4, 0);
             Scene scene(rt, nullptr);
             // Two opposite corners are enough for a sprite; the expansion derives the other two.
             scene.verts = {Vertex(0, 0, {9, 9, 9, 9}), Vertex(2, 2, {9, 9, 9, 9})};
             scene.indices.assign(6, 0);
             scene.s.vs.expand = HWVertexShaderKey::ExpandSprite;
             d.ExecuteHardwareDraw(scene.Done());
             std::vector<uint8_t> out = ReadTexture(d, rt);
             d.ReturnToPool(rt);
             return out;
         }},
        {"destination alpha by stencil", [](GSDevice& d) {
             GSTexture* rt = d.AcquireRenderTarget(4, 4, GSTexture::PixelFormat::Color, false);
             std::vector<uint32_t> px(16);
             // The left half has alpha with the top bit clear, the right half with it set. The
             // destination alpha test looks at that bit, so either DATM setting passes one half
             // and rejects the other.
             for (int i = 0; i < 16; i++)
                 px[i] = (i % 4) < 2 ? Word({1, 1, 1, 0x10}) : Word({2, 2, 2, 0xF0});
             rt->UploadRect(rt->Rect(), px.data(), 16);
             GSTexture* ds = d.AcquireDepthStencil(4, 4);
             GSDevice::SetPendingClearDepth(ds, 0.0f);
             std::vector<uint8_t> out;
             // The stencil mask once per DATM convert (both tests, plain and
             // RTA-corrected alpha), then by primitive ID.
             const std::pair<HWDrawSetup::DestinationAlpha, HWDrawSetup::Datm> runs[] = {
                 {HWDrawSetup::DAStencil, HWDrawSetup::DATM0},
                 {HWDrawSetup::DAStencil, HWDrawSetup::DATM1},
                 {HWDrawSetup::DAStencil, HWDrawSetup::DATM0_RTA_CORRECTION},
                 {HWDrawSetup::DAStencil, HWDrawSetup::DATM1_RTA_CORRECTION},
                 {HWDrawSetup::DAPrimIDTracking, HWDrawSetup::DATM0}};
             for (auto [mode, datm] : runs) {
                 // The run before drew over the target, so its alphas are put back first;
                 // otherwise a run would test the leavings of another.
                 rt->UploadRect(rt->Rect(), px.data(), 16);
                 Scene scene(rt, ds);
                 scene.Rect(0, 0, 4, 4, {50, 60, 70, 20});
                 scene.s.destination_alpha = mode;
                 scene.s.datm = datm;
                 if (mode == HWDrawSetup::DAPrimIDTracking) {
                     // Tracking by primitive ID works in the shaders, so the selectors of both
                     // passes ask for it, while the stencil modes set the depth state's flag
                     // instead.
                     scene.s.ps.date = 1;
                     scene.s.alpha_second_pass.ps.date = 1;
                 } else {
                     scene.s.depth.date = 1;
                 }
                 d.ExecuteHardwareDraw(scene.Done());
                 const std::vector<uint8_t> now = ReadTexture(d, rt);
                 // The runs are strung together, 5 times 64 bytes, so a difference at byte 200
                 // belongs to the fourth run.
                 out.insert(out.end(), now.begin(), now.end());
             }
             d.ReturnToPool(rt);
             d.ReturnToPool(ds);
             return out;
         }},
        {"bilinear sampling", [](GSDevice& d) { return FilteredDraw(d, false); }, true},
        {"bilinear sampling in the shader", [](GSDevice& d) { return FilteredDraw(d, true); }, true},
        {"antialiased lines", AntialiasedDraw([](Scene& scene) {
             scene.verts = {Vertex(1, 2, {200, 100, 50, 128}), Vertex(7, 5, {200, 100, 50, 128})};
             // Four vertices per line end: the top end's left and right (0,
             // 1), the bottom end's (6, 7), as two triangles.
             scene.indices = {0, 1, 6, 1, 6, 7};
             scene.s.vs.expand = HWVertexShaderKey::ExpandLineAA1;
             scene.s.ps.aa1 = 1;
             scene.s.cb_vs.line_aa1_width = 1.0f;
             scene.s.cb_ps.LineCovScale = 1.5f;
         }), true},
        {"antialiased triangles", AntialiasedDraw([](Scene& scene) {
             scene.verts = {Vertex(1, 1, {200, 100, 50, 128}), Vertex(7, 2, {200, 100, 50, 128}),
                            Vertex(3, 7, {200, 100, 50, 128})};
             scene.indices = {0, 1, 2};
             scene.s.vs.expand = HWVertexShaderKey::ExpandTriangleAA1;
             // The value goes with the expansion: 1 for the lines above, 2 for triangles.
             scene.s.ps.aa1 = 2;
         }), true},
        {"colour clip across draws", [](GSDevice& d) {
             GSTexture* rt = ClearedOn(d, 4, 4, 0);
             GSRect updated = {0, 0, 0, 0};
             const HWDrawSetup::ColclipMode modes[3] = {HWDrawSetup::ConvertOnly, HWDrawSetup::NoModify,
                                                        HWDrawSetup::ResolveOnly};
             for (int i = 0; i < 3; i++) {
                 const uint8_t v = static_cast<uint8_t>(200 - 50 * i);
                 Scene scene(rt, nullptr);
                 // Starts from the area the earlier draws reported, which is read back after each
                 // one. The last draw resolves the clip target and needs columns 0 and 1 in that
                 // area too, not only its own column 2.
                 scene.s.colclip_update_area = updated;
                 scene.Rect(i, 0, i + 1, 4, {v, v, v, 128});
                 scene.s.colclip_mode = modes[i];
                 scene.s.ps.colclip_hw = i == 0;
                 HWDrawSetup& s = scene.Done();
                 d.ExecuteHardwareDraw(s);
                 updated = s.colclip_update_area;
             }
             std::vector<uint8_t> out = ReadTexture(d, rt);
             d.ReturnToPool(rt);
             return out;
         }},
    };
}

// The target's bytes and the draw calls and render passes both devices count.
// (Feedback is a copy of the target on Direct3D 11 and a texture barrier on
// OpenGL, so copies are counted apart.)
struct DiffResult {
    std::vector<uint8_t> bytes;
    double drawCalls, renderPasses;
};

// The counters are shared by both devices and never reset here, so each scene is charged with the
// difference. The run must finish before the second reading, which is why its bytes go into a
// variable first.
std::vector<DiffResult> RunScenes(GSDevice& d)
{
    std::vector<DiffResult> out;
    for (const DiffScene& scene : Scenes()) {
        const double calls = Counter(GSPerfCounters::DrawCalls), passes = Counter(GSPerfCounters::RenderPasses);
        std::vector<uint8_t> bytes = scene.run(d);
        out.push_back({std::move(bytes), Counter(GSPerfCounters::DrawCalls) - calls,
                       Counter(GSPerfCounters::RenderPasses) - passes});
    }
    return out;
}

TEST_F(Device11Test, HardwareDrawScenesMatchTheOpenGLDevice)
{
    // Both devices make their coverage index buffers for antialiased triangles.
    struct Restore {
        // Reads the option before it is changed below and puts it back in the destructor, so a
        // failed assertion, which returns at once, restores it as well.
        bool coverage = ActiveGSConfig.EdgeCoverageAlpha();
        ~Restore() { ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, coverage); }
    } restore;
    ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true);
    std::vector<DiffResult> gl;
    {
        GSSetShaderSourceOverride(nullptr);
        // Depth targets with stencil, for destination alpha by stencil.
        ActiveGSConfig.setOption(GSOptionNoFramebufferFetch, true);
        auto ogl = std::make_unique<TestDeviceOGL>();
        // Held in a variable so that the framebuffer fetch option is reset before the assertion
        // can leave the test.
        const bool opened = ogl->OpenOnCurrentContext();
        ActiveGSConfig.setOption(GSOptionNoFramebufferFetch, false);
        ASSERT_TRUE(opened) << log.text();
        gl = RunScenes(*ogl);
    }
    GSSetShaderSourceOverride(&Device11ShaderSource);
    Open();
    const std::vector<DiffResult> d3d = RunScenes(*device);
    // Built again only for the names and tolerances; nothing is drawn from this copy.
    const std::vector<DiffScene> scenes = Scenes();
    ASSERT_EQ(gl.size(), d3d.size());
    for (size_t i = 0; i < gl.size(); i++) {
        SCOPED_TRACE(scenes[i].name);
        ASSERT_EQ(gl[i].bytes.size(), d3d[i].bytes.size());
        // Two failed readbacks would both be empty and compare equal, so empty results are
        // refused.
        ASSERT_FALSE(gl[i].bytes.empty());
        EXPECT_EQ(gl[i].drawCalls, d3d[i].drawCalls);
        EXPECT_EQ(gl[i].renderPasses, d3d[i].renderPasses);
        const int tolerance = scenes[i].filtered ? 1 : 0;
        if (scenes[i].filtered) {
            // Blends of the colours, not only the colours drawn and under.
            std::set<uint32_t> words;
            for (size_t b = 0; b + 3 < d3d[i].bytes.size(); b += 4)
                words.insert(Word({d3d[i].bytes[b], d3d[i].bytes[b + 1], d3d[i].bytes[b + 2], d3d[i].bytes[b + 3]}));
            // A hard-edged picture would have just the drawn colour and the one beneath it. A
            // third colour shows that filtering or coverage took effect, which matching devices
            // alone would not prove.
            EXPECT_GT(words.size(), 2u);
        }
        for (size_t b = 0; b < gl[i].bytes.size(); b++) {
            if (std::abs(int(gl[i].bytes[b]) - int(d3d[i].bytes[b])) > tolerance) {
                ADD_FAILURE() << "byte " << b << ": GL " << int(gl[i].bytes[b]) << ", D3D11 " << int(d3d[i].bytes[b]);
                // One message per scene: a wrong scene tends to be wrong in many bytes.
                break;
            }
        }
    }
}

// The differences between the two APIs' hardware-draw shaders that the
// shaders keep on purpose, each shown by a draw: what Direct3D 11 draws equals a
// plainer draw on it, what OpenGL draws another, and the two differ.
struct ApiDifference {
    const char* name;
    SceneRun draw;
    SceneRun asOnD3D11;   // the same pixels on Direct3D 11
    SceneRun asOnOpenGL;  // the same pixels on OpenGL
};

SceneRun PointOfSize(bool pointSize)
{
    return [=](GSDevice& d) {
        GSTexture* rt = ClearedOn(d, 8, 8, 0);
        Scene scene(rt, nullptr);
        scene.verts = {Vertex(4, 4, {9, 9, 9, 9})};
        scene.indices = {0};
        // Draws real points, without the vertex expansion, so the size can come only from the
        // shader's own point size output. A size of 3 covers 3 by 3 pixels where it is honoured.
        scene.s.topology = HWDrawSetup::Point;
        scene.s.indices_per_prim = 1;
        scene.s.vs.point_size = pointSize;
        scene.s.cb_vs.point_size[0] = scene.s.cb_vs.point_size[1] = 3.0f;
        d.ExecuteHardwareDraw(scene.Done());
        std::vector<uint8_t> out = ReadTexture(d, rt);
        d.ReturnToPool(rt);
        return out;
    };
}

std::vector<ApiDifference> ApiDifferences()
{
    // Wraps an edit into a bilinear draw. A null edit therefore stands for the plain filtered
    // picture, which serves below as OpenGL's equivalent.
    const auto filtered = [](std::function<void(Scene&)> edit) {
        return SceneRun([=](GSDevice& d) { return FilteredDraw(d, false, edit); });
    };
    return {
        // point_sampler moves the coordinate to the texel centre on Direct3D 11
        // only: its bilinear sampler then reads whole texels.
        {"point sampler",
         filtered([](Scene& s) {
             s.s.ps.point_sampler = 1;
             s.s.cb_ps.WH[0] = s.s.cb_ps.WH[1] = s.s.cb_ps.WH[2] = s.s.cb_ps.WH[3] = 4.0f;
         }),
         filtered([](Scene& s) { s.s.sampler.biln = 0; }), filtered(nullptr)},
        // Without tme Direct3D 11 passes zero coordinates (texel 0 everywhere);
        // OpenGL computes them all the same.
        {"texture coordinates without tme",
         filtered([](Scene& s) { s.s.vs.tme = 0; }),
         filtered([](Scene& s) {
             for (GSDrawVertex& v : s.verts)
                 v.UV = 0;
         }),
         filtered(nullptr)},
        // point_size sizes points on OpenGL only; Direct3D 11 draws one pixel.
        {"point size", PointOfSize(true), PointOfSize(false), nullptr},
    };
}

TEST_F(Device11Test, HardwareDrawDifferencesBetweenTheApisAreTheKeptOnes)
{
    // Gives a pair per row: the draw itself, then the plainer draw that should match it on this
    // device, or an empty vector where the row has none.
    auto runAll = [](GSDevice& d, bool d3d) {
        std::vector<std::array<std::vector<uint8_t>, 2>> out;
        for (const ApiDifference& row : ApiDifferences()) {
            const SceneRun& same = d3d ? row.asOnD3D11 : row.asOnOpenGL;
            out.push_back({row.draw(d), same ? same(d) : std::vector<uint8_t>{}});
        }
        return out;
    };
    std::vector<std::array<std::vector<uint8_t>, 2>> gl;
    {
        GSSetShaderSourceOverride(nullptr);
        auto ogl = std::make_unique<TestDeviceOGL>();
        ASSERT_TRUE(ogl->OpenOnCurrentContext()) << log.text();
        gl = runAll(*ogl, false);
    }
    GSSetShaderSourceOverride(&Device11ShaderSource);
    Open();
    const auto d3d = runAll(*device, true);
    const std::vector<ApiDifference> rows = ApiDifferences();
    auto worst = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        // 256 is beyond any difference of two bytes, so pictures of unequal size cannot count as
        // matching.
        int w = a.size() == b.size() ? 0 : 256;
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            w = std::max(w, std::abs(int(a[i]) - int(b[i])));
        return w;
    };
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_FALSE(d3d[i][0].empty());
        EXPECT_LE(worst(d3d[i][0], d3d[i][1]), 1);
        // More than the rounding step allowed for a match. If this fails, the two APIs agree and
        // the row no longer describes a difference.
        EXPECT_GT(worst(d3d[i][0], gl[i][0]), 1);
        if (rows[i].asOnOpenGL) {
            EXPECT_LE(worst(gl[i][0], gl[i][1]), 1);
        }
    }
    // OpenGL's sized point covers more than Direct3D 11's one pixel.
    auto drawn = [](const std::vector<uint8_t>& bytes) {
        // Counts pixels by red alone, which works because the target is cleared to 0 and the
        // point's red is 9.
        int n = 0;
        for (size_t b = 0; b + 3 < bytes.size(); b += 4)
            n += bytes[b] != 0;
        return n;
    };
    // Row 2 is the point size entry, so this index has to follow any change in the order of the
    // table.
    EXPECT_EQ(drawn(d3d[2][0]), 1);
    EXPECT_EQ(drawn(gl[2][0]), 9);
}

} // namespace
