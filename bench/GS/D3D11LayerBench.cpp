// A frame of small textured draws with state changes (texture, tint) through
// our Direct3D 11 layer, against the same work as direct GL calls with an
// equivalent GLSL program, on a surfaceless llvmpipe context. The layer
// should stay within twice the direct cost.
#include "BenchGLDevice.h"
#include "GLContext.h"

#include "D3DShaderCompiler.h"
#include "D3DTestShaders.h"
#include "Error.h"

#include "d3d11.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kTarget = 64;
// Fills the 8 by 8 grid of QuadVertices exactly once; more draws would start again at the first
// cell.
constexpr int kDrawsPerFrame = 64;

// Quad i of the frame: a small square somewhere on the target.
void QuadVertices(int i, float* out)
{
    // Clip space is 2 wide, so steps of 0.25 give eight columns and eight rows from the top left,
    // each cell 8 by 8 pixels on the target. Quad 10 is column 2, row 1: x = -0.5, y = 0.75.
    const float x = -1.0f + 0.25f * static_cast<float>(i % 8), y = 1.0f - 0.25f * static_cast<float>((i / 8) % 8);
    // Four vertices of x, y, u, v in triangle strip order: top left, top right, bottom left,
    // bottom right. These 16 floats are the 64 bytes per draw that both vertex buffers are sized
    // by.
    const float quad[16] = {x, y, 0, 0, x + 0.25f, y, 1, 0, x, y - 0.25f, 0, 1, x + 0.25f, y - 0.25f, 1, 1};
    std::memcpy(out, quad, sizeof(quad));
}

std::vector<uint8_t> TexturePixels(uint8_t seed)
{
    std::vector<uint8_t> pixels(16 * 16 * 4);
    // The bytes wrap modulo 256 and depend only on the seed, so both benchmarks sample the same
    // texels.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 13 + seed);
    return pixels;
}

// Objects and shaders are made before the state loop, which is the timed part, so the result
// covers binding, buffer updates and drawing but no creation or compilation.
void BM_LayerFrame(benchmark::State& state)
{
    // The context has to be current before the device is created, because the layer does its work
    // through GL.
    BenchGLContext();
    ComRef<ID3D11Device> device;
    ComRef<ID3D11DeviceContext> context;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, device.put(),
                      nullptr, context.put());
    const auto vsBlob = CompileHlsl(D3DShaderType::Vertex, 0x50, false, kQuadVertexHlsl, nullptr, "vs_main");
    const auto psBlob = CompileHlsl(D3DShaderType::Pixel, 0x50, false, kQuadPixelHlsl, nullptr, "ps_main");
    ComRef<ID3D11VertexShader> vs;
    ComRef<ID3D11PixelShader> ps;
    ComRef<ID3D11InputLayout> layout;
    device->CreateVertexShader(vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), nullptr, vs.put());
    device->CreatePixelShader(psBlob->GetBufferPointer(), psBlob->GetBufferSize(), nullptr, ps.put());
    // The offsets 0 and 8 split the 16-byte vertex into position and texture coordinate; they have
    // to agree with QuadVertices and with the stride given at binding.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    device->CreateInputLayout(elements, 2, vsBlob->GetBufferPointer(), vsBlob->GetBufferSize(), layout.put());

    ComRef<ID3D11ShaderResourceView> views[2];
    for (int i = 0; i < 2; i++) {
        const auto pixels = TexturePixels(static_cast<uint8_t>(i * 50));
        const D3D11_TEXTURE2D_DESC desc = {16, 16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_SHADER_RESOURCE, 0, 0};
        // The row pitch is 16 texels of 4 bytes, 64 bytes.
        const D3D11_SUBRESOURCE_DATA data = {pixels.data(), 64, 0};
        ComRef<ID3D11Texture2D> texture;
        device->CreateTexture2D(&desc, &data, texture.put());
        device->CreateShaderResourceView(texture.get(), nullptr, views[i].put());
    }
    const D3D11_TEXTURE2D_DESC targetDesc = {kTarget, kTarget, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                             D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ComRef<ID3D11Texture2D> target;
    ComRef<ID3D11RenderTargetView> rtv;
    device->CreateTexture2D(&targetDesc, nullptr, target.put());
    device->CreateRenderTargetView(target.get(), nullptr, rtv.put());
    const D3D11_SAMPLER_DESC samplerDesc = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                                            D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
                                            D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
    ComRef<ID3D11SamplerState> sampler;
    device->CreateSamplerState(&samplerDesc, sampler.put());
    const D3D11_BUFFER_DESC vbDesc = {kDrawsPerFrame * 64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
                                      D3D11_CPU_ACCESS_WRITE, 0, 0};
    // Room for one tint of four floats; Direct3D 11 wants constant buffer sizes in multiples of 16
    // bytes.
    const D3D11_BUFFER_DESC cbDesc = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComRef<ID3D11Buffer> vertices, constants;
    device->CreateBuffer(&vbDesc, nullptr, vertices.put());
    device->CreateBuffer(&cbDesc, nullptr, constants.put());

    ID3D11RenderTargetView* targets[] = {rtv.get()};
    const D3D11_VIEWPORT viewport = {0, 0, kTarget, kTarget, 0, 1};
    // The whole pipeline state is bound again in each iteration, so its cost counts as part of a
    // frame, as it does in BM_DirectGLFrame.
    for (auto _ : state) {
        context->OMSetRenderTargets(1, targets, nullptr);
        context->RSSetViewports(1, &viewport);
        context->IASetInputLayout(layout.get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->VSSetShader(vs.get(), nullptr, 0);
        context->PSSetShader(ps.get(), nullptr, 0);
        ID3D11SamplerState* samplers[] = {sampler.get()};
        context->PSSetSamplers(0, 1, samplers);
        D3D11_MAPPED_SUBRESOURCE mapped;
        // Discarding gives up the old contents, so the write need not wait for a previous frame
        // that still reads them. All 64 quads are written in one mapping.
        context->Map(vertices.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
        for (int i = 0; i < kDrawsPerFrame; i++)
            QuadVertices(i, static_cast<float*>(mapped.pData) + i * 16);
        context->Unmap(vertices.get(), 0);
        const UINT stride = 16, offset = 0;
        ID3D11Buffer* buffers[] = {vertices.get()};
        context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
        ID3D11Buffer* cbs[] = {constants.get()};
        context->PSSetConstantBuffers(0, 1, cbs);
        for (int i = 0; i < kDrawsPerFrame; i++) {
            // Green alternates between 0.5 and 1.0, so the tint differs from one draw to the next.
            const float tint[4] = {1.0f, 0.5f + 0.5f * static_cast<float>(i & 1), 1.0f, 1.0f};
            // A discard per draw lets earlier draws keep the tint they were issued with, while the
            // buffer itself stays bound.
            context->Map(constants.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
            std::memcpy(mapped.pData, tint, sizeof(tint));
            context->Unmap(constants.get(), 0);
            // The texture changes every second draw: draws 0 and 1 use the first view, 2 and 3 the
            // second, 4 and 5 the first again.
            ID3D11ShaderResourceView* srvs[] = {views[(i >> 1) & 1].get()};
            context->PSSetShaderResources(0, 1, srvs);
            // The start vertex selects the quad: draw 10 begins at vertex 40.
            context->Draw(4, static_cast<UINT>(i * 4));
        }
        // Waits for the rendering itself, so that each iteration pays for its own frame; without
        // it the loop would time little more than the submission.
        glFinish();
    }
}
BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMicrosecond);

GLuint CompileGlsl(GLenum type, const char* text)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// The baseline has to repeat the layer's frame step for step: the same quads, texels, tints, draw
// count and final wait. A change to the work in one benchmark needs the same change in the other,
// or their ratio loses its meaning.
void BM_DirectGLFrame(benchmark::State& state)
{
    BenchGLContext();
    // Gives GL the Direct3D conventions, an upper left origin and depth from 0 to 1. This is state
    // of the shared context and stays set after the benchmark returns.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    const GLuint program = glCreateProgram();
    const GLuint vs = CompileGlsl(GL_VERTEX_SHADER, kQuadVertexGlsl), fs = CompileGlsl(GL_FRAGMENT_SHADER, kQuadPixelGlsl);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLuint textures[2];
    glCreateTextures(GL_TEXTURE_2D, 2, textures);
    for (int i = 0; i < 2; i++) {
        const auto pixels = TexturePixels(static_cast<uint8_t>(i * 50));
        glTextureStorage2D(textures[i], 1, GL_RGBA8, 16, 16);
        glTextureSubImage2D(textures[i], 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    GLuint target, framebuffer, sampler, vao, buffers[2];
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, kTarget, kTarget);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCreateBuffers(2, buffers);
    glNamedBufferData(buffers[0], kDrawsPerFrame * 64, nullptr, GL_STREAM_DRAW);
    glNamedBufferData(buffers[1], 16, nullptr, GL_STREAM_DRAW);
    glCreateVertexArrays(1, &vao);
    // Both attributes read from binding 0 at offsets 0 and 8, the same layout as the input
    // elements of the layer's version.
    for (GLuint location = 0; location < 2; location++) {
        glEnableVertexArrayAttrib(vao, location);
        glVertexArrayAttribFormat(vao, location, 2, GL_FLOAT, GL_FALSE, location * 8);
        glVertexArrayAttribBinding(vao, location, 0);
    }
    for (auto _ : state) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kTarget, kTarget);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindSampler(0, sampler);
        // Invalidating and then mapping with the invalidate bit is the GL counterpart of the
        // discarding map in BM_LayerFrame.
        glInvalidateBufferData(buffers[0]);
        auto* mapped = static_cast<float*>(glMapNamedBufferRange(
            buffers[0], 0, kDrawsPerFrame * 64, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        for (int i = 0; i < kDrawsPerFrame; i++)
            QuadVertices(i, mapped + i * 16);
        glUnmapNamedBuffer(buffers[0]);
        glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, 16);
        // Bound once per frame; the draws below replace only the contents.
        glBindBufferBase(GL_UNIFORM_BUFFER, 14, buffers[1]);
        for (int i = 0; i < kDrawsPerFrame; i++) {
            const float tint[4] = {1.0f, 0.5f + 0.5f * static_cast<float>(i & 1), 1.0f, 1.0f};
            // As in the layer's loop, the tint gets fresh storage per draw, so that draws still
            // queued are not disturbed.
            glInvalidateBufferData(buffers[1]);
            void* cb = glMapNamedBufferRange(buffers[1], 0, 16, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
            std::memcpy(cb, tint, sizeof(tint));
            glUnmapNamedBuffer(buffers[1]);
            glBindTextureUnit(0, textures[(i >> 1) & 1]);
            glDrawArrays(GL_TRIANGLE_STRIP, i * 4, 4);
        }
        glFinish();
    }
}
// Reported in the same unit as the layer's frame, so the two times can be divided directly for the
// factor of two.
BENCHMARK(BM_DirectGLFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
