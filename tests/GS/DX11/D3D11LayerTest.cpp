/*
 * Checks a D3D11 implementation that runs beside OpenGL by creating resources, drawing, and
 * comparing the bytes that come back. Known patterns go in through initial data or
 * UpdateSubresource and come out through ReadBack, which is compared byte for byte with no
 * tolerance. One group of helpers draws the same quad twice, through the D3D11 interfaces with
 * HLSL and through plain GL calls with GLSL, and the two images must be identical. The failure
 * test steers calls through the shared LayerScript state, which the fixture resets around each
 * test so that scripted failures do not leak into the next one.
 */
#include "D3D11LayerScript.h"
#include "D3DShaderCompiler.h"
#include "D3DTestDevice.h"
#include "D3DTestShaders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Layout of one vertex in the buffer: position at byte 0, colour at 8, texture coordinates at 12,
// 20 bytes in all. The input element list in the textured quad test relies on this order, and the
// stride comes from sizeof, so a new or moved field needs a matching element.
struct Vertex {
    float x, y;
    uint32_t colour;
    float u, v;
};

// A pattern the format keeps bit for bit: floats and depths in [0, 1],
// the unused bits of the depth-stencil word zero.
std::vector<uint8_t> Pattern(DXGI_FORMAT format, size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    // 37 is odd, so the byte sequence runs through all 256 values before it repeats. That makes
    // shifted or swapped bytes and rows show up in a comparison.
    for (size_t i = 0; i < bytes; i++)
        data[i] = static_cast<uint8_t>(i * 37 + 11);
    // Arbitrary bytes could form NaNs or depths outside [0, 1], which a conversion or clamp may
    // change, so these two formats get real float values instead.
    if (format == DXGI_FORMAT_R32_FLOAT || format == DXGI_FORMAT_R32G8X24_TYPELESS) {
        const size_t step = format == DXGI_FORMAT_R32_FLOAT ? 4 : 8;
        // n counts pixels while at counts bytes. For the 8-byte format, pixel 5 sits at byte 40
        // and holds depth 5/97 followed by a word with stencil 5. The values stay below 1 because
        // n wraps at 97.
        for (size_t at = 0, n = 0; at < bytes; at += step, n++) {
            const float value = static_cast<float>(n % 97) / 97.0f;
            std::memcpy(&data[at], &value, 4);
            if (step == 8) {
                // The stencil takes the low 8 bits of the second word. The upper 24 bits carry no
                // data, so they must be zero for an exact comparison to hold.
                const uint32_t stencil = static_cast<uint32_t>(n & 0xFF);
                std::memcpy(&data[at + 4], &stencil, 4);
            }
        }
    }
    // Replaces just the high byte of each little-endian half. Since at is even, that byte is 0x38,
    // 0x3A, 0x3C or 0x3E, which keeps the exponent far from the all-ones value of infinities and
    // NaNs. The low byte keeps the general pattern.
    if (format == DXGI_FORMAT_R16G16B16A16_FLOAT)
        for (size_t at = 0; at + 1 < bytes; at += 2)
            data[at + 1] = static_cast<uint8_t>(0x38 + (at % 8)); // finite halves in [0.5, 2)
    return data;
}

class D3D11LayerTest : public ::testing::Test {
protected:
    // gtest builds the fixture, and with it the device, before SetUp runs. The reset in TearDown
    // therefore matters too: it leaves a clean script for the construction of the next test's
    // device.
    void SetUp() override { ResetLayerScript(); }
    void TearDown() override { ResetLayerScript(); }
    // gtest makes a new fixture object for each test, so device and context are not shared between
    // tests.
    LayerTestDevice layer;
};

// Sends each format through both upload routes, initial data at creation and UpdateSubresource on
// an empty texture, and expects the same bytes back. A mismatch in just one of the two points at
// that route.
TEST_F(D3D11LayerTest, TexturesRoundTripEveryDeviceFormat)
{
    struct Case {
        DXGI_FORMAT format;
        UINT bytes; // per pixel, or per 4x4 block
        bool compressed;
    };
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 4, false},     {DXGI_FORMAT_R10G10B10A2_UNORM, 4, false},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, false}, {DXGI_FORMAT_R16G16B16A16_UNORM, 8, false},
        {DXGI_FORMAT_R32G8X24_TYPELESS, 8, false},  {DXGI_FORMAT_R32_FLOAT, 4, false},
        {DXGI_FORMAT_A8_UNORM, 1, false},           {DXGI_FORMAT_R16_UINT, 2, false},
        {DXGI_FORMAT_R32_UINT, 4, false},           {DXGI_FORMAT_BC1_UNORM, 8, true},
        {DXGI_FORMAT_BC2_UNORM, 16, true},          {DXGI_FORMAT_BC3_UNORM, 16, true},
        {DXGI_FORMAT_BC7_UNORM, 16, true},
    };
    constexpr UINT kWidth = 8, kHeight = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Block formats store 4x4 pixels per unit, so a row of data is a row of blocks. For 8x4
        // pixels, BC1 gives a pitch of 2 * 8 = 16 bytes and 1 row, while R8G8B8A8 gives 8 * 4 = 32
        // bytes and 4 rows. Both dimensions must stay multiples of 4 for these divisions to be
        // exact.
        const UINT pitch = c.compressed ? (kWidth / 4) * c.bytes : kWidth * c.bytes;
        const UINT rows = c.compressed ? kHeight / 4 : kHeight;
        const auto pixels = Pattern(c.format, static_cast<size_t>(pitch) * rows);
        // The typeless depth-stencil format is created with the depth-stencil flag as well, so
        // this case covers a texture usable as both depth buffer and shader input.
        const UINT bind = c.format == DXGI_FORMAT_R32G8X24_TYPELESS ? D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE
                                                                    : D3D11_BIND_SHADER_RESOURCE;
        auto texture = layer.Texture(kWidth, kHeight, c.format, bind, D3D11_USAGE_DEFAULT, pixels.data(), pitch);
        ASSERT_TRUE(texture);
        // The vectors match only if ReadBack returns tightly packed rows, with no padding beyond
        // the pitch computed above.
        EXPECT_EQ(layer.ReadBack(texture.get()), pixels);
        // And back in through UpdateSubresource of a second texture.
        auto second = layer.Texture(kWidth, kHeight, c.format, bind);
        layer.context->UpdateSubresource(second.get(), 0, nullptr, pixels.data(), pitch, 0);
        EXPECT_EQ(layer.ReadBack(second.get()), pixels);
    }
}

// Draws an 8x8 texture over an 8x8 target and expects an exact copy. Each pixel centre falls on a
// texel centre, for example 0.5 / 8 for the first column, so point sampling picks one texel
// without ambiguity. White vertex colours and a white tint are there to leave the texel values
// unchanged.
TEST_F(D3D11LayerTest, TexturedQuadDrawnThroughHlslReadsBack)
{
    ID3D11Device* device = layer.device.get();
    ID3D11DeviceContext* context = layer.context.get();
    constexpr UINT kSize = 8;
    std::vector<uint8_t> source(kSize * kSize * 4);
    // The low bit is forced on so that no source byte is zero. The target is cleared to zero, so a
    // pixel the draw misses differs from the source in all four channels.
    for (size_t i = 0; i < source.size(); i++)
        source[i] = static_cast<uint8_t>((i * 29) & 0xFF) | 1;
    auto texture = layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE,
                                 D3D11_USAGE_DEFAULT, source.data(), kSize * 4);
    auto target = layer.Texture(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);

    const auto vsBlob = CompileHlsl(D3DShaderType::Vertex, 0x50, false, kTestVertexShader, nullptr, "vs_main");
    const auto psBlob = CompileHlsl(D3DShaderType::Pixel, 0x50, false, kTestPixelShader, nullptr, "ps_main");
    ASSERT_TRUE(vsBlob && psBlob);
    ComRef<ID3D11VertexShader> vs;
    ComRef<ID3D11PixelShader> ps;
    ComRef<ID3D11InputLayout> inputLayout;
    ASSERT_EQ(device->CreateVertexShader(vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), nullptr, vs.put()), S_OK);
    ASSERT_EQ(device->CreatePixelShader(psBlob->GetBufferPointer(), psBlob->GetBufferSize(), nullptr, ps.put()), S_OK);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    // D3D11 matches the elements against the input signature in the vertex shader's bytecode,
    // which is why the vertex blob is passed here again.
    ASSERT_EQ(device->CreateInputLayout(elements, 3, vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(),
                                        inputLayout.put()),
              S_OK);

    // A strip over the whole target: D3D11's (-1, 1) is the top-left corner
    // and texture row 0 is the top row.
    const Vertex quad[] = {{-1, 1, 0xFFFFFFFFu, 0, 0}, {1, 1, 0xFFFFFFFFu, 1, 0},
                           {-1, -1, 0xFFFFFFFFu, 0, 1}, {1, -1, 0xFFFFFFFFu, 1, 1}};
    const D3D11_BUFFER_DESC vbDesc = {sizeof(quad), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vbData = {quad, 0, 0};
    ComRef<ID3D11Buffer> vertices;
    ASSERT_EQ(device->CreateBuffer(&vbDesc, &vbData, vertices.put()), S_OK);
    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // D3D11 requires constant buffer sizes to be multiples of 16 bytes; four floats fill this one
    // exactly. Dynamic usage with CPU write access is what permits the Map call below.
    const D3D11_BUFFER_DESC cbDesc = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComRef<ID3D11Buffer> constants;
    ASSERT_EQ(device->CreateBuffer(&cbDesc, nullptr, constants.put()), S_OK);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // WRITE_DISCARD gives up the old contents, so the whole buffer has to be written. The 16-byte
    // copy does that, and Unmap must come before the draw that reads the buffer.
    ASSERT_EQ(context->Map(constants.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    std::memcpy(mapped.pData, tint, sizeof(tint));
    context->Unmap(constants.get(), 0);

    ComRef<ID3D11ShaderResourceView> srv;
    ComRef<ID3D11RenderTargetView> rtv;
    ComRef<ID3D11SamplerState> sampler;
    ASSERT_EQ(device->CreateShaderResourceView(texture.get(), nullptr, srv.put()), S_OK);
    ASSERT_EQ(device->CreateRenderTargetView(target.get(), nullptr, rtv.put()), S_OK);
    const D3D11_SAMPLER_DESC samplerDesc = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                                            D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
                                            D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
    ASSERT_EQ(device->CreateSamplerState(&samplerDesc, sampler.put()), S_OK);

    const float clear[4] = {0, 0, 0, 0};
    context->ClearRenderTargetView(rtv.get(), clear);
    ID3D11RenderTargetView* targets[] = {rtv.get()};
    context->OMSetRenderTargets(1, targets, nullptr);
    const D3D11_VIEWPORT viewport = {0, 0, kSize, kSize, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetInputLayout(inputLayout.get());
    ID3D11Buffer* buffers[] = {vertices.get()};
    const UINT stride = sizeof(Vertex), offset = 0;
    context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(vs.get(), nullptr, 0);
    context->PSSetShader(ps.get(), nullptr, 0);
    ID3D11Buffer* cbs[] = {constants.get()};
    context->PSSetConstantBuffers(0, 1, cbs);
    ID3D11ShaderResourceView* srvs[] = {srv.get()};
    context->PSSetShaderResources(0, 1, srvs);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
    context->Draw(4, 0);
    EXPECT_EQ(layer.ReadBack(target.get()), source);
}

// Covers two kinds of failure: errors requested by method name through the script, and errors the
// implementation must find itself in bad arguments.
TEST_F(D3D11LayerTest, ScriptedFailuresAndBadInput)
{
    LayerScript().failing = {"ID3D11Device::CreateTexture2D", "ID3D11DeviceContext::Map"};
    D3D11_TEXTURE2D_DESC desc = {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ComRef<ID3D11Texture2D> texture;
    EXPECT_EQ(layer.device->CreateTexture2D(&desc, nullptr, texture.put()), E_OUTOFMEMORY);
    // Assigning replaces the whole list, so texture creation is no longer forced to fail. Without
    // this, the bad-format check further down would see E_OUTOFMEMORY instead of E_INVALIDARG.
    LayerScript().failing = {"ID3D11DeviceContext::Map"};
    const D3D11_BUFFER_DESC bufferDesc = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComRef<ID3D11Buffer> buffer;
    ASSERT_EQ(layer.device->CreateBuffer(&bufferDesc, nullptr, buffer.put()), S_OK);
    // Left uninitialised on purpose of the check below: pData can be relied on as null only if the
    // failing Map writes it.
    D3D11_MAPPED_SUBRESOURCE mapped;
    EXPECT_EQ(layer.context->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(mapped.pData, nullptr);

    desc.Format = static_cast<DXGI_FORMAT>(9999);
    EXPECT_EQ(layer.device->CreateTexture2D(&desc, nullptr, texture.put()), E_INVALIDARG);
    const uint8_t junk[16] = {1, 2, 3};
    ComRef<ID3D11PixelShader> ps;
    EXPECT_EQ(layer.device->CreatePixelShader(junk, sizeof(junk), nullptr, ps.put()), E_INVALIDARG);
    // A vertex blob is no pixel shader.
    const auto vsBlob = CompileHlsl(D3DShaderType::Vertex, 0x50, false, kTestVertexShader, nullptr, "vs_main");
    EXPECT_EQ(layer.device->CreatePixelShader(vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), nullptr, ps.put()),
              E_INVALIDARG);
}

} // namespace

namespace {

// One quad to draw by both routes. The tint is uploaded as it stands as a 16-byte constant or
// uniform buffer, so it must remain four floats.
struct QuadCase {
    const char* name;
    float left, top, right, bottom; // clip space, D3D11's y up
    float tint[4];
    bool linear;
};

constexpr UINT kQuadTarget = 32;

// Four vertices of x, y, u, v, 16 bytes each, in the order top-left, top-right, bottom-left,
// bottom-right. Texture corners stay tied to the named edges, so swapping edges turns the image.
// Both draw functions hard-code this layout as stride 16 with the coordinates at byte 8.
std::vector<float> QuadStrip(const QuadCase& c)
{
    return {c.left, c.top, 0, 0, c.right, c.top, 1, 0, c.left, c.bottom, 0, 1, c.right, c.bottom, 1, 1};
}

std::vector<uint8_t> QuadTexture()
{
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 13 + 7);
    return pixels;
}

// The same quad as direct GL calls with the equivalent GLSL, read back with
// glGetTextureImage (row 0 first, where D3D11's top row is).
std::vector<uint8_t> DrawWithGlsl(const QuadCase& c)
{
    // GL copies the source text in glShaderSource, so passing the address of the local parameter
    // is fine.
    auto compile = [](GLenum type, const char* text) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, kQuadVertexGlsl), fs = compile(GL_FRAGMENT_SHADER, kQuadPixelGlsl);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLuint texture, target, framebuffer, sampler, vao, buffers[2];
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 16, 16);
    glTextureSubImage2D(texture, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, QuadTexture().data());
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, kQuadTarget, kQuadTarget);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
    // Same zero clear as in DrawThroughLayer; pixels outside the quad are compared too, so the two
    // must agree.
    const GLfloat clear[4] = {0, 0, 0, 0};
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, clear);
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, c.linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, c.linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const auto strip = QuadStrip(c);
    glCreateBuffers(2, buffers);
    glNamedBufferData(buffers[0], static_cast<GLsizeiptr>(strip.size() * 4), strip.data(), GL_STATIC_DRAW);
    glNamedBufferData(buffers[1], 16, c.tint, GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao);
    for (GLuint location = 0; location < 2; location++) {
        glEnableVertexArrayAttrib(vao, location);
        // The relative offset is 0 for the position and 8 for the texture coordinates, matching
        // QuadStrip.
        glVertexArrayAttribFormat(vao, location, 2, GL_FLOAT, GL_FALSE, location * 8);
        glVertexArrayAttribBinding(vao, location, 0);
    }
    glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, 16);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewportIndexedf(0, 0, 0, kQuadTarget, kQuadTarget);
    glDepthRangeIndexed(0, 0, 1);
    glUseProgram(program);
    glBindVertexArray(vao);
    // The GLSL uniform block has to use binding 14 for the tint to reach it; the HLSL route binds
    // its constant buffer to slot 0 instead.
    glBindBufferBase(GL_UNIFORM_BUFFER, 14, buffers[1]);
    glBindTextureUnit(0, texture);
    glBindSampler(0, sampler);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<uint8_t> pixels(kQuadTarget * kQuadTarget * 4);
    // With a pack buffer bound, GL would take the last argument of glGetTextureImage as an offset
    // into that buffer rather than as a client pointer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glGetTextureImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
    // A bound sampler object overrides the texture's own sampling parameters, so unit 0 is
    // released again before the next use.
    glBindSampler(0, 0);
    // The program is still current, so GL marks it for deletion and frees it once it is no longer
    // in use.
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &target);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteSamplers(1, &sampler);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    return pixels;
}

// Counterpart of DrawWithGlsl: texture, vertices, tint, filter, clear and viewport must stay the
// same in both, or the comparison fails for reasons unrelated to the implementation under test.
std::vector<uint8_t> DrawThroughLayer(LayerTestDevice& layer, const QuadCase& c)
{
    ID3D11Device* device = layer.device.get();
    ID3D11DeviceContext* context = layer.context.get();
    const auto vsBlob = CompileHlsl(D3DShaderType::Vertex, 0x50, false, kQuadVertexHlsl, nullptr, "vs_main");
    const auto psBlob = CompileHlsl(D3DShaderType::Pixel, 0x50, false, kQuadPixelHlsl, nullptr, "ps_main");
    ComRef<ID3D11VertexShader> vs;
    ComRef<ID3D11PixelShader> ps;
    ComRef<ID3D11InputLayout> inputLayout;
    device->CreateVertexShader(vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), nullptr, vs.put());
    device->CreatePixelShader(psBlob->GetBufferPointer(), psBlob->GetBufferSize(), nullptr, ps.put());
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    device->CreateInputLayout(elements, 2, vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), inputLayout.put());
    const auto pixels = QuadTexture();
    auto texture = layer.Texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT,
                                 pixels.data(), 64);
    auto target = layer.Texture(kQuadTarget, kQuadTarget, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ComRef<ID3D11ShaderResourceView> srv;
    ComRef<ID3D11RenderTargetView> rtv;
    ComRef<ID3D11SamplerState> sampler;
    device->CreateShaderResourceView(texture.get(), nullptr, srv.put());
    device->CreateRenderTargetView(target.get(), nullptr, rtv.put());
    const D3D11_SAMPLER_DESC samplerDesc = {c.linear ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_POINT,
                                            D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                                            D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0},
                                            0, 1000};
    device->CreateSamplerState(&samplerDesc, sampler.put());
    const auto strip = QuadStrip(c);
    const D3D11_BUFFER_DESC vbDesc = {static_cast<UINT>(strip.size() * 4), D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vbData = {strip.data(), 0, 0};
    // Here the tint arrives as initial data in a default-usage buffer, whereas the textured quad
    // test fills a dynamic one through Map.
    const D3D11_BUFFER_DESC cbDesc = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA cbData = {c.tint, 0, 0};
    ComRef<ID3D11Buffer> vertices, constants;
    device->CreateBuffer(&vbDesc, &vbData, vertices.put());
    device->CreateBuffer(&cbDesc, &cbData, constants.put());

    const float clear[4] = {0, 0, 0, 0};
    context->ClearRenderTargetView(rtv.get(), clear);
    ID3D11RenderTargetView* targets[] = {rtv.get()};
    context->OMSetRenderTargets(1, targets, nullptr);
    const D3D11_VIEWPORT viewport = {0, 0, kQuadTarget, kQuadTarget, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetInputLayout(inputLayout.get());
    ID3D11Buffer* buffers[] = {vertices.get()};
    const UINT stride = 16, offset = 0;
    context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(vs.get(), nullptr, 0);
    context->PSSetShader(ps.get(), nullptr, 0);
    ID3D11Buffer* cbs[] = {constants.get()};
    context->PSSetConstantBuffers(0, 1, cbs);
    ID3D11ShaderResourceView* srvs[] = {srv.get()};
    context->PSSetShaderResources(0, 1, srvs);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
    context->Draw(4, 0);
    return layer.ReadBack(target.get());
}

TEST_F(D3D11LayerTest, HlslThroughTheLayerDrawsAsTheSameGlsl)
{
    // The off-centre case puts edges between pixel centres: x from -0.6 to 0.9 spans 6.4 to 30.4
    // on the 32-pixel target, covering columns 6 to 29. The flipped case swaps both pairs of
    // edges, a half turn that keeps the strip clockwise, so back-face culling treats it like the
    // others.
    const QuadCase cases[] = {
        {"whole target", -1, 1, 1, -1, {1, 1, 1, 1}, false},
        {"top-left quarter, tinted", -1, 1, 0, 0, {1, 0.5f, 0.25f, 1}, false},
        {"off-centre, linear", -0.6f, 0.3f, 0.9f, -0.8f, {0.75f, 1, 1, 0.5f}, true},
        {"flipped strip", 1, -1, -1, 1, {1, 1, 1, 1}, true},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto throughLayer = DrawThroughLayer(layer, c);
        const auto direct = DrawWithGlsl(c);
        ASSERT_EQ(throughLayer.size(), direct.size());
        // Two blank targets would also pass this comparison, which is why the direct image is
        // checked against zeros as well.
        EXPECT_EQ(throughLayer, direct);
        // And something was drawn.
        EXPECT_NE(direct, std::vector<uint8_t>(direct.size(), 0));
    }
}

} // namespace
