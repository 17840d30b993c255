// CPU time per call of the OpenGL device's stretch copy, batched copy and
// hardware draw against a plain loop of the same GL calls with every state
// already bound (map the data, write it, unmap, draw), on a surfaceless
// llvmpipe context with the embedded shader texts.
#include "GSDeviceOGL.h"
#include "GSTextureOGL.h"

#include "BenchGLDevice.h"
#include "GSActiveConfig.h"
#include "OpenGL/GLDeviceTestShaders.h"
#include "OpenGL/GLHardwareDrawScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The using declarations make these members public, so that the plain loops can write through the
// device's own vertex array and stream buffers.
class BenchDevice : public GSDeviceOGL {
public:
    using GSDeviceOGL::OpenOnCurrentContext;
    using GSDeviceOGL::m_mainVertexArray;
    using GSDeviceOGL::m_vertexStream;
    using GSDeviceOGL::m_indexStream;
};

BenchDevice& Device() { return BenchGLDevice<BenchDevice>([] { GSSetShaderSourceOverride(&TestShaderSource); }); }

struct Targets {
    GSTexture* source;
    GSTexture* destination;
};

// At 8 x 8 pixels a draw gives llvmpipe little to fill, which leaves the cost of the calls
// themselves in view.
Targets MakeTargets()
{
    BenchDevice& d = Device();
    return {d.AcquireRenderTarget(8, 8, GSTexture::PixelFormat::Color, false),
            d.AcquireRenderTarget(8, 8, GSTexture::PixelFormat::Color, false)};
}

// Runs `call` once a round with the round's number, waiting for llvmpipe's
// queue every 1024 rounds and at the end so that it cannot grow without
// bound; both sides pay it.
template <class Call>
void DrawRounds(benchmark::State& state, Call call)
{
    uint32_t i = 0;
    for (auto _ : state) {
        call(i);
        // Tests the number before the increment: rounds 1023, 2047 and so on wait, each after 1024
        // calls. The counter may wrap, since 2^32 is a multiple of 1024.
        if ((i++ & 1023) == 1023)
            glFinish();
    }
    // The timing has ended with the loop, so this wait is not measured; it keeps queued work from
    // running into the next benchmark.
    glFinish();
}

// Six floats and two pad words make 32 bytes, the alignment and stride that the MapRange calls
// below count with. Changing the size breaks their 32 and 128.
struct Vertex {
    float x, y, z, w, u, v;
    uint32_t pad[2];
};

// The corners are in strip order, so that vertices 0, 1, 2 and 1, 2, 3 form the two triangles of
// the quad.
void WritePlainQuad(Vertex* v)
{
    v[0] = {-1, -1, 0, 0, 0, 0, {}};
    v[1] = {1, -1, 0, 0, 1, 0, {}};
    v[2] = {-1, 1, 0, 0, 0, 1, {}};
    v[3] = {1, 1, 0, 0, 1, 1, {}};
}

// Binds once, before the timing, all that the plain quad loops draw with; the loops themselves
// only stream data and draw.
void BindPlain(BenchDevice& d, const Targets& t)
{
    d.SetRenderTargets(t.destination, nullptr, nullptr);
    d.ConvertProgram(58).Use();
    glBindVertexArray(d.m_mainVertexArray);
    // The bind above goes straight to GL, so the cached state is set to match. A stale value could
    // make later code that trusts the cache skip a bind it needs.
    g_glState.vertexArray = d.m_mainVertexArray;
    glBindTextureUnit(0, static_cast<GSTextureOGL*>(t.source)->GetName());
    glBindSampler(0, d.PointSampler());
}

void BM_PlainQuadLoop(benchmark::State& state)
{
    BenchDevice& d = Device();
    const Targets t = MakeTargets();
    BindPlain(d, t);
    DrawRounds(state, [&](uint32_t) {
        // Asks for four vertices of 32 bytes, aligned to 32, so that the position in the stream is
        // a whole number of vertices.
        const GLStreamBuffer::MappingResult map = d.m_vertexStream->MapRange(32, 128);
        WritePlainQuad(static_cast<Vertex*>(map.pointer));
        d.m_vertexStream->UnmapRange(128);
        // The mapping can land anywhere in the stream, so its aligned index is the first vertex to
        // draw.
        glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(map.indexAligned), 4);
    });
}
BENCHMARK(BM_PlainQuadLoop);

void BM_StretchRectConvert(benchmark::State& state)
{
    BenchDevice& d = Device();
    const Targets t = MakeTargets();
    DrawRounds(state, [&](uint32_t) {
        // Copies the whole source over the whole 8 x 8 target, which is the same quad that
        // WritePlainQuad covers with -1 to 1.
        d.StretchRectConvert(t.source, GSRectF{0, 0, 1, 1}, t.destination, GSRectF{0, 0, 8, 8},
                             MakeConvertCopyWord(ShaderConvert::COPY), false);
    });
}
BENCHMARK(BM_StretchRectConvert);

// Three quads of one run: the plain form is one strip of 12 vertices and 17
// indices.
void BM_PlainBatchLoop(benchmark::State& state)
{
    BenchDevice& d = Device();
    const Targets t = MakeTargets();
    BindPlain(d, t);
    DrawRounds(state, [&](uint32_t) {
        const GLStreamBuffer::MappingResult v = d.m_vertexStream->MapRange(32, 3 * 128);
        // Reserves 36 bytes, 12 for each quad; the 17 indices written take 34, and only those are
        // passed to UnmapRange.
        const GLStreamBuffer::MappingResult ix = d.m_indexStream->MapRange(2, 3 * 12);
        Vertex* vertices = static_cast<Vertex*>(v.pointer);
        for (int q = 0; q < 3; q++)
            WritePlainQuad(vertices + q * 4);
        // Repeating the last vertex of one quad and the first of the next (3, 3, 4, 4) joins them
        // by triangles without area, which draw nothing. Each quad starts at an even position (0,
        // 6, 12), so all three keep the same winding.
        static constexpr uint16_t kIndices[17] = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11};
        std::memcpy(ix.pointer, kIndices, sizeof(kIndices));
        d.m_vertexStream->UnmapRange(12 * 32);
        d.m_indexStream->UnmapRange(sizeof(kIndices));
        // The index offset is given in bytes, two for each index: an aligned index of 18 becomes
        // 36. The base vertex moves indices 0 to 11 to where this round's vertices were mapped.
        glDrawElementsBaseVertex(GL_TRIANGLE_STRIP, 17, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(ix.indexAligned) * 2),
                                 static_cast<GLint>(v.indexAligned));
    });
}
BENCHMARK(BM_PlainBatchLoop);

void BM_DrawStretchRectBatch(benchmark::State& state)
{
    BenchDevice& d = Device();
    const Targets t = MakeTargets();
    StretchRectBatchEntry entries[3];
    // The entries share one source and differ in nothing, to match the single run of the plain
    // loop.
    for (int q = 0; q < 3; q++)
        entries[q] = {GSRectF{0, 0, 1, 1}, GSRectF{0, 0, 8, 8}, t.source, 0, 0xF};
    DrawRounds(state, [&](uint32_t) {
        d.DrawStretchRectBatch(entries, 3, t.destination, MakeConvertCopyWord(ShaderConvert::COPY));
    });
}
BENCHMARK(BM_DrawStretchRectBatch);

// A frame of small textured, blended draws: modulated quads over different
// pixels of one target, blended As/(1 - As), one cached program.
struct HardwareFrame {
    static constexpr int kDraws = 16;
    GSTexture* source;
    GSTexture* target;
    std::vector<Scene> scenes;
};

HardwareFrame MakeHardwareFrame()
{
    BenchDevice& d = Device();
    HardwareFrame f;
    f.source = d.AcquireTexture(8, 8, 1, GSTexture::PixelFormat::Color);
    f.target = d.AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color, false);
    for (int i = 0; i < HardwareFrame::kDraws; i++) {
        Scene& s = f.scenes.emplace_back(f.target, nullptr);
        // Draws fill cells of 8 x 8 pixels, eight to a row: draw 9 goes to x = 8, y = 8. With 16
        // draws no two touch the same pixel.
        const int x = (i % 8) * 8, y = (i / 8) * 8;
        s.Rect(x, y, x + 8, y + 8, {128, 128, 128, 64});
        s.s.tex = f.source;
        s.s.ps.tfx = 0;
        s.s.blend.enable = 1;
        s.s.blend.src_factor = BlendSelector::SrcAlpha;
        s.s.blend.dst_factor = BlendSelector::InvSrcAlpha;
        // Alpha is not blended: One and Zero store the source's alpha as it is.
        s.s.blend.src_factor_alpha = BlendSelector::One;
        s.s.blend.dst_factor_alpha = BlendSelector::Zero;
    }
    // Done runs only when all scenes are in the vector, since emplace_back may move earlier ones
    // as it grows. Returning the frame keeps the elements where they are.
    for (Scene& s : f.scenes)
        s.Done();
    // Programs and constants are cached before the timing starts.
    d.ExecuteHardwareDraw(f.scenes[0].s);
    return f;
}

void BM_PlainHardwareDrawLoop(benchmark::State& state)
{
    BenchDevice& d = Device();
    HardwareFrame f = MakeHardwareFrame();
    // No program, texture or blend is set here: the loop draws with what the ExecuteHardwareDraw
    // call at the end of MakeHardwareFrame left bound. A device call that changes them in between
    // would change what is timed.
    d.SetRenderTargets(f.target, nullptr, nullptr);
    glBindVertexArray(d.m_mainVertexArray);
    g_glState.vertexArray = d.m_mainVertexArray;
    DrawRounds(state, [&](uint32_t i) {
        // One round is one draw, not a frame; the rounds walk through the 16 scenes in turn, as in
        // BM_ExecuteHardwareDraw.
        const HWDrawSetup& s = f.scenes[i % HardwareFrame::kDraws].s;
        const uint32_t vertexBytes = s.nverts * 32, indexBytes = s.nindices * 2;
        const GLStreamBuffer::MappingResult v = d.m_vertexStream->MapRange(32, vertexBytes);
        std::memcpy(v.pointer, s.verts, vertexBytes);
        d.m_vertexStream->UnmapRange(vertexBytes);
        const GLStreamBuffer::MappingResult ix = d.m_indexStream->MapRange(2, indexBytes);
        std::memcpy(ix.pointer, s.indices, indexBytes);
        d.m_indexStream->UnmapRange(indexBytes);
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(s.nindices), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(ix.indexAligned) * 2),
                                 static_cast<GLint>(v.indexAligned));
    });
}
BENCHMARK(BM_PlainHardwareDrawLoop);

void BM_ExecuteHardwareDraw(benchmark::State& state)
{
    BenchDevice& d = Device();
    HardwareFrame f = MakeHardwareFrame();
    DrawRounds(state, [&](uint32_t i) { d.ExecuteHardwareDraw(f.scenes[i % HardwareFrame::kDraws].s); });
}
BENCHMARK(BM_ExecuteHardwareDraw);

} // namespace

BENCHMARK_MAIN();
