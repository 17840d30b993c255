// The Direct3D 11 hardware-draw text ("shaders/dx11/tfx.fx") drawn through
// our layer with the same vertices, constants and textures as the OpenGL
// texts, pixel for pixel; the differences the two APIs keep are cases of
// their own.
#include "D3DEmbeddedShader.h"
#include "GLHardwareDrawHarness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The draw through the layer: vs_main with the device's seven-element
// vertex layout, the blocks in slot 0 of each stage, t0-t4 as on OpenGL's
// units. Pixels come back row 0 first, as the GL draw's.
std::vector<float> DrawThroughLayer(LayerTestDevice& layer, HardwareDraw d)
{
    // The draw is taken by value, so this adjustment stays in the copy; the caller passes its own
    // unchanged draw to OpenGL.
    FitToTarget(d);
    ID3D11Device* device = layer.device.get();
    ShaderMacros vsMacros = {{"VS_TME", "1"}};
    vsMacros.insert(vsMacros.end(), d.vs.begin(), d.vs.end());
    // The offsets must follow DrawVertex, whose size is the stride: the last element starts at
    // byte 28 and takes 4. COLOR 0 arrives as whole numbers from 0 to 255, while COLOR 1 is
    // normalized, so a byte of 77 is read as 77/255.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UINT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"POSITION", 0, DXGI_FORMAT_R16G16_UINT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"POSITION", 1, DXGI_FORMAT_R32_UINT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 2, DXGI_FORMAT_R16G16_UINT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    const LayerProgram program =
        MakeLayerProgram(device, "shaders/dx11/tfx.fx", vsMacros, "shaders/dx11/tfx.fx", "ps_main", d.ps, elements);
    // The layout is null when either text failed to compile, which MakeLayerProgram has already
    // reported. The empty result then differs in size from a real picture, so the caller's size
    // check fails instead of reading past the end.
    if (!program.inputLayout)
        return {};

    const int tw = TextureWidth(d), th = TextureHeight(d);
    // Uses the given texels, or fills the whole texture with one colour when there are none. Given
    // texels must hold w * h * 4 floats, as a row is taken to be w * 16 bytes: four floats of 4
    // bytes per texel.
    const auto floats = [&](int w, int h, const std::vector<float>& texels, RGBA fill) {
        std::vector<float> data = texels;
        if (data.empty())
            for (int i = 0; i < w * h; i++)
                data.insert(data.end(), fill.begin(), fill.end());
        return layer.Texture(w, h, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT,
                             data.data(), w * 16);
    };
    // An empty palette still gets one texel of zeros, because a texture of width 0 cannot be
    // created. A palette of 1024 floats is 256 texels wide.
    const int paletteWidth = std::max<int>(1, static_cast<int>(d.palette.size() / 4));
    // The index is the shader's texture slot: source texture, palette, target contents, lowest
    // primitive id, stored depth. The target contents are a separate texture filled with the clear
    // colour, since Direct3D 11 does not let one resource be render target and shader input in the
    // same draw.
    ComRef<ID3D11Texture2D> textures[5] = {
        floats(tw, th, d.texture, {1, 1, 1, 1}),
        floats(paletteWidth, 1, d.palette, {0, 0, 0, 0}),
        floats(d.width, d.height, {}, d.clear),
        floats(d.width, d.height, {}, {d.primMin, d.primMin, d.primMin, d.primMin}),
        floats(d.width, d.height, {}, {d.storedDepth, 0, 0, 0}),
    };
    ComRef<ID3D11ShaderResourceView> views[5];
    for (int i = 0; i < 5; i++)
        device->CreateShaderResourceView(textures[i].get(), nullptr, views[i].put());
    // A float target keeps the shader's exact output. With 8 bits per channel, differences smaller
    // than a byte step would be rounded away before the comparison.
    auto target = layer.Texture(d.width, d.height, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET);
    ComRef<ID3D11RenderTargetView> rtv;
    device->CreateRenderTargetView(target.get(), nullptr, rtv.put());
    // The GS's repeat is the sampler's on the one-tap path.
    const D3D11_SAMPLER_DESC samplerDesc = {
        d.linear ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP,
        D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_WRAP, 0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
    ComRef<ID3D11SamplerState> sampler;
    device->CreateSamplerState(&samplerDesc, sampler.put());

    const auto vertices = layer.Buffer(D3D11_BIND_VERTEX_BUFFER, static_cast<UINT>(d.vertices.size() * sizeof(DrawVertex)),
                                       d.vertices.data());
    // The structs are uploaded byte for byte, so their members must lie where the HLSL constant
    // blocks expect them.
    const auto vsConstants = layer.Buffer(D3D11_BIND_CONSTANT_BUFFER, sizeof(d.cbVs), &d.cbVs);
    const auto psConstants = layer.Buffer(D3D11_BIND_CONSTANT_BUFFER, sizeof(d.cbPs), &d.cbPs);

    LayerDrawState state = ProgramDrawState(program, rtv.get(), d.width, d.height, vertices.get(), sizeof(DrawVertex));
    state.topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    state.vsConstants = {vsConstants.get()};
    state.psConstants = {psConstants.get()};
    // Appending in index order is what puts view i in slot t-i.
    for (const auto& view : views)
        state.textures.push_back(view.get());
    state.sampler = sampler.get();
    // GS primitives have no facing: the device never culls, unlike D3D11's
    // default rasterizer state.
    D3D11_RASTERIZER_DESC rasterizerDesc = {};
    rasterizerDesc.FillMode = D3D11_FILL_SOLID;
    rasterizerDesc.CullMode = D3D11_CULL_NONE;
    // The zeroed description would turn depth clipping off; Direct3D 11's default has it on, so
    // only the culling differs from the default.
    rasterizerDesc.DepthClipEnable = 1;
    ComRef<ID3D11RasterizerState> rasterizer;
    device->CreateRasterizerState(&rasterizerDesc, rasterizer.put());
    layer.context->RSSetState(rasterizer.get());
    layer.Draw(state, static_cast<UINT>(d.vertices.size()), d.clear.data());
    // The context is shared by the draws of a test, so the default state is put back before the
    // next one.
    layer.context->RSSetState(nullptr);
    return layer.ReadBackFloats(target.get());
}

// Turns a byte value into the 0 to 1 range of a normalized channel, so that expected colours can
// be written in bytes.
float B(float byte) { return byte / 255.0f; }

struct Case {
    const char* name;
    std::function<void(HardwareDraw&)> setup;
    // Channels compared (the primitive-id pass writes one float on Direct3D).
    int channels = 4;
};

// The base draw of the pixel cases: a textured quad over a 4 x 4 target. A case changes only what
// it is about, so what is set here applies wherever the case does not override it.
HardwareDraw Quad()
{
    HardwareDraw d;
    d.vs = {{"VS_FST", "1"}};
    d.ps = {{"PS_FST", "1"}, {"PS_TFX", "0"}};
    d.vertices = FullQuad(4, 4, {200, 100, 50, 128}, 0x80000000u);
    // The texture: texel (x, y) = (16 x, 16 y, x + 4 y, 200).
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            d.texture.insert(d.texture.end(), {B(16 * x), B(16 * y), B(x + 4 * y), B(200)});
    d.cbPs.WH[0] = d.cbPs.WH[1] = d.cbPs.WH[2] = d.cbPs.WH[3] = 4;
    // Red is the entry's own index, which makes a palette lookup readable from the result. Entry 5
    // is (5, 250, 2) in bytes with alpha 1; the integer division gives entries 4 and 5 the same
    // blue.
    for (int i = 0; i < 256; i++)
        d.palette.insert(d.palette.end(), {B(i), B(255 - i), B(i / 2), 1});
    // The channels differ, so swapped ones are noticed, and they fall on whole bytes: 51, 102, 153
    // and 204.
    d.clear = {0.2f, 0.4f, 0.6f, 0.8f};
    d.storedDepth = 0.25f;
    return d;
}

class D3DHardwareDrawShader : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so a test has its own device, while
    // the cases looped over inside it share that device.
    LayerTestDevice layer;
};

// The table holds no expected colours: the GLSL result is the reference, and a case checks that
// the two texts agree on the same input.
TEST_F(D3DHardwareDrawShader, PixelCasesMatchTheGlslTexts)
{
    // Builds a setup step that sets pixel macros on a draw. An empty list changes nothing, which
    // makes the MODULATE case the plain base draw.
    const auto ps = [](std::initializer_list<std::pair<const char*, int>> list) {
        // The list's array ends with the case's expression: keep a copy.
        std::vector<std::pair<const char*, int>> fields(list);
        return [=](HardwareDraw& d) {
            for (const auto& [name, value] : fields)
                SetMacro(d.ps, name, value);
        };
    };
    // Gives the vertices one common coordinate and switches PS_FST off, so the whole quad samples
    // a single point of the texture.
    const auto st = [](float s, float t) {
        return [=](HardwareDraw& d) {
            SetMacro(d.ps, "PS_FST", 0);
            for (DrawVertex& v : d.vertices) {
                v.st[0] = s;
                v.st[1] = t;
            }
        };
    };
    // Runs a before b, so b sees what a changed and wins where both set the same field.
    const auto both = [](auto a, auto b) {
        return [=](HardwareDraw& d) {
            a(d);
            b(d);
        };
    };
    const Case cases[] = {
        {"MODULATE", ps({})},
        {"DECAL", ps({{"PS_TFX", 1}})},
        {"HIGHLIGHT", ps({{"PS_TFX", 2}})},
        {"HIGHLIGHT2", ps({{"PS_TFX", 3}})},
        {"no texture, tcc 0", ps({{"PS_TFX", 4}, {"PS_TCC", 0}})},
        {"fog", both(ps({{"PS_FOG", 1}}), [](HardwareDraw& d) {
             d.cbPs.FogColor_AREF[1] = 90;
             // The same fog byte on each vertex leaves nothing to interpolate: the factor is
             // 77/255, about 0.3, over the whole quad.
             for (DrawVertex& v : d.vertices)
                 v.fog[0] = 77;
         })},
        {"atst GEQUAL KEEP", both(ps({{"PS_ATST", 2}}), [](HardwareDraw& d) { d.cbPs.FogColor_AREF[3] = 255; })},
        {"afail RGB_ONLY", both(ps({{"PS_ATST", 2}, {"PS_AFAIL", 3}}), [](HardwareDraw& d) { d.cbPs.FogColor_AREF[3] = 255; })},
        {"afail ZB_ONLY", both(ps({{"PS_ATST", 2}, {"PS_AFAIL", 2}}), [](HardwareDraw& d) { d.cbPs.FogColor_AREF[3] = 255; })},
        {"date 5", ps({{"PS_DATE", 5}})},
        {"date 6 rta", ps({{"PS_DATE", 6}, {"PS_RTA_CORRECTION", 1}})},
        {"date 1", ps({{"PS_DATE", 1}}), 1},
        {"scanmsk 3", ps({{"PS_SCANMSK", 3}})},
        {"blend Cs Cd Af Cd", both(ps({{"PS_BLEND_A", 0}, {"PS_BLEND_B", 1}, {"PS_BLEND_C", 2}, {"PS_BLEND_D", 1}}),
                                   [](HardwareDraw& d) { d.cbPs.TA_MaxDepth_Af[3] = 0.5f; })},
        {"blend_mix 2", both(ps({{"PS_BLEND_A", 0}, {"PS_BLEND_B", 2}, {"PS_BLEND_C", 2}, {"PS_BLEND_D", 1},
                                 {"PS_BLEND_MIX", 2}}),
                             [](HardwareDraw& d) { d.cbPs.TA_MaxDepth_Af[3] = 0.75f; })},
        {"16-bit round_inv", both(ps({{"PS_BLEND_A", 0}, {"PS_BLEND_B", 2}, {"PS_BLEND_C", 0}, {"PS_BLEND_D", 2},
                                      {"PS_DST_FMT", 2}, {"PS_ROUND_INV", 1}}),
                                  [](HardwareDraw&) {})},
        {"dither", both(ps({{"PS_DITHER", 2}}), [](HardwareDraw& d) {
             // The offsets run from -3 to 3 and change sign when x and y are swapped: column 3 of
             // row 0 holds 3, column 0 of row 3 holds -3. A transposed matrix therefore gives
             // another picture.
             for (int y = 0; y < 4; y++)
                 for (int x = 0; x < 4; x++)
                     d.cbPs.DitherMatrix[y][x] = static_cast<float>(x - y);
         })},
        {"fbmask", both(ps({{"PS_FBMASK", 1}}), [](HardwareDraw& d) {
             // Each channel gets its own pattern: upper four bits, lower four bits, middle four
             // bits and the full byte. Masks applied to the wrong channel would show.
             const int32_t mask[4] = {0xF0, 0x0F, 0x3C, 0xFF};
             std::copy(mask, mask + 4, d.cbPs.FbMask);
         })},
        {"shuffle", ps({{"PS_SHUFFLE", 1}, {"PS_PROCESS_BA", 1}, {"PS_PROCESS_RG", 2}, {"PS_TFX", 1}})},
        {"REGION_REPEAT", both(both(st(-0.25f, 0.375f), ps({{"PS_WMS", 3}, {"PS_TFX", 1}})),
                               [](HardwareDraw& d) { d.cbPs.MinMax[0] = std::bit_cast<float>(3u); })},
        {"REGION_CLAMP", both(both(st(0.9f, 0.625f), ps({{"PS_WMS", 2}, {"PS_WMT", 2}, {"PS_TFX", 1}})),
                              [](HardwareDraw& d) {
                                  // The range is 0.25 to 0.5 on both axes, and the coordinates 0.9
                                  // and 0.625 lie above it, so this case exercises the upper
                                  // limit.
                                  d.cbPs.MinMax[0] = d.cbPs.MinMax[1] = 0.25f;
                                  d.cbPs.MinMax[2] = d.cbPs.MinMax[3] = 0.5f;
                              })},
        {"region_rect", both(both(st(1.3f, 1.5f), ps({{"PS_REGION_RECT", 1}, {"PS_WMT", 1}, {"PS_TFX", 1}})),
                             [](HardwareDraw& d) { d.cbPs.STRange[2] = d.cbPs.STRange[3] = 3; })},
        {"pal_fmt 3", ps({{"PS_PAL_FMT", 3}, {"PS_TFX", 1}})},
        {"pal_fmt 2", ps({{"PS_PAL_FMT", 2}, {"PS_TFX", 1}})},
        {"aem 24-bit", ps({{"PS_AEM_FMT", 1}, {"PS_AEM", 1}, {"PS_TFX", 1}})},
        {"aem 16-bit", both(ps({{"PS_AEM_FMT", 2}, {"PS_AEM", 1}, {"PS_TFX", 1}}), [](HardwareDraw& d) {
             d.cbPs.TA_MaxDepth_Af[0] = 0.25f;
             d.cbPs.TA_MaxDepth_Af[1] = 0.75f;
         })},
        {"channel green", ps({{"PS_CHANNEL_FETCH", 2}, {"PS_TFX", 1}})},
        {"channel gXbY", both(ps({{"PS_CHANNEL_FETCH", 6}, {"PS_TFX", 1}}), [](HardwareDraw& d) {
             const int32_t shuffle[4] = {0xF0, 4, 0x0F, 4};
             std::copy(shuffle, shuffle + 4, d.cbPs.ChannelShuffle);
         })},
        {"depth_fmt 2", both(ps({{"PS_DEPTH_FMT", 2}, {"PS_TFX", 1}}), [](HardwareDraw& d) {
             d.cbPs.ScaleFactor[0] = 1.0f / 16;
             for (size_t i = 0; i < d.texture.size(); i += 4)
                 d.texture[i] = std::ldexp(static_cast<float>(0x8001 + i * 0x841), -32);
         })},
        {"tex_is_fb", ps({{"PS_TEX_IS_FB", 1}, {"PS_TFX", 1}})},
        {"bilinear", both(ps({{"PS_LTF", 1}, {"PS_TFX", 1}}), [](HardwareDraw& d) {
             // Half a texel of a texture 4 wide is 0.5 / 4 = 0.125; even entries get the negative
             // offset and odd ones the positive.
             for (int i = 0; i < 4; i++)
                 d.cbPs.HalfTexel[i] = i % 2 ? 0.125f : -0.125f;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a new base draw each time, so macros and constants of one case do not reach
        // the next.
        HardwareDraw d = Quad();
        c.setup(d);
        const std::vector<float> hlsl = DrawThroughLayer(layer, d);
        const DrawResult glsl = DrawWithPlainGl([&] { return DrawHardware(d); });
        ASSERT_TRUE(glsl.ok) << glsl.error;
        // Also stops here when DrawThroughLayer returned nothing: 0 values against the 64 of a 4 x
        // 4 picture.
        ASSERT_EQ(hlsl.size(), glsl.colour.size());
        int mismatches = 0;
        // One wrong formula can change the whole picture, so the loop ends after four reported
        // values.
        for (size_t i = 0; i < hlsl.size() && mismatches < 4; i++) {
            if (static_cast<int>(i % 4) >= c.channels)
                continue;
            // Leaves room for rounding in the last float digits only: a byte step is about 0.0039,
            // thousands of times larger.
            if (std::abs(hlsl[i] - glsl.colour[i]) > 1e-6f) {
                ++mismatches;
                ADD_FAILURE() << "pixel " << i / 4 << " channel " << i % 4 << ": " << hlsl[i] * 255 << " (HLSL) != "
                              << glsl.colour[i] * 255 << " (GLSL)";
            }
        }
    }
}

// Kept differences: the HLSL bilinear weight stays below 1, and its
// point_sampler moves the coordinate to the texel centre.
TEST_F(D3DHardwareDrawShader, PointSamplerTakesTheTexelCentre)
{
    HardwareDraw d = Quad();
    SetMacro(d.ps, "PS_TFX", 1);
    SetMacro(d.ps, "PS_FST", 0);
    SetMacro(d.ps, "PS_POINT_SAMPLER", 1);
    // Linear filtering is what gives the test its meaning: a point filter would return texel 1
    // even without the move to the centre.
    d.linear = true;
    // Every pixel samples at x = 1.9 texels: linear filtering would mix
    // texels 1 and 2, the texel centre reads texel 1.
    for (DrawVertex& v : d.vertices) {
        // Texel centres lie at 1.5 and 2.5, so 1.9 would be mixed 60 to 40: red 0.6 * 16 + 0.4 *
        // 32 = 22.4 instead of 16. The t coordinate is the centre of row 0, where green is 0.
        v.st[0] = 1.9f / 4;
        v.st[1] = 0.5f / 4;
    }
    const std::vector<float> px = DrawThroughLayer(layer, d);
    ASSERT_EQ(px.size(), 64u);
    // Checking pixel 0 is enough to represent the quad, since its vertices share one coordinate.
    EXPECT_NEAR(px[0], B(16), 1e-6f);
    EXPECT_NEAR(px[1], B(0), 1e-6f);
}

// Compares the two texts with a low and a high sample count on the draw that AnisotropicDraw
// prepares.
TEST_F(D3DHardwareDrawShader, AnisotropicFilteringMatchesTheGlslText)
{
    for (int samples : {2, 8}) {
        SCOPED_TRACE(samples);
        const HardwareDraw d = AnisotropicDraw(samples, samples == 2 ? 8 : 0);
        const std::vector<float> hlsl = DrawThroughLayer(layer, d);
        const DrawResult glsl = DrawWithPlainGl([&] { return DrawHardware(d); });
        ASSERT_TRUE(glsl.ok) << glsl.error;
        // Unlike the pixel cases this allows no tolerance: the values must be equal. Comparing
        // whole vectors also covers their length, so an empty result fails.
        EXPECT_EQ(hlsl, glsl.colour);
    }
}

// The other kept difference: the two HLE depth reads take the pixel itself
// on Direct3D, the pixel plus the channel offset on OpenGL.
TEST_F(D3DHardwareDrawShader, HleDepthReadsTakeThePixel)
{
    HardwareDraw d = Quad();
    SetMacro(d.ps, "PS_TFX", 1);
    SetMacro(d.ps, "PS_DEPTH_FMT", 1);
    SetMacro(d.ps, "PS_TALES_OF_ABYSS_HLE", 1);
    // Texel i holds (i << 8) | 0x34: the palette entry is the texel's number.
    for (int i = 0; i < 16; i++)
        d.texture[i * 4] = std::ldexp(static_cast<float>(i << 8 | 0x34), -32);
    // Different offsets for x and y reveal swapped axes: pixel (1, 1) moves to (2, 3), texel 2 + 4
    // * 3 = 14, while swapped offsets would reach (3, 2), texel 11.
    d.cbPs.ChannelShuffleOffset[0] = 1;
    d.cbPs.ChannelShuffleOffset[1] = 2;
    const std::vector<float> hlsl = DrawThroughLayer(layer, d);
    const DrawResult glsl = DrawWithPlainGl([&] { return DrawHardware(d); });
    ASSERT_TRUE(glsl.ok) << glsl.error;
    ASSERT_EQ(hlsl.size(), 64u);
    // Pixel (1, 1): texel 5 on Direct3D, texel (2, 3) = 14 on OpenGL.
    EXPECT_FLOAT_EQ(hlsl[5 * 4], B(5));
    // Red of a palette entry is its index over 255, so the expected value names the texel that was
    // read.
    EXPECT_FLOAT_EQ(glsl.pixel(1, 1, 4)[0], B(14));
}

} // namespace
