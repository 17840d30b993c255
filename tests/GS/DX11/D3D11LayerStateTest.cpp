// The layer's fixed-function state, index buffers, structured buffers,
// unordered access, queries, region copies and swap chains, each proven by a
// small draw or copy read back.
#include "D3D11LayerScript.h"
#include "D3DShaderCompiler.h"
#include "D3DTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Width and height of the targets. Pixel (x, y) is at index y * kSize + x in what Pixels returns.
constexpr UINT kSize = 8;
// R8G8B8A8 bytes read as little-endian words: red is the lowest byte and alpha the highest, so
// opaque red is 0xFF0000FF.
constexpr uint32_t kRedPixel = 0xFF0000FFu, kGreenPixel = 0xFF00FF00u, kBluePixel = 0xFFFF0000u;

// One source for the tests, varied by macros. Colour goes to target 0 and Second to target 1,
// which doubles as the second blend source when a single target is bound. STRUCTURED takes the
// colour from a buffer indexed by vertex, and UAV also stores it in an image. The image sits at u1
// because pixel shader outputs and unordered access views share slots, and slot 0 is the render
// target.
constexpr char kStateShaders[] = R"(
cbuffer cb0 : register(b0) { float4 Colour; float4 Second; };
struct VS_OUTPUT { float4 p : SV_Position; float4 c : COLOR0; };
#ifdef STRUCTURED
StructuredBuffer<float4> Colours : register(t0);
#endif
VS_OUTPUT vs_main(float3 pos : POSITION, uint id : SV_VertexID)
{
    VS_OUTPUT output;
    output.p = float4(pos, 1.0f);
#ifdef STRUCTURED
    output.c = Colours[id];
#else
    output.c = float4(0, 0, 0, 0);
#endif
    return output;
}
struct PS_OUTPUT { float4 c0 : SV_Target0; float4 c1 : SV_Target1; };
#ifdef UAV
RWTexture2D<float4> Image : register(u1);
#endif
PS_OUTPUT ps_main(VS_OUTPUT input)
{
    PS_OUTPUT output;
#ifdef STRUCTURED
    output.c0 = input.c;
#else
    output.c0 = Colour;
#endif
    output.c1 = Second;
#ifdef UAV
    Image[uint2(input.p.xy)] = Colour;
#endif
    return output;
}
)";

struct Position {
    float x, y, z;
};

// A quad over [left, right] x [bottom, top] of clip space at depth z.
std::vector<Position> Quad(float left, float top, float right, float bottom, float z)
{
    // Top left, top right, bottom left, bottom right: as a strip this gives two clockwise
    // triangles, which D3D11's default rasterizer state treats as front faces and does not cull.
    return {{left, top, z}, {right, top, z}, {left, bottom, z}, {right, bottom, z}};
}

// SetUp leaves a cleared target, a constant buffer and the plain shaders. A test then sets the
// state it is about, calls Colours and Draw, and reads back with Pixels. Draw leaves the blend,
// depth-stencil and rasterizer states and the scissor alone, so what a test set before it applies
// to the draw.
class LayerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script is reached through a global function, so it is reset before and after each
        // test; otherwise a failure or window size scripted by one test would reach the next.
        ResetLayerScript();
        target = layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM,
                               D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ASSERT_EQ(layer.device->CreateRenderTargetView(target.get(), nullptr, rtv.put()), S_OK);
        const float black[4] = {0, 0, 0, 0};
        layer.context->ClearRenderTargetView(rtv.get(), black);
        // 32 bytes hold the shader's two float4 values, Colour and then Second.
        const D3D11_BUFFER_DESC cb = {32, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        ASSERT_EQ(layer.device->CreateBuffer(&cb, nullptr, constants.put()), S_OK);
        Shaders({});
    }
    void TearDown() override { ResetLayerScript(); }

    // Compiles both stages with the same macros and replaces the shaders the next Draw binds.
    // SetUp calls it with none, and a test that needs a variant calls it again.
    void Shaders(std::vector<D3D_SHADER_MACRO> macros)
    {
        // The macro list has to end with a null entry, which tells the compiler where to stop.
        macros.push_back({nullptr, nullptr});
        const auto vsBlob = CompileHlsl(D3DShaderType::Vertex, 0x50, false, kStateShaders, macros.data(), "vs_main");
        const auto psBlob = CompileHlsl(D3DShaderType::Pixel, 0x50, false, kStateShaders, macros.data(), "ps_main");
        ASSERT_TRUE(vsBlob && psBlob);
        ASSERT_EQ(layer.device->CreateVertexShader(vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), nullptr,
                                                   vs.put()),
                  S_OK);
        ASSERT_EQ(layer.device->CreatePixelShader(psBlob->GetBufferPointer(), psBlob->GetBufferSize(), nullptr,
                                                  ps.put()),
                  S_OK);
        const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                                                  D3D11_INPUT_PER_VERTEX_DATA, 0};
        // Three floats through a four-float format's first three.
        D3D11_INPUT_ELEMENT_DESC three = element;
        three.Format = DXGI_FORMAT_R32G32_FLOAT;
        (void)three;
        // The layout is made again with the shaders because it is checked against the vertex
        // shader's input signature.
        ASSERT_EQ(layer.device->CreateInputLayout(&element, 1, vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(),
                                                  inputLayout.put()),
                  S_OK);
    }

    // Replaces the whole constant buffer. Without a second colour the last 16 bytes are zero, so
    // nothing remains from an earlier call.
    void Colours(const float first[4], const float second[4] = nullptr)
    {
        float block[8] = {};
        std::memcpy(block, first, 16);
        if (second)
            std::memcpy(block + 4, second, 16);
        layer.context->UpdateSubresource(constants.get(), 0, nullptr, block, 0, 0);
    }

    // Binds everything and draws the vertices as a strip (or indexed).
    void Draw(const std::vector<Position>& quad, ID3D11DepthStencilView* depth = nullptr,
              const std::vector<uint16_t>* indices = nullptr, INT baseVertex = 0,
              ID3D11RenderTargetView* second = nullptr)
    {
        // Four floats a vertex: the layout reads POSITION as float4.
        std::vector<float> data;
        // Adds w = 1 to each position, giving 16 bytes a vertex to match the stride below; a quad
        // takes 64 bytes.
        for (const Position& p : quad)
            data.insert(data.end(), {p.x, p.y, p.z, 1.0f});
        const D3D11_BUFFER_DESC vb = {static_cast<UINT>(data.size() * 4), D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial = {data.data(), 0, 0};
        ComRef<ID3D11Buffer> vertices;
        ASSERT_EQ(layer.device->CreateBuffer(&vb, &initial, vertices.put()), S_OK);
        ID3D11DeviceContext* c = layer.context.get();
        ID3D11RenderTargetView* views[] = {rtv.get(), second};
        // Bound anew on each call: one target unless a second view is given, and no depth buffer
        // when depth is null.
        c->OMSetRenderTargets(second ? 2 : 1, views, depth);
        const D3D11_VIEWPORT viewport = {0, 0, kSize, kSize, 0, 1};
        c->RSSetViewports(1, &viewport);
        c->IASetInputLayout(inputLayout.get());
        ID3D11Buffer* buffers[] = {vertices.get()};
        const UINT stride = 16, offset = 0;
        c->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
        c->VSSetShader(vs.get(), nullptr, 0);
        c->PSSetShader(ps.get(), nullptr, 0);
        ID3D11Buffer* cbs[] = {constants.get()};
        c->PSSetConstantBuffers(0, 1, cbs);
        // Indexed draws are triangle lists, so a quad needs six indices; the other path draws its
        // four vertices as a strip. baseVertex is added to each index and has no effect without
        // indices.
        if (indices) {
            const D3D11_BUFFER_DESC ib = {static_cast<UINT>(indices->size() * 2), D3D11_USAGE_DEFAULT,
                                          D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
            const D3D11_SUBRESOURCE_DATA indexData = {indices->data(), 0, 0};
            ComRef<ID3D11Buffer> indexBuffer;
            ASSERT_EQ(layer.device->CreateBuffer(&ib, &indexData, indexBuffer.put()), S_OK);
            c->IASetIndexBuffer(indexBuffer.get(), DXGI_FORMAT_R16_UINT, 0);
            c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            c->DrawIndexed(static_cast<UINT>(indices->size()), 0, baseVertex);
        } else {
            c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
            c->Draw(static_cast<UINT>(quad.size()), 0);
        }
    }

    // Reads the given texture, or the fixture's target when it is null, as one word per pixel.
    std::vector<uint32_t> Pixels(ID3D11Texture2D* texture = nullptr)
    {
        const std::vector<uint8_t> bytes = layer.ReadBack(texture ? texture : target.get());
        std::vector<uint32_t> pixels(bytes.size() / 4);
        std::memcpy(pixels.data(), bytes.data(), bytes.size());
        return pixels;
    }

    // Two views of one texture: the writable one clears it, and the read-only one lets a draw test
    // against it without changing it.
    struct Depth {
        ComRef<ID3D11Texture2D> texture;
        ComRef<ID3D11DepthStencilView> view;
        ComRef<ID3D11DepthStencilView> readOnly;
    };
    Depth MakeDepth(float clear, uint8_t stencil = 0)
    {
        Depth d;
        // Typeless, so that one texture can serve both as a depth-stencil target and as a shader
        // resource under typed views.
        d.texture = layer.Texture(kSize, kSize, DXGI_FORMAT_R32G8X24_TYPELESS,
                                  D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
        D3D11_DEPTH_STENCIL_VIEW_DESC desc = {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {0}};
        EXPECT_EQ(layer.device->CreateDepthStencilView(d.texture.get(), &desc, d.view.put()), S_OK);
        // The flag covers depth alone; stencil stays writable through this view too.
        desc.Flags = D3D11_DSV_READ_ONLY_DEPTH;
        EXPECT_EQ(layer.device->CreateDepthStencilView(d.texture.get(), &desc, d.readOnly.put()), S_OK);
        layer.context->ClearDepthStencilView(d.view.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, clear, stencil);
        return d;
    }
    float DepthAt(ID3D11Texture2D* texture, UINT x, UINT y)
    {
        const std::vector<uint8_t> bytes = layer.ReadBack(texture);
        float value = 0;
        // A texel takes 8 bytes, the depth float first and the stencil after it. For (1, 1) the
        // float starts at byte (8 + 1) * 8 = 72.
        std::memcpy(&value, &bytes[(y * kSize + x) * 8], 4);
        return value;
    }

    // Declared first so that it is destroyed last, after the references below have released their
    // objects.
    LayerTestDevice layer;
    ComRef<ID3D11Texture2D> target;
    ComRef<ID3D11RenderTargetView> rtv;
    ComRef<ID3D11Buffer> constants;
    ComRef<ID3D11VertexShader> vs;
    ComRef<ID3D11PixelShader> ps;
    ComRef<ID3D11InputLayout> inputLayout;
};

const float kRed[4] = {1, 0, 0, 1}, kGreen[4] = {0, 1, 0, 1}, kBlue[4] = {0, 0, 1, 1};

TEST_F(LayerStateTest, DepthTestsWritesAndClamps)
{
    const D3D11_DEPTH_STENCILOP_DESC keep = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                             D3D11_COMPARISON_ALWAYS};
    // Depth test on, writes on, nearer wins. Stencil is off, so the keep operations are just there
    // to fill the description.
    const D3D11_DEPTH_STENCIL_DESC less = {1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, 0, 0xFF, 0xFF,
                                           keep, keep};
    ComRef<ID3D11DepthStencilState> state;
    ASSERT_EQ(layer.device->CreateDepthStencilState(&less, state.put()), S_OK);
    ComRef<ID3D11RasterizerState> noClip;
    // The seventh field, DepthClipEnable, is 0: geometry outside the depth range is clamped to the
    // viewport's range instead of being clipped.
    const D3D11_RASTERIZER_DESC clampDesc = {D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(layer.device->CreateRasterizerState(&clampDesc, noClip.put()), S_OK);
    struct Case {
        const char* name;
        float z;
        bool readOnly;
        bool clamp;
        uint32_t colour;
        float depth;
    };
    // Each case starts from depth 0.5. At 0.25 the draw passes and stores 0.25 unless the view is
    // read-only; 0.75 fails. At -0.5 the quad is clipped away, or with clipping off is clamped to
    // 0, which passes and is stored. A colour of 0 means the target kept its clear.
    const Case cases[] = {
        {"nearer passes and writes", 0.25f, false, false, kRedPixel, 0.25f},
        {"farther fails", 0.75f, false, false, 0, 0.5f},
        {"read-only view keeps depth", 0.25f, true, false, kRedPixel, 0.5f},
        {"behind the near plane clipped", -0.5f, false, false, 0, 0.5f},
        {"depth clip off clamps to 0", -0.5f, false, true, kRedPixel, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float black[4] = {0, 0, 0, 0};
        layer.context->ClearRenderTargetView(rtv.get(), black);
        // A new depth buffer and a cleared target for each case, so no result depends on the case
        // before it.
        Depth depth = MakeDepth(0.5f);
        layer.context->OMSetDepthStencilState(state.get(), 0);
        // Null selects the default rasterizer state, which has depth clipping on.
        layer.context->RSSetState(c.clamp ? noClip.get() : nullptr);
        Colours(kRed);
        Draw(Quad(-1, 1, 1, -1, c.z), c.readOnly ? depth.readOnly.get() : depth.view.get());
        // Index 9 is pixel (1, 1), the texel whose depth is read on the next line.
        EXPECT_EQ(Pixels()[9], c.colour);
        EXPECT_EQ(DepthAt(depth.texture.get(), 1, 1), c.depth);
        layer.context->RSSetState(nullptr);
    }
}

TEST_F(LayerStateTest, StencilReplacesThenSelects)
{
    // The fields are stencil fail, depth fail, pass and comparison. This one compares ALWAYS and
    // so writes the reference value wherever the quad covers.
    const D3D11_DEPTH_STENCILOP_DESC replace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE,
                                                D3D11_COMPARISON_ALWAYS};
    const D3D11_DEPTH_STENCILOP_DESC equal = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                              D3D11_COMPARISON_EQUAL};
    // Depth testing is off in both states, so the stencil alone decides which pixels the second
    // draw reaches.
    const D3D11_DEPTH_STENCIL_DESC write = {0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, 1, 0xFF, 0xFF,
                                            replace, replace};
    const D3D11_DEPTH_STENCIL_DESC test = {0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, 1, 0xFF, 0xFF,
                                           equal, equal};
    ComRef<ID3D11DepthStencilState> writeState, testState;
    ASSERT_EQ(layer.device->CreateDepthStencilState(&write, writeState.put()), S_OK);
    ASSERT_EQ(layer.device->CreateDepthStencilState(&test, testState.put()), S_OK);
    Depth depth = MakeDepth(1.0f, 0);
    // The left half gets stencil 1; only it takes the second draw.
    layer.context->OMSetDepthStencilState(writeState.get(), 1);
    Colours(kRed);
    // Clip x from -1 to 0 covers pixel columns 0 to 3.
    Draw(Quad(-1, 1, 0, -1, 0.5f), depth.view.get());
    layer.context->OMSetDepthStencilState(testState.get(), 1);
    Colours(kGreen);
    // This quad covers the whole target but passes only where the stencil equals the reference 1.
    Draw(Quad(-1, 1, 1, -1, 0.5f), depth.view.get());
    const std::vector<uint32_t> pixels = Pixels();
    // Green on the left shows that the second draw passed there. At the right end neither draw
    // landed, so the clear from SetUp remains.
    EXPECT_EQ(pixels[0], kGreenPixel);
    EXPECT_EQ(pixels[kSize - 1], 0u);
}

TEST_F(LayerStateTest, BlendStatesIncludingDualSource)
{
    struct Case {
        const char* name;
        D3D11_RENDER_TARGET_BLEND_DESC blend;
        float colour[4], second[4];
        uint32_t expected;
    };
    // Worked over opaque blue. The mask lets red alone through, giving 0xFFFF00FF. Source alpha
    // 0.5 halves both red and blue, and the alpha factors ONE and ZERO store 0.5, so three
    // channels are 0x80. In the last case the second source's blue of 0.5 scales the target's blue
    // to 0x80 while red is added in full.
    const Case cases[] = {
        {"write mask red only",
         {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
          D3D11_BLEND_OP_ADD, 0x1},
         {1, 1, 1, 1}, {0, 0, 0, 0}, 0x000000FFu | (kBluePixel & 0xFFFFFF00u)},
        {"source alpha over blue",
         {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
          D3D11_BLEND_OP_ADD, 0xF},
         {1, 0, 0, 0.5f}, {0, 0, 0, 0}, 0x80800080u},
        {"second source scales the target",
         {1, D3D11_BLEND_ONE, D3D11_BLEND_SRC1_COLOR, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
          D3D11_BLEND_OP_ADD, 0xF},
         {1, 0, 0, 1}, {0, 0, 0.5f, 0}, 0xFF8000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float blue[4] = {0, 0, 1, 1};
        // Cleared to blue rather than black, so that the target's share of each blend shows in the
        // result.
        layer.context->ClearRenderTargetView(rtv.get(), blue);
        D3D11_BLEND_DESC desc = {};
        desc.RenderTarget[0] = c.blend;
        ComRef<ID3D11BlendState> state;
        ASSERT_EQ(layer.device->CreateBlendState(&desc, state.put()), S_OK);
        layer.context->OMSetBlendState(state.get(), nullptr, 0xFFFFFFFFu);
        Colours(c.colour, c.second);
        Draw(Quad(-1, 1, 1, -1, 0.5f));
        const uint32_t got = Pixels()[0];
        for (int channel = 0; channel < 4; channel++) {
            const int a = static_cast<int>((got >> (channel * 8)) & 0xFF);
            const int b = static_cast<int>((c.expected >> (channel * 8)) & 0xFF);
            // One step of tolerance, since 0.5 * 255 = 127.5 may be stored as 127 or 128.
            EXPECT_LE(std::abs(a - b), 1) << "channel " << channel << std::hex << " got " << got;
        }
    }
    layer.context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
}

// A draw to two targets after a second-source blend: D3D11 ignores the
// factors of a target whose blending is off, GL refused the draw while the
// old factors stayed (an AA1 draw writing its depth copy as the second
// target lost every pixel after one that blended by the second source).
TEST_F(LayerStateTest, TwoTargetsAfterASecondSourceBlend)
{
    D3D11_BLEND_DESC desc = {};
    desc.RenderTarget[0] = {1, D3D11_BLEND_ONE, D3D11_BLEND_SRC1_COLOR, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                            D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0xF};
    ComRef<ID3D11BlendState> dual;
    ASSERT_EQ(layer.device->CreateBlendState(&desc, dual.put()), S_OK);
    layer.context->OMSetBlendState(dual.get(), nullptr, 0xFFFFFFFFu);
    Colours(kRed, kGreen);
    Draw(Quad(-1, 1, 1, -1, 0.5f));
    // Red plus black times the second source is red. Asserted so that the second half runs only
    // after a dual-source draw that really worked.
    ASSERT_EQ(Pixels()[0], kRedPixel);

    const ComRef<ID3D11Texture2D> other =
        layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    ComRef<ID3D11RenderTargetView> otherView;
    ASSERT_EQ(layer.device->CreateRenderTargetView(other.get(), nullptr, otherView.put()), S_OK);
    // Null turns blending off, so both targets take their shader outputs unchanged.
    layer.context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    Colours(kBlue, kGreen);
    // With a second view bound, the shader's Second output becomes an ordinary colour for it
    // instead of a blend factor.
    Draw(Quad(-1, 1, 1, -1, 0.5f), nullptr, nullptr, 0, otherView.get());
    EXPECT_EQ(Pixels()[0], kBluePixel);
    EXPECT_EQ(Pixels(other.get())[0], kGreenPixel);
}

TEST_F(LayerStateTest, ScissorCountsRowsFromTheTop)
{
    // Here DepthClipEnable and ScissorEnable are both 1; without the latter the rectangle below
    // would be ignored.
    const D3D11_RASTERIZER_DESC desc = {D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 1, 0, 0};
    ComRef<ID3D11RasterizerState> state;
    ASSERT_EQ(layer.device->CreateRasterizerState(&desc, state.put()), S_OK);
    layer.context->RSSetState(state.get());
    // Left, top, right, bottom: columns 0 to 3 of the top two rows. A rectangle counted from the
    // bottom would colour rows 6 and 7 and fail the loop below.
    const D3D11_RECT rect = {0, 0, 4, 2};
    layer.context->RSSetScissorRects(1, &rect);
    Colours(kRed);
    Draw(Quad(-1, 1, 1, -1, 0.5f));
    const std::vector<uint32_t> pixels = Pixels();
    for (UINT y = 0; y < kSize; y++)
        for (UINT x = 0; x < kSize; x++)
            ASSERT_EQ(pixels[y * kSize + x], x < 4 && y < 2 ? kRedPixel : 0u) << x << "," << y;
}

TEST_F(LayerStateTest, IndexedDrawsWithABaseVertex)
{
    // Vertices 0-3 lie off the target; 4-7 cover the top half.
    std::vector<Position> vertices = Quad(2, 3, 3, 2, 0.5f);
    const std::vector<Position> top = Quad(-1, 1, 1, 0, 0.5f);
    vertices.insert(vertices.end(), top.begin(), top.end());
    // The same two clockwise triangles that the strip form makes, written out for a triangle list.
    const std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2};
    Colours(kBlue);
    // Base vertex 4 turns indices 0-3 into vertices 4-7. Were it ignored, the quad off the target
    // would be drawn and pixel 0 would stay 0.
    Draw(vertices, nullptr, &indices, 4);
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(pixels[0], kBluePixel);
    // First pixel of the bottom row, outside the top half that the quad covers.
    EXPECT_EQ(pixels[kSize * (kSize - 1)], 0u);
}

TEST_F(LayerStateTest, VertexShadersReadStructuredBuffers)
{
    Shaders({{"STRUCTURED", "1"}});
    // Two leading elements the view skips.
    const float colours[6][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    const D3D11_BUFFER_DESC desc = {sizeof(colours), D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
                                    D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16};
    const D3D11_SUBRESOURCE_DATA initial = {colours, 0, 0};
    ComRef<ID3D11Buffer> buffer;
    ASSERT_EQ(layer.device->CreateBuffer(&desc, &initial, buffer.put()), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    // First element 2, count 4: vertex ids 0-3 read elements 2-5, which are green. If the offset
    // were lost, vertices 0 and 1 would read zeros and the top left pixel would not be green.
    view.Buffer = {2, 4};
    ComRef<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(layer.device->CreateShaderResourceView(buffer.get(), &view, srv.put()), S_OK);
    // Elements 4 to 7 of a buffer that has six: a view reaching past the end must be refused.
    view.Buffer = {4, 4};
    ComRef<ID3D11ShaderResourceView> outside;
    EXPECT_EQ(layer.device->CreateShaderResourceView(buffer.get(), &view, outside.put()), E_INVALIDARG);
    ID3D11ShaderResourceView* views[] = {srv.get()};
    layer.context->VSSetShaderResources(0, 1, views);
    Draw(Quad(-1, 1, 1, -1, 0.5f));
    EXPECT_EQ(Pixels()[0], kGreenPixel);
}

TEST_F(LayerStateTest, PixelShadersStoreIntoUnorderedAccessViews)
{
    auto image = layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM,
                               D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE);
    auto plain = layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ComRef<ID3D11UnorderedAccessView> uav;
    EXPECT_EQ(layer.device->CreateUnorderedAccessView(image.get(), nullptr, uav.put()), S_OK);
    // This texture was created without the unordered access bind flag, so a view of it must be
    // refused.
    EXPECT_EQ(layer.device->CreateUnorderedAccessView(plain.get(), nullptr, uav.put()), E_INVALIDARG);
    // A pixel shader storing to u1 with the view bound there.
    Shaders({{"UAV", "1"}});
    // Made again because the refused call above was handed the same reference to fill.
    ASSERT_EQ(layer.device->CreateUnorderedAccessView(image.get(), nullptr, uav.put()), S_OK);
    ID3D11RenderTargetView* views[] = {rtv.get()};
    ID3D11UnorderedAccessView* uavs[] = {uav.get()};
    Colours(kBlue);
    // This first draw has no image bound; it serves to set up the shaders, vertices, constants and
    // viewport that the direct draw below reuses. The target is then cleared, so the red, green
    // and blue found later come from that second draw.
    Draw(Quad(-1, 1, 1, -1, 0.5f));
    const float black[4] = {0, 0, 0, 0};
    layer.context->ClearRenderTargetView(rtv.get(), black);
    // One render target in slot 0 and one unordered access view from slot 1 on, matching u1 in the
    // shader.
    layer.context->OMSetRenderTargetsAndUnorderedAccessViews(1, views, nullptr, 1, 1, uavs, nullptr);
    // Culling off, as the device draws: llvmpipe drops fragment-shader
    // image stores while face culling is enabled.
    const D3D11_RASTERIZER_DESC noCull = {D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ComRef<ID3D11RasterizerState> state;
    ASSERT_EQ(layer.device->CreateRasterizerState(&noCull, state.put()), S_OK);
    layer.context->RSSetState(state.get());
    layer.context->Draw(4, 0);
    // Pixel (5, 3) must be blue in both: the target shows that the draw ran, and the image that
    // the shader's store arrived.
    EXPECT_EQ(Pixels()[kSize * 3 + 5], kBluePixel);
    EXPECT_EQ(Pixels(image.get())[kSize * 3 + 5], kBluePixel);
}

TEST_F(LayerStateTest, QueriesAnswer)
{
    ComRef<ID3D11Query> disjoint, start, end, event;
    D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    ASSERT_EQ(layer.device->CreateQuery(&desc, disjoint.put()), S_OK);
    desc.Query = D3D11_QUERY_TIMESTAMP;
    ASSERT_EQ(layer.device->CreateQuery(&desc, start.put()), S_OK);
    ASSERT_EQ(layer.device->CreateQuery(&desc, end.put()), S_OK);
    desc.Query = D3D11_QUERY_EVENT;
    ASSERT_EQ(layer.device->CreateQuery(&desc, event.put()), S_OK);
    // Statistics with GL 4.6 or GL_ARB_pipeline_statistics_query (llvmpipe's
    // 4.5 has it).
    desc.Query = D3D11_QUERY_PIPELINE_STATISTICS;
    ComRef<ID3D11Query> statistics;
    ASSERT_EQ(layer.device->CreateQuery(&desc, statistics.put()), S_OK);
    // The disjoint query brackets both timestamps, since it tells whether they can be compared.
    // Timestamp and event queries take End alone.
    layer.context->Begin(disjoint.get());
    layer.context->End(start.get());
    layer.context->Begin(statistics.get());
    Colours(kRed);
    Draw(Quad(-1, 1, 1, -1, 0.5f));
    layer.context->End(statistics.get());
    layer.context->End(end.get());
    layer.context->End(disjoint.get());
    layer.context->End(event.get());
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT frequency = {};
    EXPECT_EQ(layer.context->GetData(disjoint.get(), &frequency, sizeof(frequency), 0), S_OK);
    // A frequency of 1000000000 means that timestamps count nanoseconds.
    EXPECT_EQ(frequency.Frequency, 1000000000u);
    EXPECT_FALSE(frequency.Disjoint);
    UINT64 a = 0, b = 0;
    BOOL done = 0;
    // GetData returns something other than S_OK until the result is ready, so the later timestamp
    // is polled. The earlier one is then expected at once.
    while (layer.context->GetData(end.get(), &b, sizeof(b), 0) != S_OK) {
    }
    EXPECT_EQ(layer.context->GetData(start.get(), &a, sizeof(a), 0), S_OK);
    EXPECT_LE(a, b);
    while (layer.context->GetData(event.get(), &done, sizeof(done), 0) != S_OK) {
    }
    EXPECT_TRUE(done);
    D3D11_QUERY_DATA_PIPELINE_STATISTICS counted = {};
    ASSERT_EQ(layer.context->GetData(statistics.get(), &counted, sizeof(counted), 0), S_OK);
    // Lower bounds rather than exact counts, because an implementation may run a shader more often
    // than the vertices or covered pixels need.
    EXPECT_GE(counted.VSInvocations, 4u);              // the quad's corners
    EXPECT_GE(counted.PSInvocations, kSize * kSize);  // every pixel of the target
}

TEST_F(LayerStateTest, RegionCopiesIntoTexturesAndStagingTextures)
{
    std::vector<uint32_t> source(kSize * kSize);
    // Each pixel carries its own index in the low bits, so a copy from or to a wrong place shows
    // up as a wrong value.
    for (UINT i = 0; i < source.size(); i++)
        source[i] = 0xFF000000u | i;
    auto from = layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE,
                              D3D11_USAGE_DEFAULT, source.data(), kSize * 4);
    // Left 2, top 1, front 0, right 5, bottom 3, back 1, with the far edges excluded: a region 3
    // wide and 2 high.
    const D3D11_BOX box = {2, 1, 0, 5, 3, 1};
    auto staging = layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D11_USAGE_STAGING);
    // Lands on columns 4 to 6 of rows 5 and 6. Source pixel (2, 1), index 10, goes to (4, 5),
    // index 44.
    layer.context->CopySubresourceRegion(staging.get(), 0, 4, 5, 0, from.get(), 0, &box);
    layer.context->CopySubresourceRegion(target.get(), 0, 4, 5, 0, from.get(), 0, &box);
    // A region that would fall outside the destination copies nothing.
    layer.context->CopySubresourceRegion(target.get(), 0, 6, 0, 0, from.get(), 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(layer.context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    std::vector<uint32_t> staged(kSize * kSize);
    std::memcpy(staged.data(), mapped.pData, staged.size() * 4);
    layer.context->Unmap(staging.get(), 0);
    const std::vector<uint32_t> copied = Pixels();
    for (UINT y = 0; y < 2; y++)
        for (UINT x = 0; x < 3; x++) {
            const uint32_t expected = source[(1 + y) * kSize + 2 + x];
            EXPECT_EQ(staged[(5 + y) * kSize + 4 + x], expected);
            EXPECT_EQ(copied[(5 + y) * kSize + 4 + x], expected);
        }
    // Pixel (6, 0) is where the refused copy would have started, so 0 shows that not even the part
    // that fits was copied.
    EXPECT_EQ(copied[6], 0u);
}

TEST_F(LayerStateTest, SwapChainsPresentTheirBackBuffer)
{
    ComRef<IDXGIFactory5> factory;
    ASSERT_EQ(CreateDXGIFactory2(0, IID_PPV_ARGS(factory.put())), S_OK);
    // Set before the window and the chain are made, since the chain asks for size 0 by 0 and so
    // takes its size from the window's client area.
    LayerScript().headlessClientRect = {0, 0, 4, 2};
    HWND window = LayerCreateX11Window(nullptr, 0);
    DXGI_SWAP_CHAIN_DESC1 desc = {0, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, {1, 0}, DXGI_USAGE_RENDER_TARGET_OUTPUT, 2,
                                  DXGI_SCALING_STRETCH, DXGI_SWAP_EFFECT_FLIP_DISCARD, DXGI_ALPHA_MODE_UNSPECIFIED, 0};
    ComRef<IDXGISwapChain1> chain;
    ASSERT_EQ(factory->CreateSwapChainForHwnd(layer.device.get(), window, &desc, nullptr, nullptr, chain.put()), S_OK);
    ComRef<ID3D11Texture2D> buffer;
    ASSERT_EQ(chain->GetBuffer(0, IID_PPV_ARGS(buffer.put())), S_OK);
    ComRef<ID3D11RenderTargetView> view;
    ASSERT_EQ(layer.device->CreateRenderTargetView(buffer.get(), nullptr, view.put()), S_OK);
    const float red[4] = {1, 0, 0, 1};
    layer.context->ClearRenderTargetView(view.get(), red);
    ASSERT_EQ(chain->Present(1, 0), S_OK);
    EXPECT_EQ(LayerScript().lastPresentedWidth, 4u);
    // An all-zero image of 32 bytes is compared with an empty one and fails; other content is
    // compared with itself here and checked against real values below.
    EXPECT_EQ(LayerScript().lastPresentedPixels, std::vector<uint8_t>(4 * 2 * 4, 0) == LayerScript().lastPresentedPixels
                                                     ? std::vector<uint8_t>{}
                                                     : LayerScript().lastPresentedPixels);
    // Eight opaque red pixels as R, G, B, A bytes: the 4 by 2 image that the clear left in the
    // back buffer.
    const std::vector<uint8_t> expected = [] {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 8; i++)
            bytes.insert(bytes.end(), {0xFF, 0, 0, 0xFF});
        return bytes;
    }();
    EXPECT_EQ(LayerScript().lastPresentedPixels, expected);
    // Exclusive fullscreen is not available; a lost device is reported.
    EXPECT_EQ(chain->SetFullscreenState(1, nullptr), DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
    // Makes the next Present report failure, which the chain must pass on as a removed device.
    LayerScript().failing = {"IDXGISwapChain::Present"};
    EXPECT_EQ(chain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
    // The view goes before its buffer and the buffer before its chain, and the window is destroyed
    // once the chain that presents to it has been released.
    view.reset();
    buffer.reset();
    chain.reset();
    LayerDestroyWindow(window);
}

} // namespace
